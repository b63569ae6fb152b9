#pragma once

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <sys/types.h>

namespace km5 {

// An open file descriptor that is closed when it goes, with the read and
// write loops every file of the program needs: a signal may interrupt a call
// before it did anything (EINTR), and a network or FUSE share may read or
// write fewer bytes than asked long before the end. The loops take the one
// call they repeat, so that a writer's test seam sees every attempt.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // Takes fd over, closing the one held before.
    void reset(int fd = -1);
    // Gives the descriptor up without closing it.
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes now and tells whether the last writes reached the file.
    bool close();

    // call() again while it fails with EINTR.
    template <typename Call> static auto retried(Call call) {
        for (;;) {
            const auto result = call();
            if (result >= 0 || errno != EINTR)
                return result;
        }
    }

    // Reads with read(into, bytes, offset) until the end of the file or one
    // byte past limit (that byte shows a file too big), into *bytes from its
    // start. The buffer is sized once by expectedSize, the size the file is
    // known to have (-1 when not known: firstBytes), one byte more, and grows
    // only where the file has grown since. Only a read that gives nothing
    // ends the reading. False on a failed read, *bytes then holding what
    // was read before it.
    template <typename Read>
    static bool readToEnd(Read read, QByteArray *bytes, qsizetype limit, qint64 expectedSize,
                          qsizetype firstBytes) {
        qsizetype got = 0;
        bytes->resize(expectedSize >= 0 ? qsizetype(std::min<qint64>(expectedSize, limit)) + 1
                                        : firstBytes);
        for (;;) {
            if (got == bytes->size()) {
                if (got > limit)
                    break;
                bytes->resize(std::min<qsizetype>(2 * got, limit + 1));
            }
            const ssize_t n = retried(
                [&] { return read(bytes->data() + got, size_t(bytes->size() - got), off_t(got)); });
            if (n < 0) {
                bytes->resize(got);
                return false;
            }
            if (n == 0)
                break;
            got += n;
        }
        bytes->resize(got);
        return true;
    }

    // Writes every byte with write(from, bytes, offset), however many calls
    // that takes; false where a call fails or writes nothing.
    template <typename Write>
    static bool writeFully(Write write, const char *data, qsizetype size, off_t offset) {
        qsizetype done = 0;
        while (done < size) {
            const ssize_t n = retried(
                [&] { return write(data + done, size_t(size - done), off_t(offset + done)); });
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

private:
    int m_fd;
};

} // namespace km5
