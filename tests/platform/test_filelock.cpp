#include "platform/FileLock.h"
#include "tests/support/OtherUser.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace km5;

class TestFileLock : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_file = m_dir->filePath("km5.ini");
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Header]\r\nNumber=1\r\n");
    }
    void cleanup() { m_dir.reset(); }

    // The lock file lies beside the file, is writable for all so every user
    // who may change the file may lock it, and stays.
    void lockFileBesideTheFile() {
        QVERIFY(QFile::setPermissions(m_file, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::WriteGroup));
        // Root (as the CI runs) makes the lock file for the file's own owner
        // and group, who could not use it otherwise.
        const bool root = ::geteuid() == 0;
        if (root)
            QCOMPARE(::chown(QFile::encodeName(m_file).constData(), 65534, 65534), 0);
        {
            FileLock lock(m_file);
            QVERIFY(lock.lock(0));
            QVERIFY(lock.isLocked());
            QCOMPARE(lock.lockedFileName(), m_file + ".lock");
        }
        const QFileInfo lockFile(m_file + ".lock");
        QVERIFY(lockFile.isFile());
        const auto readWrite = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                               QFile::WriteUser | QFile::ReadGroup | QFile::WriteGroup |
                               QFile::ReadOther | QFile::WriteOther;
        QCOMPARE(lockFile.permissions(), readWrite);
        QCOMPARE(lockFile.size(), 0);
        QCOMPARE(lockFile.ownerId(), QFileInfo(m_file).ownerId());
        QCOMPARE(lockFile.groupId(), QFileInfo(m_file).groupId());
    }

    // Two holders in one process exclude each other as two processes do:
    // the second waits its time out, and gets the lock once it is free.
    void secondHolderWaits() {
        FileLock first(m_file);
        FileLock second(m_file);
        QVERIFY(first.lock(0));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!second.lock(150));
        QVERIFY2(clock.elapsed() >= 150, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!second.isLocked());
        first.unlock();
        QVERIFY(second.lock(0));
        QVERIFY(!first.lock(0));
    }

    // Workstations that reach one shared file through links of their own
    // lock the same lock file, beside the file the links name.
    void linkLocksBesideItsTarget() {
        QVERIFY(QDir(m_dir->path()).mkdir("program"));
        const QString link = m_dir->filePath("program/km5.ini");
        QVERIFY(QFile::link(m_file, link));
        FileLock throughLink(link);
        QVERIFY(throughLink.lock(0));
        QCOMPARE(throughLink.lockedFileName(), m_file + ".lock");
        FileLock direct(m_file);
        QVERIFY(!direct.lock(50));
        QVERIFY(!QFile::exists(link + ".lock"));
    }

    // Where no lock file can be made the file itself is locked, and that
    // lock excludes as well.
    void noLockFileLocksTheFileItself() {
        QVERIFY(QDir(m_dir->path()).mkdir("km5.ini.lock")); // the name is taken
        FileLock first(m_file);
        QVERIFY(first.lock(0));
        QCOMPARE(first.lockedFileName(), m_file);
        FileLock second(m_file);
        QVERIFY(!second.lock(50));
        first.unlock();
        QVERIFY(second.lock(0));
        QCOMPARE(QFile(m_file).size(), qint64(20)); // the file's bytes are untouched
    }

    // A user whom an ACL entry lets write the file locks the very lock file
    // that the file's owner made, and is excluded by its holder.
    void writerByAclLocksTheOwnersLockFile() {
        if (::geteuid() != 0)
            QSKIP("needs root to act as two users");
        const QByteArray file = QFile::encodeName(m_file);
        QCOMPARE(::chown(file.constData(), 1002, 1002), 0);
        QCOMPARE(::chmod(file.constData(), 0600), 0);
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0777), 0);
        if (QProcess::execute("setfacl", {"-m", "u:1001:rw", m_file}) != 0)
            QSKIP("no ACLs on this file system");
        const QString name = m_file;
        QCOMPARE(test::runAsUser(1002, 1002, {}, [name] { return FileLock(name).lock(0); }), 0);
        QVERIFY(QFileInfo::exists(m_file + ".lock"));
        FileLock holder(m_file);
        QVERIFY(holder.lock(0));
        QCOMPARE(holder.lockedFileName(), m_file + ".lock");
        QCOMPARE(test::runAsUser(1001, 1001, {},
                                 [name] {
                                     FileLock lock(name);
                                     return !lock.lock(50) && lock.refusedLockFile().isEmpty();
                                 }),
                 0);
    }

    // A lock file that refuses a user who may write the file is not worked
    // around by locking the file itself, which would exclude no one.
    void refusedLockFileIsNoFallback() {
        if (::geteuid() != 0)
            QSKIP("needs root to act as another user");
        const QByteArray file = QFile::encodeName(m_file);
        QCOMPARE(::chmod(file.constData(), 0666), 0);
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0777), 0);
        QFile lockFile(m_file + ".lock");
        QVERIFY(lockFile.open(QIODevice::WriteOnly));
        lockFile.close();
        QCOMPARE(::chmod(QFile::encodeName(lockFile.fileName()).constData(), 0600), 0);
        const QString name = m_file;
        const QString expected = lockFile.fileName();
        QCOMPARE(test::runAsUser(1001, 1001, {},
                                 [name, expected] {
                                     FileLock lock(name);
                                     return !lock.lock(0) && !lock.isLocked() &&
                                            lock.refusedLockFile() == expected;
                                 }),
                 0);
    }

    // Nothing to lock where nothing can be written either: the write that
    // follows reports the failure.
    void nothingToLock() {
        FileLock lock(m_dir->filePath("no such folder/km5.ini"));
        QVERIFY(lock.lock(0));
        QVERIFY(!lock.isLocked());
        QVERIFY(!QFile::exists(m_dir->filePath("no such folder")));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
};

QTEST_GUILESS_MAIN(TestFileLock)
#include "test_filelock.moc"
