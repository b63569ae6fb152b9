#include "platform/IniReading.h"

#include "platform/FileDescriptor.h"
#include "platform/IniDocument.h"
#include "platform/NativeFileName.h"
#include "platform/RollbackJournal.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace km5 {

namespace {

// The first read of a file whose size is not known: a passport and the
// settings file fit into it several times.
constexpr qsizetype FirstReadBytes = 64 * 1024;

// The size the kernel already knows of an open file, or -1. Asked without a
// round trip to a network share (AT_STATX_DONT_SYNC): the open has just
// brought it along, and a read brings it up to date.
qint64 knownSize(int fd) {
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_SIZE, &info) != 0 ||
        !(info.stx_mask & STATX_SIZE))
        return -1;
    return qint64(info.stx_size);
}

// Reads the file to its end or one byte past the limit (that byte shows a
// file too big). The buffer is sized once by the size the file is known to
// have, one byte more: a fresh block of the largest size for every file, and
// a copy into a smaller one, cost far more than reading a megabyte of junk
// (the pages of a fresh block are faulted in one by one). Only a read that
// gives nothing ends the reading. A read may give fewer bytes than asked for
// long before the end (a FUSE or network share that answers 4 KiB at a time,
// a signal), and the size known may be older than the file: a share's client
// keeps a file's size for a while, and a passport another workstation saved
// meanwhile, longer by more than one reply, would be cut at the size kept.
// That last read is one request more on a share whose client goes to the
// share for every read (FUSE does, to check the size).
bool readToEnd(int fd, QByteArray *bytes) {
    const auto readOnce = [fd](char *into, size_t size, off_t) { return ::read(fd, into, size); };
    return FileDescriptor::readToEnd(readOnce, bytes, MaxIniFileBytes, knownSize(fd),
                                     FirstReadBytes);
}

} // namespace

IniReading::Result IniReading::read(const QString &name, QByteArray *bytes, TypeCheck check) {
    // The search table reads thousands of these files in a row, over a
    // network share as often as not, where every request is a round trip:
    // one open and, for a passport, one read into a buffer that holds it.
    // O_NONBLOCK keeps a pipe under a passport's name from blocking the open.
    const QByteArray path = nativePath(name);
    const FileDescriptor file(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen()) {
        // A link whose target is gone is not a missing file: writing through
        // it would create a file somewhere else.
        struct stat linkInfo {};
        if (errno == ENOENT &&
            !(::lstat(path.constData(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)))
            return Result::Missing;
        return Result::Unusable;
    }
    if (check == TypeCheck::AskFileSystem) {
        // Only a regular file is read: a device or a pipe is no INI file.
        struct stat info {};
        if (::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode))
            return Result::Unusable;
    }
    if (!readToEnd(file.fd(), bytes) || bytes->size() > MaxIniFileBytes)
        return Result::Unusable;
    // A write in place cut short leaves the old bytes in a record at the end,
    // or its padding: the file stands for the content they give.
    // Whatever it leaves holds no NUL byte, unless the bytes are no text of
    // ours at all; so the search for one is made once.
    if (RollbackJournal::committed(bytes) == RollbackJournal::State::Foreign)
        return Result::Unusable;
    // A passport is kept in a block of its own size, not in the buffer it
    // was read into.
    if (bytes->size() < bytes->capacity() / 2)
        bytes->squeeze();
    // Nothing of a file the reader refuses is taken or rewritten.
    if (!IniDocument::takesNulFree(*bytes))
        return Result::Unusable;
    return Result::Read;
}

} // namespace km5
