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
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool FileLock::open() {
    if (m_fd >= 0)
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
    do
        m_fd = ::open(path.constData(),
                      O_RDWR | (m_throughLink ? 0 : O_CREAT) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                      0666);
    while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0 && errno == ENOENT && m_throughLink)
        m_failure = Failure::BrokenLink;
    if (m_fd < 0)
        return false;
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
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

void setRegion(struct flock *region, short type) {
    region->l_type = type;
    region->l_whence = SEEK_SET;
    region->l_start = LockedByte;
    region->l_len = 1;
}

} // namespace

bool FileLock::tryLock() {
    struct flock region {};
    setRegion(&region, F_WRLCK);
    if (m_openDescriptionLocks) {
        if (lockCall(m_fd, F_OFD_SETLK, &region) == 0)
            return true;
        if (errno != EINVAL)
            return false;
        // A kernel or file system without locks of open file descriptions.
        m_openDescriptionLocks = false;
    }
    region.l_pid = 0;
    return lockCall(m_fd, F_SETLK, &region) == 0;
}

// Whether the name still stands for the file locked: another program may have
// replaced it by a new file (an editor, a restore from a backup) or removed it
// while this one waited, and a lock on a file nobody else opens excludes
// nobody.
bool FileLock::stillNamed() const {
    struct stat locked {};
    struct stat named {};
    return ::fstat(m_fd, &locked) == 0 && ::stat(nativePath(m_fileName).constData(), &named) == 0 &&
           locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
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
        if (tryLock()) {
            m_locked = true;
            if (stillNamed())
                return true;
            // A new file under the name: that is the one to lock, at once,
            // unless the name keeps changing (then it counts as waiting).
            close();
            if (++renewals < 100)
                continue;
            errno = EAGAIN;
        }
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
    if (!m_locked)
        return;
    struct flock region {};
    setRegion(&region, F_UNLCK);
    lockCall(m_fd, m_openDescriptionLocks ? F_OFD_SETLK : F_SETLK, &region);
    m_locked = false;
}

} // namespace km5
