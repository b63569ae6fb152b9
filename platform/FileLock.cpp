#include "platform/FileLock.h"

#include "platform/FileNames.h"
#include "platform/NativeFileName.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace km5 {

namespace {

int systemLockCall(int fd, int command, struct flock *region) {
    return ::fcntl(fd, command, region);
}

FileLock::LockCall lockCall = systemLockCall;

// The file a name stands for: a link is followed to the file it names, even
// where that file does not exist yet.
QString resolvedName(const QString &fileName) {
    const QFileInfo info(fileName);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    return info.isSymLink() ? info.symLinkTarget() : fileName;
}

} // namespace

void FileLock::setLockCall(LockCall call) {
    lockCall = call ? call : systemLockCall;
}

FileLock::FileLock(const QString &fileName)
    : m_fileName(resolvedName(fileName)), m_throughLink(QFileInfo(fileName).isSymLink()) {}

FileLock::~FileLock() {
    close();
}

void FileLock::close() {
    unlock();
    m_fd.reset();
    m_oldFd.reset();
}

QString FileLock::oldLockFileName() const {
    return m_fileName + QStringLiteral(".lock");
}

bool FileLock::open() {
    if (m_fd.isOpen())
        return true;
    const QByteArray path = nativePath(m_fileName);
    // A file that nobody may write, or a missing one in a folder that nobody
    // may write, was made read-only on purpose: that binds root too.
    struct stat info {};
    const bool exists = ::stat(path.constData(), &info) == 0;
    if (!exists && m_throughLink) {
        m_failure = Failure::BrokenLink;
        return false;
    }
    if (exists ? !mayChangeFile(m_fileName)
               : !mayChangeEntries(QFileInfo(m_fileName).absolutePath()))
        return false;
    // O_NONBLOCK: a pipe under the name never blocks the open. A file
    // reached through a link is never made here: it must exist.
    m_fd.reset(FileDescriptor::retried([&] {
        return ::open(path.constData(),
                      O_RDWR | (m_throughLink ? 0 : O_CREAT) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                      0666);
    }));
    if (!m_fd.isOpen() && errno == ENOENT && m_throughLink)
        m_failure = Failure::BrokenLink;
    if (!m_fd.isOpen())
        return false;
    if (::fstat(m_fd.fd(), &info) != 0 || !S_ISREG(info.st_mode)) {
        close();
        return false;
    }
    return true;
}

namespace {

// The byte locked: one far past the end of any settings file. A share whose
// locks also bar other handles from reading the bytes locked (SMB without
// POSIX extensions) so never keeps a reader from the content while a change
// runs; every locker still excludes every other. Within 31 bits, which every
// lock protocol takes.
constexpr off_t LockedByte = 0x7FFFFFFE;

} // namespace

bool FileLock::lockRegion(int fd, short type, off_t start, off_t length) {
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_start = start;
    region.l_len = length;
    if (m_openDescriptionLocks) {
        if (lockCall(fd, F_OFD_SETLK, &region) == 0)
            return true;
        if (errno != EINVAL)
            return false;
        // A kernel or file system without locks of open file descriptions.
        m_openDescriptionLocks = false;
    }
    region.l_pid = 0;
    return lockCall(fd, F_SETLK, &region) == 0;
}

bool FileLock::tryLock() {
    return lockRegion(m_fd.fd(), F_WRLCK, LockedByte, 1);
}

// The previous version opened "<file>.lock" for writing (making it where
// missing) and took a write lock on the whole of it. Where the name is a
// folder or a link, that version could not open it either and locked the
// whole of the settings file instead, which the lock on its far byte
// excludes as well; and where nothing stands there, no copy of that version
// has changed the file, or it would have made one.
FileLock::OldLock FileLock::lockOldLockFile() {
    if (m_oldLocked)
        return OldLock::Held;
    if (!m_oldFd.isOpen()) {
        const QByteArray path = nativePath(oldLockFileName());
        FileDescriptor file(FileDescriptor::retried([&] {
            return ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        }));
        if (!file.isOpen())
            return errno == EACCES || errno == EPERM ? OldLock::Refused : OldLock::Held;
        struct stat info {};
        if (::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode))
            return OldLock::Held;
        m_oldFd.reset(file.release());
    }
    if (!lockRegion(m_oldFd.fd(), F_RDLCK, 0, 0)) // 0, 0: the whole file, as that version locked it
        return OldLock::Busy;
    m_oldLocked = true;
    return OldLock::Held;
}

void FileLock::unlockOldLockFile() {
    if (!m_oldLocked)
        return;
    struct flock region {};
    region.l_type = F_UNLCK;
    region.l_whence = SEEK_SET;
    lockCall(m_oldFd.fd(), m_openDescriptionLocks ? F_OFD_SETLK : F_SETLK, &region);
    m_oldLocked = false;
}

// Whether the name still stands for the file locked: another program may have
// replaced it by a new file (an editor, a restore from a backup) or removed it
// while this one waited, and a lock on a file nobody else opens excludes
// nobody.
bool FileLock::stillNamed() const {
    struct stat locked {};
    struct stat named {};
    return ::fstat(m_fd.fd(), &locked) == 0 &&
           ::stat(nativePath(m_fileName).constData(), &named) == 0 &&
           locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
}

// Whether the previous version's lock file is still the one locked, or still
// absent: a copy of that version may have made one meanwhile, or a clean-up
// job removed the one locked, and that copy then locks another.
bool FileLock::oldLockFileUnchanged() const {
    struct stat named {};
    const bool present =
        ::lstat(nativePath(oldLockFileName()).constData(), &named) == 0 && S_ISREG(named.st_mode);
    if (!m_oldFd.isOpen())
        return !present;
    struct stat locked {};
    return present && ::fstat(m_oldFd.fd(), &locked) == 0 && locked.st_dev == named.st_dev &&
           locked.st_ino == named.st_ino;
}

bool FileLock::lock(int waitMs) {
    if (m_locked)
        return true;
    m_failure = Failure::None;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    // Short sleeps that grow a little, with some jitter so that several
    // waiters do not keep waking together.
    std::minstd_rand jitter(unsigned(::getpid()) ^
                            unsigned(Clock::now().time_since_epoch().count()));
    std::chrono::microseconds pause(500);
    int renewals = 0;
    for (;;) {
        if (!open()) {
            if (m_failure != Failure::BrokenLink)
                m_failure = Failure::Unwritable;
            return false;
        }
        // The previous version's lock first: while it is held, no copy of
        // that version can put a new file under the name.
        const OldLock old = lockOldLockFile();
        if (old == OldLock::Refused) {
            close();
            m_failure = Failure::OldLockRefused;
            return false;
        }
        if (old == OldLock::Held && tryLock()) {
            m_locked = true;
            if (stillNamed() && oldLockFileUnchanged())
                return true;
            // A new file under the name (or a new lock file beside it): that
            // is the one to lock, at once, unless the names keep changing
            // (then it counts as waiting).
            close();
            if (++renewals < 100)
                continue;
            errno = EAGAIN;
        }
        // A copy of the previous version waits for the old lock file alone:
        // it is not kept from it while this one waits for the file.
        const int waitError = errno;
        unlockOldLockFile();
        errno = waitError;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
            m_failure = Failure::NoLocks;
            return false;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            m_failure = Failure::Busy;
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
        const std::chrono::microseconds sleep(pause.count() / 2 +
                                              long(jitter() % unsigned(pause.count())));
        std::this_thread::sleep_for(std::min(sleep, left));
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
}

void FileLock::unlock() {
    if (m_locked) {
        struct flock region {};
        region.l_type = F_UNLCK;
        region.l_whence = SEEK_SET;
        region.l_start = LockedByte;
        region.l_len = 1;
        lockCall(m_fd.fd(), m_openDescriptionLocks ? F_OFD_SETLK : F_SETLK, &region);
        m_locked = false;
    }
    unlockOldLockFile();
}

} // namespace km5
