#include "platform/FileReplacement.h"

#include "platform/FileNames.h"
#include "platform/NativeFileName.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace km5 {

namespace {

constexpr const char *AccessAcl = "system.posix_acl_access";

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // Closes now and tells whether the last writes reached the file.
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool writeAt(int fd, const QByteArray &bytes, off_t offset) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool readWhole(int fd, QByteArray *bytes) {
    bytes->clear();
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes->append(buffer, n);
    }
}

// The file a path finally names, through any chain of symbolic links; empty
// for a loop.
QString finalTarget(const QString &path) {
    QString current = path;
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        current = info.symLinkTarget();
    }
    return {};
}

void syncFolder(const QByteArray &folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A new file beside the final name, hidden so that no folder listing takes it
// for a passport. mode is filtered by the umask and the folder's default ACL.
int createBeside(const QString &target, mode_t mode, QByteArray *tempPath) {
    const QString folder = QFileInfo(target).absolutePath();
    const QString name = QFileInfo(target).fileName().left(60); // well within 255 bytes
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString suffix =
            QString::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 36);
        *tempPath = QFile::encodeName(folder + QStringLiteral("/.") + name + u'.' + suffix);
        const int fd = ::open(tempPath->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool isCopiedAttribute(const char *name) {
    return std::strcmp(name, AccessAcl) == 0 || std::strncmp(name, "user.", 5) == 0;
}

QByteArray attributeNames(const QByteArray &path, bool *ok) {
    *ok = true;
    for (;;) {
        const ssize_t size = ::listxattr(path.constData(), nullptr, 0);
        if (size < 0) {
            // A file system without extended attributes has none to keep.
            *ok = errno == ENOTSUP;
            return {};
        }
        QByteArray names(qsizetype(size), '\0');
        const ssize_t got = ::listxattr(path.constData(), names.data(), size_t(names.size()));
        if (got >= 0) {
            names.resize(got);
            return names;
        }
        if (errno != ERANGE) {
            *ok = false;
            return {};
        }
    }
}

bool readAttribute(const QByteArray &path, const char *name, QByteArray *value) {
    for (;;) {
        const ssize_t size = ::getxattr(path.constData(), name, nullptr, 0);
        if (size < 0)
            return false;
        value->resize(qsizetype(size));
        const ssize_t got = ::getxattr(path.constData(), name, value->data(), size_t(size));
        if (got >= 0) {
            value->resize(got);
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

// Gives the new file the ACL and user attributes of the old one, and no ACL
// where the old one had none (a default ACL of the folder may have given it
// one).
bool copyAttributes(const QByteArray &from, int to) {
    bool ok = false;
    const QByteArray names = attributeNames(from, &ok);
    if (!ok)
        return false;
    bool hadAcl = false;
    for (const char *name = names.constData(); name < names.constData() + names.size();
         name += std::strlen(name) + 1) {
        if (!isCopiedAttribute(name))
            continue;
        hadAcl = hadAcl || std::strcmp(name, AccessAcl) == 0;
        QByteArray value;
        if (!readAttribute(from, name, &value) ||
            ::fsetxattr(to, name, value.constData(), size_t(value.size()), 0) != 0)
            return false;
    }
    if (!hadAcl && ::fremovexattr(to, AccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP)
        return false;
    return true;
}

bool sameOwner(int fd, const struct stat &like) {
    if (::fchown(fd, like.st_uid, like.st_gid) == 0)
        return true;
    // A plain user may give the file only her own owner and one of her
    // groups; that is still enough when those are the old file's.
    struct stat now {};
    return ::fstat(fd, &now) == 0 && now.st_uid == like.st_uid && now.st_gid == like.st_gid;
}

enum class Outcome { Written, Failed, NotKept };

// Writes the content to a new file that takes over what the old one was, then
// puts it in the old one's place.
Outcome replace(const QString &target, const struct stat &old, const QByteArray &content) {
    const QByteArray targetPath = nativePath(target);
    QByteArray tempPath;
    Descriptor temp(createBeside(target, S_IRUSR | S_IWUSR, &tempPath));
    if (!temp.isOpen())
        return errno == EACCES || errno == EPERM ? Outcome::NotKept : Outcome::Failed;
    struct Remover {
        const QByteArray &path;
        bool active = true;
        ~Remover() {
            if (active)
                ::unlink(path.constData());
        }
    } remover{tempPath};

    if (!sameOwner(temp.fd(), old) || !copyAttributes(targetPath, temp.fd()))
        return Outcome::NotKept;
    // The mode comes last: a write by a plain user drops set-id bits.
    if (!writeAt(temp.fd(), content, 0) || ::fchmod(temp.fd(), old.st_mode & 07777) != 0 ||
        ::fsync(temp.fd()) != 0 || !temp.close())
        return Outcome::Failed;
    if (::rename(tempPath.constData(), targetPath.constData()) != 0)
        return Outcome::Failed;
    remover.active = false;
    syncFolder(QFile::encodeName(QFileInfo(target).absolutePath()));
    return Outcome::Written;
}

// The same file takes the new content: owner, group, attributes and other
// hard links stay as they are. Should the write fail, the old bytes go back.
bool writeInPlace(const QString &target, const QByteArray &content) {
    const QByteArray path = nativePath(target);
    Descriptor file(::open(path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!file.isOpen() || ::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    QByteArray original;
    if (!readWhole(file.fd(), &original))
        return false;
    if (writeAt(file.fd(), content, 0) && ::ftruncate(file.fd(), off_t(content.size())) == 0 &&
        ::fsync(file.fd()) == 0)
        return file.close();
    writeAt(file.fd(), original, 0);
    if (::ftruncate(file.fd(), off_t(original.size())) == 0)
        ::fsync(file.fd());
    return false;
}

bool create(const QString &target, const QByteArray &content) {
    if (!mayChangeEntries(QFileInfo(target).absolutePath()))
        return false;
    QByteArray tempPath;
    Descriptor temp(createBeside(target, 0666, &tempPath));
    if (!temp.isOpen())
        return false;
    if (writeAt(temp.fd(), content, 0) && ::fsync(temp.fd()) == 0 && temp.close() &&
        ::rename(tempPath.constData(), nativePath(target).constData()) == 0) {
        syncFolder(QFile::encodeName(QFileInfo(target).absolutePath()));
        return true;
    }
    ::unlink(tempPath.constData());
    return false;
}

} // namespace

bool FileReplacement::write(const QString &path, const QByteArray &content) {
    const QString target = finalTarget(path);
    if (target.isEmpty())
        return false;
    struct stat info {};
    if (::stat(nativePath(target).constData(), &info) != 0)
        return errno == ENOENT && create(target, content);
    if (!S_ISREG(info.st_mode) || !mayChangeFile(target))
        return false;
    if (info.st_nlink == 1 && mayChangeEntries(QFileInfo(target).absolutePath())) {
        const Outcome outcome = replace(target, info, content);
        if (outcome != Outcome::NotKept)
            return outcome == Outcome::Written;
    }
    return writeInPlace(target, content);
}

} // namespace km5
