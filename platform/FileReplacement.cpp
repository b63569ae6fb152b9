#include "platform/FileReplacement.h"

#include "platform/FileNames.h"
#include "platform/IniDocument.h"
#include "platform/NativeFileName.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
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

FileReplacement::StepHook stepHook = nullptr;

// Whether the next system call may be made; a test's hook may refuse it.
bool step(const char *call) {
    if (stepHook && !stepHook(call)) {
        errno = EIO;
        return false;
    }
    return true;
}

// Every byte, however many calls that takes: a network file system may
// write less than asked.
bool writeAt(int fd, const QByteArray &bytes, off_t offset) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        if (!step("pwrite"))
            return false;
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

// The whole file from its start; false for one larger than the largest INI
// file, which is no text of ours and is not held in memory.
bool readWhole(int fd, QByteArray *bytes) {
    bytes->clear();
    char buffer[16384];
    for (;;) {
        if (!step("pread"))
            return false;
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, off_t(bytes->size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes->append(buffer, n);
        if (bytes->size() > MaxIniFileBytes)
            return false;
    }
}

bool syncFile(int fd) {
    return step("fsync") && ::fsync(fd) == 0;
}

bool truncateFile(int fd, qsizetype size) {
    return step("ftruncate") && ::ftruncate(fd, off_t(size)) == 0;
}

// Line ends: what INI readers skip between and after the lines.
QByteArray padding(qsizetype bytes) {
    return QByteArray(bytes, '\n');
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

const QLatin1String TemporaryMark(".km5-");
constexpr int TemporarySuffixLength = 6;
constexpr qint64 StaleSeconds = 3600;

// A new file beside the final name, hidden so that no folder listing takes it
// for a passport. mode is filtered by the umask and the folder's default ACL.
int createBeside(const QString &target, mode_t mode, QByteArray *tempPath) {
    const QString folder = QFileInfo(target).absolutePath();
    const QString name = QFileInfo(target).fileName().left(60); // well within 255 bytes
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString suffix =
            QString::number(QRandomGenerator::global()->bounded(quint32(2176782336u)), 36) // 36^6
                .rightJustified(TemporarySuffixLength, u'0');
        *tempPath =
            QFile::encodeName(folder + QStringLiteral("/.") + name + TemporaryMark + suffix);
        if (!step("open"))
            return -1;
        const int fd = ::open(tempPath->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// A write killed half-way leaves its hidden file behind. This user's own ones
// that are older than any write still running are removed; nobody else's,
// and nothing that is not a regular file.
void removeStaleTemporaries(const QString &folder) {
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    const time_t staleBefore = ::time(nullptr) - StaleSeconds;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.' ||
            !FileReplacement::isTemporaryName(QFile::decodeName(entry->d_name)))
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_mtime < staleBefore)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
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
    removeStaleTemporaries(QFileInfo(target).absolutePath());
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

    if (!step("fchown") || !sameOwner(temp.fd(), old) || !step("fsetxattr") ||
        !copyAttributes(targetPath, temp.fd()))
        return errno == EIO ? Outcome::Failed : Outcome::NotKept;
    // The mode comes last: a write by a plain user drops set-id bits.
    if (!writeAt(temp.fd(), content, 0) || !step("fchmod") ||
        ::fchmod(temp.fd(), old.st_mode & 07777) != 0 || !syncFile(temp.fd()) || !step("close") ||
        !temp.close())
        return Outcome::Failed;
    if (!step("rename") || ::rename(tempPath.constData(), targetPath.constData()) != 0)
        return Outcome::Failed;
    remover.active = false;
    syncFolder(QFile::encodeName(QFileInfo(target).absolutePath()));
    return Outcome::Written;
}

// The same file takes the new content: owner, group, attributes and other
// hard links stay as they are.
bool writeInPlace(const QString &target, const QByteArray &content) {
    const QByteArray path = nativePath(target);
    if (!step("open"))
        return false;
    Descriptor file(::open(path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    // fsync has told whether the bytes reached the file: the close that
    // follows changes nothing, whatever it says.
    return file.isOpen() && FileReplacement::writeOver(file.fd(), content);
}

// Puts the finished new file under its name unless that name is taken: a
// rename that replaces nothing, or where the file system has none (NFS) a
// second link, which fails on a taken name as well.
FileReplacement::Creation placeNew(const QByteArray &tempPath, const QByteArray &targetPath) {
    using Creation = FileReplacement::Creation;
    if (!step("renameat2"))
        return Creation::Failed;
    if (::renameat2(AT_FDCWD, tempPath.constData(), AT_FDCWD, targetPath.constData(),
                    RENAME_NOREPLACE) == 0)
        return Creation::Created;
    if (errno == EEXIST)
        return Creation::NameTaken;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return Creation::Failed;
    if (!step("link"))
        return Creation::Failed;
    if (::link(tempPath.constData(), targetPath.constData()) == 0) {
        ::unlink(tempPath.constData());
        return Creation::Created;
    }
    return errno == EEXIST ? Creation::NameTaken : Creation::Failed;
}

FileReplacement::Creation createNew(const QString &target, const QByteArray &content) {
    using Creation = FileReplacement::Creation;
    const QString folder = QFileInfo(target).absolutePath();
    if (!mayChangeEntries(folder))
        return Creation::Failed;
    removeStaleTemporaries(folder);
    QByteArray tempPath;
    Descriptor temp(createBeside(target, 0666, &tempPath));
    if (!temp.isOpen())
        return Creation::Failed;
    Creation outcome = Creation::Failed;
    if (writeAt(temp.fd(), content, 0) && syncFile(temp.fd()) && step("close") && temp.close())
        outcome = placeNew(tempPath, nativePath(target));
    if (outcome == Creation::Created)
        syncFolder(QFile::encodeName(folder));
    else
        ::unlink(tempPath.constData());
    return outcome;
}

} // namespace

bool FileReplacement::writeOver(int fd, const QByteArray &content) {
    struct stat info {};
    if (!step("fstat") || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    QByteArray old;
    if (!readWhole(fd, &old))
        return false;
    const qsizetype oldSize = old.size();
    const qsizetype newSize = content.size();
    const qsizetype longer = std::max(oldSize, newSize);
    // The room for a longer content is taken first, while the file still
    // reads as the old one: a full disk or a file-size limit shows here.
    bool written = newSize <= oldSize || writeAt(fd, padding(newSize - oldSize), off_t(oldSize));
    written = written && writeAt(fd, content + padding(longer - newSize), 0) && syncFile(fd) &&
              truncateFile(fd, newSize) && syncFile(fd);
    if (written)
        return true;
    // The old bytes go back the same way: over the length the file reached
    // (no byte more, which a full disk could refuse), then cut.
    struct stat reached {};
    const qsizetype length =
        ::fstat(fd, &reached) == 0 ? std::max(qsizetype(reached.st_size), oldSize) : longer;
    if (writeAt(fd, old + padding(length - oldSize), 0) && truncateFile(fd, oldSize))
        syncFile(fd);
    return false;
}

bool FileReplacement::readAll(int fd, QByteArray *bytes) {
    return readWhole(fd, bytes);
}

bool FileReplacement::isTemporaryName(const QString &name) {
    const qsizetype markAt = name.size() - TemporarySuffixLength - TemporaryMark.size();
    if (!name.startsWith(u'.') || markAt < 1 ||
        !QStringView(name).mid(markAt).startsWith(TemporaryMark))
        return false;
    for (const QChar c : QStringView(name).mid(markAt + TemporaryMark.size()))
        if (!(c.isDigit() || (c >= u'a' && c <= u'z')))
            return false;
    return true;
}

void FileReplacement::setStepHook(StepHook hook) {
    stepHook = hook;
}

FileReplacement::Creation FileReplacement::create(const QString &path, const QByteArray &content) {
    // A link of that name is a name in use, even where its target is gone.
    struct stat info {};
    if (::lstat(nativePath(path).constData(), &info) == 0)
        return Creation::NameTaken;
    return createNew(path, content);
}

bool FileReplacement::write(const QString &path, const QByteArray &content) {
    const QString target = finalTarget(path);
    if (target.isEmpty())
        return false;
    // A file that appears while a new one is written is written as it is.
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat info {};
        if (::stat(nativePath(target).constData(), &info) != 0) {
            if (errno != ENOENT)
                return false;
            const Creation created = createNew(target, content);
            if (created == Creation::NameTaken)
                continue;
            return created == Creation::Created;
        }
        if (!S_ISREG(info.st_mode) || !mayChangeFile(target))
            return false;
        if (info.st_nlink == 1 && mayChangeEntries(QFileInfo(target).absolutePath())) {
            const Outcome outcome = replace(target, info, content);
            if (outcome != Outcome::NotKept)
                return outcome == Outcome::Written;
        }
        return writeInPlace(target, content);
    }
    return false;
}

} // namespace km5
