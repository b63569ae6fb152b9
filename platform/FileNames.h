#pragma once

#include <QString>

class QFileInfo;

namespace km5 {

// File-name helpers on this system's paths, whose separator is "/". Where the
// old rules speak of "the last backslash or colon", these use the last "/".

// The text after the last "/" (the whole path when there is none).
QString ExtractFileName(const QString &path);
// The path up to and including the last "/" (empty when there is none).
QString ExtractFilePath(const QString &path);
// Replaces the text from the last "." after the last "/" with ext; a path
// without such a "." gets ext appended. ext is used as given (".ini", ".km5").
QString ChangeFileExt(const QString &path, const QString &ext);

// Whether a file may be changed or removed: the file system allows it, and
// the file is not read-only. Root may write anything, but a file that nobody
// may write was made read-only on purpose and stays as it is.
bool mayChange(const QFileInfo &file);
// Whether files may be created, replaced or removed in a folder: this user may
// write and enter it, and it is not read-only. As with files, a folder that
// nobody may write binds root too.
bool mayChangeEntries(const QString &folder);
// mayChange for a path, by the bytes nativePath gives for it (the file a link
// names).
bool mayChangeFile(const QString &path);
// Whether path names a regular file (or a link to one). Paths go to the file
// system as nativePath gives them.
bool isRegularFile(const QString &path);
// Removes path only when it is a regular file that may be changed in a folder
// whose entries may be changed; a folder, a missing or a read-only file and a
// read-only folder count as failures.
bool deleteRegularFile(const QString &path);

} // namespace km5
