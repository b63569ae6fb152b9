#pragma once

#include "search/PassportFolder.h"

#include <atomic>
#include <functional>
#include <memory>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <vector>

namespace km5 {

// Reads a folder's listed files with many reads in flight at once: on a
// network share each file costs round trips, not work. Files are handed out
// in the order of the names, so what has been read when the reading is
// cancelled is always the first files of the list. A file costs six
// requests that wait (lookup, open, the size check of the read, the read,
// the read that finds the end, the close): at 1 ms a request, 10,000
// passports take 10,000 * 6 ms / ReadsInFlight, so 24 in flight rather than
// 20 keep them under three seconds. What is made of each file is the subclass's
// readFile(); a subclass calls stop() first in its destructor, so that no
// read in flight outlives what it writes into.
class FolderReading {
public:
    static constexpr int ReadsInFlight = 24;

    FolderReading(QString folder, QStringList names);
    // Cancels and waits for the reads in flight.
    virtual ~FolderReading();
    FolderReading(const FolderReading &) = delete;
    FolderReading &operator=(const FolderReading &) = delete;

    // Starts the reading; onDone, when given, is called once from a reading
    // thread (or from here for no names) after the last read has ended.
    void start(std::function<void()> onDone = {});
    // Hands out no further file; the reads in flight still end.
    void cancel();
    bool isCancelled() const;
    void waitForDone();
    // Waits at most msecs; true when the reading has ended.
    bool waitForDone(int msecs);
    bool isDone() const;

    qsizetype total() const { return m_names.size(); }
    // Files read so far; any thread may ask.
    qsizetype readCount() const;
    const QStringList &names() const { return m_names; }
    const QString &folder() const { return m_folder; }

protected:
    // Reads names()[i], whose path is given; called on a reading thread, at
    // most once for each i.
    virtual void readFile(qsizetype i, const QString &path) = 0;
    // Cancels and waits for the reads in flight.
    void stop();

private:
    void readFiles();

    const QString m_folder;
    const QStringList m_names;
    std::atomic<qsizetype> m_next{0};
    std::atomic<qsizetype> m_read{0};
    std::atomic<int> m_running{0};
    std::atomic<bool> m_cancelled{false};
    std::function<void()> m_onDone;
    QThreadPool m_pool;
};

// What reads one file's Header keys; readPassportHeader unless a test
// stands in for it.
using HeaderReader = std::function<PassportHeader(const QString &path)>;

// The Header keys of every listed passport file.
class HeaderReading : public FolderReading {
public:
    HeaderReading(QString folder, QStringList names, HeaderReader reader = readPassportHeader);
    ~HeaderReading() override;

    // Once done: the files read are names 0 to readCount() - 1.
    const PassportHeader &header(qsizetype i) const { return m_headers[std::size_t(i)]; }
    // The sort keys of file i's row, made on the reading thread as it is read.
    const RowKeys &keys(qsizetype i) const { return m_keys[std::size_t(i)]; }

protected:
    void readFile(qsizetype i, const QString &path) override;

private:
    const HeaderReader m_reader;
    std::vector<PassportHeader> m_headers;
    std::vector<RowKeys> m_keys;
};

// LoadGridFrom's table from a finished reading: a row for every file read,
// in the order of the names, each filled completely and with its sort keys;
// with none, two rows and five empty cells in row 1. The header row is not
// touched.
void fillGridFrom(SearchTable &table, const HeaderReading &reading);

} // namespace km5
