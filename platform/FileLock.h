#pragma once

#include "platform/FileDescriptor.h"

#include <QString>

#include <sys/types.h>

struct flock;

namespace km5 {

// An exclusive lock that several processes, on one machine or on machines
// sharing the file over NFS or SMB, take before they change one file. It is a
// record lock (fcntl) on the file itself (on one byte far past its end, so
// that no share bars readers from its content while it is held), which is
// then changed only in place
// through fd() (FileReplacement::writeOver): the file never gets a new
// inode, so every holder locks the one the others lock, whatever reaches it
// (links, bind mounts) and whatever the folder allows; and there is no lock
// file to create, give permissions to or lose to a clean-up job.
//
// A lock on its own open file description (OFD) is used where the kernel has
// it, so two locks in one process exclude each other and closing another
// descriptor of the file does not drop it; elsewhere a classic per-process
// record lock. The lock ends with the object.
//
// The previous version of the program locked "<file>.lock" beside the file
// instead (a write lock on the whole of it, the lock file made where
// missing) and replaced the file by a new one. While such a lock file
// stands, a read lock on the whole of it is held too, for as long as the file
// is: copies of the previous version, which are still at work while a lab
// updates its workstations one by one, then wait for this one and this one
// for them. Copies of this version exclude each other on the file itself, so
// the shared lock on the old lock file never makes them wait for one another;
// and it needs only the right to read that file.
class FileLock {
public:
    enum class Failure {
        None,
        Busy,           // another holder kept the lock for the whole wait
        NoLocks,        // the file system refuses record locks (ENOLCK and the like)
        Unwritable,     // the file cannot be opened (or created) for writing
        BrokenLink,     // the name is a link to a file that is not there
        OldLockRefused, // the previous version's lock file cannot be opened
    };

    // Nothing is locked yet. A symbolic link is followed, so every
    // workstation that reaches one shared file through its own link locks
    // the same file.
    explicit FileLock(const QString &fileName);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Opens the file for reading and writing, creating it empty (with the
    // user's umask) where it is missing, but never through a link: a link
    // whose file is missing names a shared file that cannot be reached now
    // (a share not mounted), and one made in its place would be another.
    // Waits at most waitMs for the
    // lock. Once locked, the name is checked to still stand for the locked
    // file; where it was replaced or removed meanwhile the new one is locked
    // instead. False with failure() set when no lock was got.
    bool lock(int waitMs);
    void unlock();
    bool isLocked() const { return m_locked; }
    Failure failure() const { return m_failure; }

    // The file locked (a link's final target) and, while locked, the
    // descriptor to read and write it through.
    const QString &fileName() const { return m_fileName; }
    int fd() const { return m_fd.fd(); }
    // The previous version's lock file beside it, "<fileName()>.lock".
    QString oldLockFileName() const;

    // For tests: the fcntl() the lock calls, so that a test can stand in for
    // a share whose locks do not work. nullptr restores the system's.
    using LockCall = int (*)(int fd, int command, struct flock *region);
    static void setLockCall(LockCall call);

private:
    bool open();
    void close();
    enum class OldLock { Held, Busy, Refused };
    OldLock lockOldLockFile();
    bool lockRegion(int fd, short type, off_t start, off_t length);
    bool tryLock();
    void unlockOldLockFile();
    bool stillNamed() const;
    bool oldLockFileUnchanged() const;

    QString m_fileName;
    bool m_throughLink = false;
    FileDescriptor m_fd;
    FileDescriptor m_oldFd; // the previous version's lock file, where one stands
    bool m_oldLocked = false;
    bool m_openDescriptionLocks = true;
    bool m_locked = false;
    Failure m_failure = Failure::None;
};

} // namespace km5
