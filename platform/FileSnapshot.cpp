#include "platform/FileSnapshot.h"

#include "platform/FileDescriptor.h"
#include "platform/IniDocument.h"
#include "platform/NativeFileName.h"

#include <QCryptographicHash>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace km5 {

namespace {

// Passports and settings files are far smaller; a file beyond this is told
// apart by its size already, and one byte past it is read.
constexpr qsizetype DigestedLimit = MaxIniFileBytes;
constexpr qsizetype FirstReadBytes = 16384;

} // namespace

FileSnapshot FileSnapshot::take(const QString &path) {
    FileSnapshot snapshot;
    snapshot.m_path = path;
    const FileDescriptor file(
        ::open(nativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen())
        return snapshot;
    struct stat info {};
    if (::fstat(file.fd(), &info) == 0) {
        snapshot.m_exists = true;
        snapshot.m_size = info.st_size;
        snapshot.m_modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        if (S_ISREG(info.st_mode)) {
            // A failed read leaves the bytes read before it: the digest of
            // those still tells this content from another.
            QByteArray bytes;
            FileDescriptor::readToEnd(
                [&file](char *into, size_t size, off_t) { return ::read(file.fd(), into, size); },
                &bytes, DigestedLimit, info.st_size, FirstReadBytes);
            snapshot.m_digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        }
    }
    return snapshot;
}

// Rewriting identical bytes still counts as a change once the modification time differs.
bool FileSnapshot::matchesDisk() const {
    return take(m_path) == *this;
}

} // namespace km5
