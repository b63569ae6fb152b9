#pragma once

#include "document/CsvText.h"
#include "search/HeaderReading.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace km5 {

// The register of passports as a CSV file in the form of CsvText.h.

// The first record: "Имя файла" and the Russian names of the 21 data fields
// in the order of the passport file.
QStringList registerCaptions();
// One passport's record: its file name and the 21 fields as its file holds
// them; a key the file lacks, or a file that cannot be read, gives empty
// fields. *read, where given, tells whether the file was read.
QStringList registerRecord(const QString &path, const QString &fileName, bool *read = nullptr);

// The records of a folder's listed passports, read many at once as the
// table reads its headers, each file once.
class RegisterReading : public FolderReading {
public:
    RegisterReading(QString folder, QStringList names);
    ~RegisterReading() override;

    // Once done, for i below readCount(): the record of names()[i], and
    // whether its file was read.
    const QStringList &record(qsizetype i) const { return m_records[std::size_t(i)]; }
    bool wasRead(qsizetype i) const { return m_read[std::size_t(i)]; }

protected:
    void readFile(qsizetype i, const QString &path) override;

private:
    std::vector<QStringList> m_records;
    std::vector<char> m_read; // not vector<bool>: the reading threads write side by side
};

// The whole file of a finished reading: the captions, then the record of
// every file read, in the order of the names. The names of the files that
// could not be read are appended to *unread.
QByteArray registerCsvBytes(const RegisterReading &reading, QStringList *unread);

// Writes the file whole, or nothing: an earlier file of that name stays as it
// was. Raises "Unable to write to <path>" on any failure.
void writeCsvFile(const QString &path, const QByteArray &bytes);

} // namespace km5
