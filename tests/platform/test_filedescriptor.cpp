#include "platform/FileDescriptor.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace km5;

namespace {

// A file of `size` bytes that answers at most `reply` bytes a call, and
// fails every `interruptEvery`-th call with EINTR before doing anything (a
// FUSE or network share under signals).
struct SlowFile {
    QByteArray content;
    qsizetype reply = 1;
    int interruptEvery = 0;
    int calls = 0;

    bool interrupted() {
        ++calls;
        if (interruptEvery > 0 && calls % interruptEvery == 0) {
            errno = EINTR;
            return true;
        }
        return false;
    }
    ssize_t read(char *into, size_t bytes, off_t at) {
        if (interrupted())
            return -1;
        const qsizetype n =
            std::min({qsizetype(bytes), reply, std::max<qsizetype>(0, content.size() - at)});
        std::memcpy(into, content.constData() + at, size_t(n));
        return ssize_t(n);
    }
    ssize_t write(const char *from, size_t bytes, off_t at) {
        if (interrupted())
            return -1;
        const qsizetype n = std::min(qsizetype(bytes), reply);
        if (content.size() < at + n)
            content.resize(at + n);
        std::memcpy(content.data() + at, from, size_t(n));
        return ssize_t(n);
    }
};

QByteArray pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

} // namespace

class TestFileDescriptor : public QObject {
    Q_OBJECT

private slots:
    // Every byte is read however the file answers, whatever size it was
    // thought to have, and a file past the limit shows as one byte more.
    void readsToTheEnd_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("reply");
        QTest::addColumn<int>("interruptEvery");
        QTest::addColumn<int>("expectedSize"); // -1: not known
        QTest::addColumn<int>("limit");
        QTest::newRow("one read") << 900 << 100000 << 0 << 900 << 1000;
        QTest::newRow("3 bytes a call, signals") << 900 << 3 << 4 << 900 << 1000;
        QTest::newRow("grown since its size was known") << 900 << 64 << 0 << 10 << 1000;
        QTest::newRow("size not known") << 900 << 100 << 3 << -1 << 1000;
        QTest::newRow("empty") << 0 << 8 << 2 << 0 << 1000;
        QTest::newRow("exactly the limit") << 1000 << 7 << 0 << -1 << 1000;
        QTest::newRow("past the limit") << 5000 << 512 << 5 << 5000 << 1000;
    }
    void readsToTheEnd() {
        QFETCH(int, size);
        QFETCH(int, reply);
        QFETCH(int, interruptEvery);
        QFETCH(int, expectedSize);
        QFETCH(int, limit);
        SlowFile file{pattern(size), reply, interruptEvery};
        QByteArray bytes("left over");
        QVERIFY(FileDescriptor::readToEnd(
            [&file](char *into, size_t n, off_t at) { return file.read(into, n, at); }, &bytes,
            limit, expectedSize, 16));
        QCOMPARE(bytes, file.content.left(limit + 1));
    }

    // A failed read fails the reading, leaving what came before it.
    void failedReadFails() {
        int calls = 0;
        QByteArray bytes;
        QVERIFY(!FileDescriptor::readToEnd(
            [&calls](char *into, size_t, off_t) {
                if (++calls > 2) {
                    errno = EIO;
                    return ssize_t(-1);
                }
                std::memcpy(into, "abcd", 4);
                return ssize_t(4);
            },
            &bytes, 1000, -1, 64));
        QCOMPARE(bytes, QByteArray("abcdabcd"));
    }

    void writesEveryByte_data() {
        QTest::addColumn<int>("reply");
        QTest::addColumn<int>("interruptEvery");
        QTest::newRow("one call") << 100000 << 0;
        QTest::newRow("5 bytes a call, signals") << 5 << 3;
    }
    void writesEveryByte() {
        QFETCH(int, reply);
        QFETCH(int, interruptEvery);
        SlowFile file{QByteArray("head:"), reply, interruptEvery};
        const QByteArray data = pattern(3000);
        QVERIFY(FileDescriptor::writeFully(
            [&file](const char *from, size_t n, off_t at) { return file.write(from, n, at); },
            data.constData(), data.size(), 5));
        QCOMPARE(file.content, QByteArray("head:") + data);
    }

    // A call that writes nothing (a full share that says so by a count of
    // 0) or fails ends the write as failed rather than looping.
    void stalledWriteFails_data() {
        QTest::addColumn<int>("result");
        QTest::newRow("nothing written") << 0;
        QTest::newRow("failure") << -1;
    }
    void stalledWriteFails() {
        QFETCH(int, result);
        int calls = 0;
        QVERIFY(!FileDescriptor::writeFully(
            [&calls, result](const char *, size_t, off_t) {
                ++calls;
                errno = ENOSPC;
                return ssize_t(result);
            },
            "abc", 3, 0));
        QCOMPARE(calls, 1);
    }

    // The descriptor is closed when its owner goes, and is left open when
    // given up.
    void ownsTheDescriptor() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("f")));
        int fd = -1;
        {
            const FileDescriptor file(::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
            QVERIFY(file.isOpen());
            fd = file.fd();
        }
        QCOMPARE(::fcntl(fd, F_GETFD), -1);
        QCOMPARE(errno, EBADF);
        FileDescriptor kept(::open(path.constData(), O_RDONLY | O_CLOEXEC));
        fd = kept.release();
        QVERIFY(!kept.isOpen());
        QVERIFY(::fcntl(fd, F_GETFD) != -1);
        FileDescriptor again(fd);
        QVERIFY(again.close());
        QCOMPARE(::fcntl(fd, F_GETFD), -1);
    }
};

QTEST_GUILESS_MAIN(TestFileDescriptor)
#include "test_filedescriptor.moc"
