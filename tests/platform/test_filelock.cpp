#include "platform/FileLock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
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

    // The lock file lies beside the file, takes the file's permission bits
    // so every user who may change the file may lock it, and stays.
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
        QCOMPARE(lockFile.permissions(), QFileInfo(m_file).permissions());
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
