#pragma once

#include <QByteArray>
#include <QString>

namespace km5 {

// Gives a file new content as one step, so that the file stays what it was
// for everyone who shares it.
//
// A symbolic link stays a link: the file it names gets the content. A new
// file is written beside its final name and put in place when complete,
// never over a file that appeared under that name meanwhile. An existing file
// is replaced the same way by a new one that takes over its owner and group,
// permission bits, ACL and user attributes; where the new file could not take
// them all (the user may not give it the owner or group) or the file may not
// be replaced (its folder is read-only for this user, or it has further hard
// links), a writable file is written over in place (see writeOver).
//
// At every point of a write, a killed process included, the file reads as its
// old or its new content; a failed write leaves the old bytes. The hidden
// files a killed write leaves beside the final name (".<name>.km5-xxxxxx")
// are removed by a later write into that folder once they are an hour old.
//
// Whether a file may be written is decided by the file's own permissions,
// whether it may be replaced by its folder's; a read-only file or folder
// binds root too.
class FileReplacement {
public:
    enum class Creation { Created, NameTaken, Failed };

    // False on any failure; the file then holds what it held before.
    static bool write(const QString &path, const QByteArray &content);
    // A file that must be new: NameTaken, with nothing written, when the name
    // (or a link of that name) exists, even if it appeared only while the
    // content was being written.
    static Creation create(const QString &path, const QByteArray &content);
    // Writes content over the open regular file fd, which must be open for
    // reading and writing, keeping its inode. The old content is padded
    // first with line ends, which readers of INI text skip, to the length of
    // the new one; then the new content, padded to the old length, goes over
    // it in one piece; only then is the file cut to the new length. So every
    // state between two calls reads as old or new, and a failure puts the old
    // bytes back.
    static bool writeOver(int fd, const QByteArray &content);

    // The whole content of the open file fd, read from its start.
    static bool readAll(int fd, QByteArray *bytes);

    // Whether name is one of the hidden files a write makes beside a file.
    static bool isTemporaryName(const QString &name);

    // For tests: called with the name of each system call a write is about
    // to make; when it returns false the call is not made and fails with
    // EIO. A test can so stop a write (or kill the process) before any step.
    using StepHook = bool (*)(const char *call);
    static void setStepHook(StepHook hook);
};

} // namespace km5
