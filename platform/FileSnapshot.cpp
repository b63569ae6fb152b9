/*
 * Fingerprints a file by size, modification time and SHA-256 of its content, and later takes a
 * second fingerprint of the same path to compare field by field.
 */
#include "platform/FileSnapshot.h"

#include "platform/IniDocument.h"
#include "platform/NativeFileName.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace km5 {

namespace {

// Passports and settings files are far smaller; a file beyond this is told
// apart by its size already.
constexpr qint64 DigestedBytes = MaxIniFileBytes + 1;

} // namespace

FileSnapshot FileSnapshot::take(const QString &path) {
    FileSnapshot snapshot;
    snapshot.m_path = path;
    // O_NONBLOCK lets the open return at once on a pipe that has no writer.
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Any failed open, not just a missing file, yields the defaults: not existing, size -1.
    if (fd < 0)
        return snapshot;
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        snapshot.m_exists = true;
        snapshot.m_size = info.st_size;
        snapshot.m_modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        // A folder or pipe keeps its size and time but an empty digest.
        if (S_ISREG(info.st_mode)) {
            QCryptographicHash digest(QCryptographicHash::Sha256);
            char buffer[16384];
            qint64 total = 0;
            while (total < DigestedBytes) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                digest.addData(QByteArrayView(buffer, n));
                total += n;
            }
            snapshot.m_digest = digest.result();
        }
    }
    ::close(fd);
    return snapshot;
}

// Rewriting identical bytes still counts as a change once the modification time differs.
bool FileSnapshot::matchesDisk() const {
    return take(m_path) == *this;
}

} // namespace km5
