#pragma once

#include <QByteArray>
#include <QString>

namespace km5 {

// Gives a file new content as one step, so that the file stays what it was
// for everyone who shares it.
//
// A symbolic link stays a link: the file it names gets the content. A new
// file is written beside its final name and put in place when complete. An
// existing file is replaced the same way by a new one that takes over its
// owner and group, permission bits, ACL and user attributes; where the new
// file could not take them all (the user may not give it the owner or group)
// or the file may not be replaced (its folder is read-only for this user, or
// it has further hard links), a writable file is written over in place, and a
// failed write puts its old bytes back.
//
// Whether a file may be written is decided by the file's own permissions,
// whether it may be replaced by its folder's; a read-only file or folder
// binds root too.
class FileReplacement {
public:
    // False on any failure; the file then holds what it held before.
    static bool write(const QString &path, const QByteArray &content);
};

} // namespace km5
