#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace km5 {

// Gives a file new content as one step, so that the file stays what it was
// for everyone who shares it.
//
// A symbolic link stays a link: the file it names gets the content. A new
// file is written beside its final name and put in place when complete,
// never over a file that appeared under that name meanwhile; on a file
// system with neither a rename that refuses to replace nor hard links (share
// bridges, cloud mounts) the name is claimed by an exclusive create and the
// empty file filled in place. An existing file is replaced the same way by a
// new one that takes over its owner and group, permission bits, ACL and user
// attributes; where the new file could not take them all (the user may not
// give it the owner or group) or the file may not be replaced (its folder is
// read-only for this user, or it has further hard links), a writable file is
// written over in place (see writeOver).
//
// At every point of a write, after a kill or a power cut, the file reads as
// its old or its new content (a write in place keeps the old bytes in a
// record at the file's end meanwhile, see RollbackJournal), except that a
// power cut may mix a file that other programs read written over in place
// (InPlace::Padded); a failed write leaves the old bytes. The hidden files a
// killed write leaves beside the final name (see temporaryName) are removed
// by a later write into that folder once they are an hour old; nothing else
// is.
//
// Whether a file may be written is decided by the file's own permissions,
// whether it may be replaced by its folder's; a read-only file or folder
// binds root too.
class FileReplacement {
public:
    enum class Creation { Created, NameTaken, Failed };
    // How a file is written over in place. Journaled: with the record of its
    // old bytes (see writeOver), for the INI files that this program's
    // reader reads back. Padded: for files that other programs read (a PDF, a
    // CSV table), which would not know the record: the new content, padded
    // with line ends to the old length, goes over the old one in one piece
    // before the file is cut, so a kill leaves the old or the new content
    // (line ends after it), but a power cut may leave a mix.
    enum class InPlace { Journaled, Padded };

    // False on any failure; the file then holds what it held before.
    static bool write(const QString &path, const QByteArray &content,
                      InPlace inPlace = InPlace::Journaled);
    // A file that must be new: NameTaken, with nothing written, when the name
    // (or a link of that name) exists, even if it appeared only while the
    // content was being written.
    static Creation create(const QString &path, const QByteArray &content);
    // Writes content over the open regular file fd, which must be open for
    // reading and writing, keeping its inode. A write cut short before is
    // undone first. The record of the old content is appended and synced,
    // the new content goes over the old one and is synced, and only then is
    // the file cut to the new length. So every state a kill or a power cut
    // can leave reads as old or new, and a failure puts the old bytes back.
    // The file with its record must stay within MaxIniFileBytes.
    static bool writeOver(int fd, const QByteArray &content, InPlace inPlace = InPlace::Journaled);

    // The whole content of the open file fd, read from its start, as the
    // readers of INI text take it: the old bytes while a record of a write
    // cut short stands, without the padding such a write leaves.
    static bool readAll(int fd, QByteArray *bytes);

    // A new name for the hidden file a write makes beside fileName, and
    // whether a name is one of those (see TemporaryFiles).
    static QString temporaryName(const QString &fileName);
    static bool isTemporaryName(const QString &name);

    // For tests: called with the name of each system call a write is about
    // to make; when it returns false the call is not made and fails with
    // EIO. A test can so stop a write (or kill the process) before any step.
    using StepHook = bool (*)(const char *call);
    static void setStepHook(StepHook hook);
    // For tests: the error a call (named as for the step hook) fails with on
    // a file system that does not have it, 0 to make it; shares without
    // links refuse "renameat2" with EINVAL and "link" with EPERM.
    using CallRefusal = int (*)(const char *call);
    static void setCallRefusal(CallRefusal refusal);
    // For tests: the calls that change a file's bytes or a name and make
    // them durable, so that a test can stand in for a disk that loses what
    // was not synced, or a share that sends one write as two requests.
    // nullptr restores the system's.
    struct DiskCalls {
        ssize_t (*pwrite)(int fd, const void *buffer, size_t bytes, off_t offset);
        int (*ftruncate)(int fd, off_t size);
        int (*fsync)(int fd);
        int (*rename)(const char *from, const char *to);
    };
    static void setDiskCalls(const DiskCalls *calls);
    // The disk calls in use, for another writer whose steps such a test must
    // see as well (the journal of passport numbers beside the settings file).
    static const DiskCalls &diskCalls();
};

} // namespace km5
