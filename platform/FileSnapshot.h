#pragma once

#include <QByteArray>
#include <QString>

namespace km5 {

// What a file held at one moment: its size, modification time and a digest
// of its content. Compared with a later one it tells whether anybody (another
// workstation on a shared folder) has written the file in between.
class FileSnapshot {
public:
    FileSnapshot() = default; // of no file

    static FileSnapshot take(const QString &path);

    const QString &path() const { return m_path; }
    bool existed() const { return m_exists; }
    // Whether the file on disk is still as it was when this one was taken.
    bool matchesDisk() const;

    friend bool operator==(const FileSnapshot &, const FileSnapshot &) = default;

private:
    QString m_path;
    bool m_exists = false;
    qint64 m_size = -1;
    qint64 m_modifiedNs = 0;
    QByteArray m_digest;
};

} // namespace km5
