#include "platform/FileReplacement.h"

#include "platform/FileDescriptor.h"
#include "platform/FileNames.h"
#include "platform/IniDocument.h"
#include "platform/NativeFileName.h"
#include "platform/RollbackJournal.h"
#include "platform/TemporaryFiles.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace km5 {

namespace {

constexpr const char *AccessAcl = "system.posix_acl_access";

FileReplacement::StepHook stepHook = nullptr;
FileReplacement::CallRefusal callRefusal = nullptr;

const FileReplacement::DiskCalls systemDiskCalls = {::pwrite, ::ftruncate, ::fsync, ::rename};
const FileReplacement::DiskCalls *disk = &systemDiskCalls;

// Whether the next system call may be made; a test's hook may refuse it.
bool step(const char *call) {
    if (stepHook && !stepHook(call)) {
        errno = EIO;
        return false;
    }
    if (callRefusal) {
        if (const int error = callRefusal(call)) {
            errno = error;
            return false;
        }
    }
    return true;
}

// Every byte, however many calls that takes: a network file system may
// write less than asked.
bool writeAt(int fd, const QByteArray &bytes, off_t offset) {
    return FileDescriptor::writeFully(
        [fd](const char *from, size_t size, off_t at) {
            if (!step("pwrite"))
                return ssize_t(-1);
            return disk->pwrite(fd, from, size, at);
        },
        bytes.constData(), bytes.size(), offset);
}

// The first read of a file: a passport and the settings file fit into it.
constexpr qsizetype FirstReadBytes = 16384;

// The whole file from its start; false for one larger than the largest INI
// file, which is no text of ours and is not held in memory.
bool readWhole(int fd, QByteArray *bytes) {
    const auto readAt = [fd](char *into, size_t size, off_t at) {
        if (!step("pread"))
            return ssize_t(-1);
        return ::pread(fd, into, size, at);
    };
    return FileDescriptor::readToEnd(readAt, bytes, MaxIniFileBytes, -1, FirstReadBytes) &&
           bytes->size() <= MaxIniFileBytes;
}

bool syncFile(int fd) {
    return step("fsync") && disk->fsync(fd) == 0;
}

bool truncateFile(int fd, qsizetype size) {
    return step("ftruncate") && disk->ftruncate(fd, off_t(size)) == 0;
}

// What fills the file after a shorter content until it is cut: NUL bytes,
// which no text holds, so that no reader takes them for lines of the file.
QByteArray padding(qsizetype bytes) {
    return QByteArray(bytes, '\0');
}

// Line ends, which the readers of other programs' files (a PDF, a CSV table)
// skip at the end.
QByteArray lineEnds(qsizetype bytes) {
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
    const FileDescriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.isOpen())
        disk->fsync(dir.fd());
}

// A new file beside the final name, hidden so that no folder listing takes it
// for a passport. mode is filtered by the umask and the folder's default ACL.
int createBeside(const QString &target, mode_t mode, QByteArray *tempPath) {
    const QString folder = QFileInfo(target).absolutePath();
    for (int attempt = 0; attempt < 100; ++attempt) {
        *tempPath = QFile::encodeName(folder + u'/' +
                                      TemporaryFiles::temporaryName(QFileInfo(target).fileName()));
        if (!step("open"))
            return -1;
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
    TemporaryFiles::removeStale(QFileInfo(target).absolutePath());
    QByteArray tempPath;
    FileDescriptor temp(createBeside(target, S_IRUSR | S_IWUSR, &tempPath));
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
    if (!step("rename") || disk->rename(tempPath.constData(), targetPath.constData()) != 0)
        return Outcome::Failed;
    remover.active = false;
    syncFolder(QFile::encodeName(QFileInfo(target).absolutePath()));
    return Outcome::Written;
}

enum class Over { Written, OldKept, NewUnsynced };

// Where no room is left for a record (a full disk, a file-size limit), a
// change that keeps the length and differs from old within one 512-byte
// sector alone (a count raised from 41 to 42) is written without one: a disk
// writes a sector whole, and one write from a buffer that no page boundary
// splits reaches a share as one request, so a kill or a power cut leaves
// that sector old or new. Any other change keeps the old bytes.
Over writeOneSector(int fd, const QByteArray &old, const QByteArray &content) {
    constexpr qsizetype Sector = 512;
    if (old.size() != content.size())
        return Over::OldKept;
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < old.size(); ++i) {
        if (old[i] != content[i]) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0 || first / Sector != last / Sector)
        return Over::OldKept;
    const qsizetype at = first / Sector * Sector;
    const qsizetype length = std::min(Sector, content.size() - at);
    alignas(Sector) char sector[Sector];
    std::memcpy(sector, content.constData() + at, size_t(length));
    if (!step("pwrite"))
        return Over::OldKept;
    const ssize_t written = FileDescriptor::retried(
        [&] { return disk->pwrite(fd, sector, size_t(length), off_t(at)); });
    if (written != length) {
        // Nothing or part of the sector: the old bytes go back over it, which
        // takes no room either.
        std::memcpy(sector, old.constData() + at, size_t(length));
        if (disk->pwrite(fd, sector, size_t(length), off_t(at)) == length)
            syncFile(fd);
        return Over::OldKept;
    }
    return syncFile(fd) ? Over::Written : Over::NewUnsynced;
}

// Writes content over the file that holds exactly old (no record, no
// padding). The record of old goes after both contents and is synced before
// a byte of old is touched; the new content, NUL bytes after it up to the old
// length, goes over the old one and is synced; only then is the file cut to
// the new length, which takes the record away. A power cut or a kill before
// that cut leaves the record, and the file reads as old; one after it, new.
Over writeWithJournal(int fd, const QByteArray &old, const QByteArray &content) {
    const qsizetype oldSize = old.size();
    const qsizetype newSize = content.size();
    const qsizetype longer = std::max(oldSize, newSize);
    const qsizetype recordAt = RollbackJournal::recordOffset(oldSize, newSize);
    const QByteArray record = RollbackJournal::record(old);
    // Readers take no file larger than the largest INI file, so the file
    // with its record must stay within it.
    if (record.isEmpty() || recordAt + record.size() > MaxIniFileBytes) {
        errno = EFBIG;
        return Over::OldKept;
    }
    // The room is taken here too: a full disk or a file-size limit shows
    // while the file still holds nothing but its old bytes in front.
    if (!writeAt(fd, padding(recordAt - oldSize) + record, off_t(oldSize)) || !syncFile(fd)) {
        const int noRoom = errno;
        if (truncateFile(fd, oldSize))
            syncFile(fd);
        if (noRoom == ENOSPC || noRoom == EFBIG || noRoom == EDQUOT)
            return writeOneSector(fd, old, content);
        return Over::OldKept;
    }
    if (writeAt(fd, content + padding(longer - newSize), 0) && syncFile(fd) &&
        truncateFile(fd, newSize))
        return syncFile(fd) ? Over::Written : Over::NewUnsynced;
    // The record still stands: the old bytes go back under its cover, and
    // only then is it cut away. Where that fails too, the record keeps the
    // file reading as old until the next write undoes the rest.
    if (writeAt(fd, old, 0) && syncFile(fd) && truncateFile(fd, oldSize))
        syncFile(fd);
    return Over::OldKept;
}

// A file that other programs read is written over without a record, which
// they would not know: the room for a longer content is taken first with
// line ends, then the new content, padded with line ends to the old length,
// goes over the old one in one piece, and only then is the file cut. A kill
// leaves the old or the new content (line ends after it); a failure puts the
// old bytes back.
bool writePadded(int fd, const QByteArray &old, const QByteArray &content) {
    const qsizetype oldSize = old.size();
    const qsizetype newSize = content.size();
    const qsizetype longer = std::max(oldSize, newSize);
    bool written = newSize <= oldSize || writeAt(fd, lineEnds(newSize - oldSize), off_t(oldSize));
    written = written && writeAt(fd, content + lineEnds(longer - newSize), 0) && syncFile(fd) &&
              truncateFile(fd, newSize) && syncFile(fd);
    if (written)
        return true;
    // The old bytes go back the same way: over the length the file reached
    // (no byte more, which a full disk could refuse), then cut.
    struct stat reached {};
    const qsizetype length =
        ::fstat(fd, &reached) == 0 ? std::max(qsizetype(reached.st_size), oldSize) : longer;
    if (writeAt(fd, old + lineEnds(length - oldSize), 0) && truncateFile(fd, oldSize))
        syncFile(fd);
    return false;
}

// Writes in place of one file take turns, on every workstation: one that
// read the file while another was half done would take that one's record
// for its own old bytes, or put them back under its feet, and leave a mix of
// both. The turn is a record lock on one byte far past any end (not the one
// a change of the settings file locks), held by this open file description
// until it is closed. A share without locks writes as before; one busy for
// 10 s fails the write.
bool takeTurnWriting(int fd) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    for (;;) {
        struct flock region {};
        region.l_type = F_WRLCK;
        region.l_whence = SEEK_SET;
        region.l_start = 2147483645;
        region.l_len = 1;
        if (::fcntl(fd, F_OFD_SETLK, &region) == 0)
            return true;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The same file takes the new content: owner, group, attributes and other
// hard links stay as they are.
bool writeInPlace(const QString &target, const QByteArray &content,
                  FileReplacement::InPlace inPlace) {
    const QByteArray path = nativePath(target);
    if (!step("open"))
        return false;
    FileDescriptor file(::open(path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    // fsync has told whether the bytes reached the file: the close that
    // follows changes nothing, whatever it says.
    return file.isOpen() && takeTurnWriting(file.fd()) &&
           FileReplacement::writeOver(file.fd(), content, inPlace);
}

enum class Placing { Created, NameTaken, Failed, NoWay };

// Puts the finished new file under its name unless that name is taken: a
// rename that replaces nothing, or where the file system has none (NFS) a
// second link, which fails on a taken name as well. NoWay for a file system
// that has neither (a desktop share bridge, a cloud mount).
Placing placeNew(const QByteArray &tempPath, const QByteArray &targetPath) {
    if (step("renameat2") && ::renameat2(AT_FDCWD, tempPath.constData(), AT_FDCWD,
                                         targetPath.constData(), RENAME_NOREPLACE) == 0)
        return Placing::Created;
    if (errno == EEXIST)
        return Placing::NameTaken;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return Placing::Failed;
    if (step("link") && ::link(tempPath.constData(), targetPath.constData()) == 0) {
        ::unlink(tempPath.constData());
        return Placing::Created;
    }
    if (errno == EEXIST)
        return Placing::NameTaken;
    return errno == EPERM || errno == ENOSYS || errno == ENOTSUP ? Placing::NoWay : Placing::Failed;
}

// Without a rename that refuses to replace and without links, the name is
// claimed by an exclusive create, which fails on a taken name on every file
// system, and the empty file is then filled in place under the rules of
// every write in place: a power cut leaves it empty or whole.
FileReplacement::Creation claimAndFill(const QByteArray &targetPath, const QByteArray &content) {
    using Creation = FileReplacement::Creation;
    if (!step("open"))
        return Creation::Failed;
    FileDescriptor file(
        ::open(targetPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file.isOpen())
        return errno == EEXIST ? Creation::NameTaken : Creation::Failed;
    if (takeTurnWriting(file.fd()) && FileReplacement::writeOver(file.fd(), content))
        return Creation::Created;
    // The empty file is this write's own: nobody else could take the name.
    ::unlink(targetPath.constData());
    return Creation::Failed;
}

FileReplacement::Creation createNew(const QString &target, const QByteArray &content) {
    using Creation = FileReplacement::Creation;
    const QString folder = QFileInfo(target).absolutePath();
    if (!mayChangeEntries(folder))
        return Creation::Failed;
    TemporaryFiles::removeStale(folder);
    QByteArray tempPath;
    FileDescriptor temp(createBeside(target, 0666, &tempPath));
    if (!temp.isOpen())
        return Creation::Failed;
    Placing placing = Placing::Failed;
    if (writeAt(temp.fd(), content, 0) && syncFile(temp.fd()) && step("close") && temp.close())
        placing = placeNew(tempPath, nativePath(target));
    if (placing != Placing::Created)
        ::unlink(tempPath.constData());
    Creation outcome = Creation::Failed;
    switch (placing) {
    case Placing::Created:
        outcome = Creation::Created;
        break;
    case Placing::NameTaken:
        return Creation::NameTaken;
    case Placing::Failed:
        return Creation::Failed;
    case Placing::NoWay:
        outcome = claimAndFill(nativePath(target), content);
        break;
    }
    if (outcome == Creation::Created)
        syncFolder(QFile::encodeName(folder));
    return outcome;
}

} // namespace

bool FileReplacement::writeOver(int fd, const QByteArray &content, InPlace inPlace) {
    struct stat info {};
    if (!step("fstat") || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    QByteArray old;
    if (!readWhole(fd, &old))
        return false;
    if (inPlace == InPlace::Padded)
        return writePadded(fd, old, content);
    const RollbackJournal::State state = RollbackJournal::committed(&old);
    if (state == RollbackJournal::State::Foreign) {
        errno = EINVAL;
        return false;
    }
    // An earlier write that was cut short is undone first: its old bytes go
    // back under the cover of its record, or its padding goes.
    if (state != RollbackJournal::State::Text &&
        ((state == RollbackJournal::State::Journal && (!writeAt(fd, old, 0) || !syncFile(fd))) ||
         !truncateFile(fd, old.size()) || !syncFile(fd)))
        return false;
    switch (writeWithJournal(fd, old, content)) {
    case Over::Written:
        return true;
    case Over::OldKept:
        return false;
    case Over::NewUnsynced:
        break;
    }
    // The new content stands but its last sync failed: the old one is put
    // back the same way, and the write counts as failed.
    writeWithJournal(fd, content, old);
    return false;
}

bool FileReplacement::readAll(int fd, QByteArray *bytes) {
    if (!readWhole(fd, bytes))
        return false;
    // Bytes no write of ours leaves are returned as they are, for the
    // caller's reader to refuse.
    QByteArray content = *bytes;
    if (RollbackJournal::committed(&content) != RollbackJournal::State::Foreign)
        *bytes = std::move(content);
    return true;
}

QString FileReplacement::temporaryName(const QString &fileName) {
    return TemporaryFiles::temporaryName(fileName);
}

bool FileReplacement::isTemporaryName(const QString &name) {
    return TemporaryFiles::isTemporaryName(name);
}

void FileReplacement::setStepHook(StepHook hook) {
    stepHook = hook;
}

void FileReplacement::setCallRefusal(CallRefusal refusal) {
    callRefusal = refusal;
}

void FileReplacement::setDiskCalls(const DiskCalls *calls) {
    disk = calls ? calls : &systemDiskCalls;
}

const FileReplacement::DiskCalls &FileReplacement::diskCalls() {
    return *disk;
}

FileReplacement::Creation FileReplacement::create(const QString &path, const QByteArray &content) {
    // A link of that name is a name in use, even where its target is gone.
    struct stat info {};
    if (::lstat(nativePath(path).constData(), &info) == 0)
        return Creation::NameTaken;
    return createNew(path, content);
}

bool FileReplacement::write(const QString &path, const QByteArray &content, InPlace inPlace) {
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
        return writeInPlace(target, content, inPlace);
    }
    return false;
}

} // namespace km5
