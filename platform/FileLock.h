#pragma once

#include <QString>

namespace km5 {

// An exclusive lock that several processes, on one machine or on machines
// sharing the file over NFS or SMB, take before they change one file. It is a
// POSIX record lock (fcntl) on "<file>.lock" beside the file, created if
// missing and never deleted; where that lock file cannot be created (a folder
// the user may not write) the file itself is locked. A lock on its own
// open file description (OFD) is used where the kernel has it, so two locks
// in one process exclude each other and closing another descriptor of the
// file does not drop it; elsewhere a classic per-process record lock.
// The lock file rather than the file itself is locked because the file is
// replaced by a new one on every save, and a lock held on the replaced file
// would exclude nobody. The lock ends with the object.
class FileLock {
public:
    // Nothing is locked yet. A symbolic link is followed, so every
    // workstation that reaches one shared file through its own link locks
    // the same lock file.
    explicit FileLock(const QString &fileName);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Waits at most waitMs for the lock; false when another holder kept it
    // all that time. True also when neither the lock file nor the file can
    // be opened for writing: then no one can change the file, and the write
    // that follows reports that on its own.
    // False at once, with refusedLockFile() set, when the lock file exists
    // but this user may not write it while the file itself is writable.
    bool lock(int waitMs);
    void unlock();
    bool isLocked() const { return m_locked; }

    // The file the lock is taken on (the lock file, or the file itself), once
    // lock() has opened it.
    const QString &lockedFileName() const { return m_lockedName; }
    // The lock file that refused this user, or empty.
    const QString &refusedLockFile() const { return m_refusedLockFile; }

private:
    bool open();
    bool tryLock();

    QString m_fileName;
    QString m_lockedName;
    QString m_refusedLockFile;
    int m_fd = -1;
    bool m_openDescriptionLocks = true;
    bool m_locked = false;
};

} // namespace km5
