#include "platform/FileLock.h"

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

// The file a name stands for: a link is followed to the file it names, even
// where that file does not exist yet.
QString resolvedName(const QString &fileName) {
    const QFileInfo info(fileName);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    return info.isSymLink() ? info.symLinkTarget() : fileName;
}

int openForLocking(const QString &name, int flags) {
    const QByteArray path = QFile::encodeName(name);
    int fd;
    do
        fd = ::open(path.constData(), flags | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

FileLock::FileLock(const QString &fileName) : m_fileName(resolvedName(fileName)) {}

FileLock::~FileLock() {
    unlock();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FileLock::open() {
    if (m_fd >= 0)
        return true;
    const QString lockName = m_fileName + QStringLiteral(".lock");
    m_fd = openForLocking(lockName, 0);
    if (m_fd < 0 && errno == ENOENT) {
        m_fd = openForLocking(lockName, O_CREAT | O_EXCL);
        struct stat fileInfo {};
        // A lock file made now gets the file's own owner and group (as far
        // as this user may set them). It holds nothing, and everyone who may
        // change the file must be able to take its lock, whatever lets them
        // write the file (owner, group, an ACL entry): so it is writable for
        // all. A user who could lock a different file would exclude nobody.
        if (m_fd >= 0 && ::stat(QFile::encodeName(m_fileName).constData(), &fileInfo) == 0) {
            if (::fchown(m_fd, fileInfo.st_uid, fileInfo.st_gid) != 0 &&
                ::fchown(m_fd, uid_t(-1), fileInfo.st_gid) != 0) {
                // Not this user's to give away: the lock file stays its own.
            }
            ::fchmod(m_fd, 0666);
        } else if (m_fd < 0 && errno == EEXIST)
            m_fd = openForLocking(lockName, 0); // another process made it meanwhile
    }
    if (m_fd >= 0) {
        m_lockedName = lockName;
        return true;
    }
    // A lock file that is there but refuses this user is the one the other
    // workstations lock: locking the file itself instead would exclude none
    // of them. Only where no lock file can be made at all does every
    // workstation lock the file itself.
    const bool lockFileRefused = errno == EACCES || errno == EPERM;
    m_fd = openForLocking(m_fileName, 0);
    if (m_fd >= 0 && lockFileRefused) {
        ::close(m_fd);
        m_fd = -1;
        m_refusedLockFile = lockName;
        return false;
    }
    if (m_fd >= 0) {
        m_lockedName = m_fileName;
        return true;
    }
    return false;
}

bool FileLock::tryLock() {
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    region.l_start = 0;
    region.l_len = 0; // the whole file
    if (m_openDescriptionLocks) {
        if (::fcntl(m_fd, F_OFD_SETLK, &region) == 0)
            return true;
        if (errno != EINVAL)
            return false;
        // A kernel or file system without locks of open file descriptions.
        m_openDescriptionLocks = false;
    }
    region.l_pid = 0;
    return ::fcntl(m_fd, F_SETLK, &region) == 0;
}

bool FileLock::lock(int waitMs) {
    if (m_locked)
        return true;
    if (!open()) // nothing can be locked, and nothing can be written either
        return m_refusedLockFile.isEmpty();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    // Short sleeps that grow a little, with some jitter so that several
    // waiters do not keep waking together.
    std::minstd_rand jitter(unsigned(::getpid()) ^
                            unsigned(Clock::now().time_since_epoch().count()));
    std::chrono::microseconds pause(500);
    for (;;) {
        if (tryLock()) {
            m_locked = true;
            return true;
        }
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return false; // the file system refuses record locks altogether
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return false;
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
    region.l_type = F_UNLCK;
    region.l_whence = SEEK_SET;
    ::fcntl(m_fd, m_openDescriptionLocks ? F_OFD_SETLK : F_SETLK, &region);
    m_locked = false;
}

} // namespace km5
