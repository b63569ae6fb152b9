#include "platform/FileLock.h"
#include "tests/support/OtherUser.h"
#include "tests/support/WriteSteps.h"

#include <cerrno>
#include <fcntl.h>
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

namespace {

const QByteArray Content = "[Header]\r\nNumber=1\r\n";

ino_t inodeOf(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

ino_t inodeOf(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? info.st_ino : 0;
}

// Stand-ins for a file system whose locks fail in a given way.
int noOpenDescriptionLocks(int fd, int command, struct flock *region) {
    if (command == F_OFD_SETLK) {
        errno = EINVAL;
        return -1;
    }
    return ::fcntl(fd, command, region);
}

// Another program puts a new file under the name just before the lock is
// taken on the old one.
QString replacedName;
int replacedBeforeLocking(int fd, int command, struct flock *region) {
    if (!replacedName.isEmpty()) {
        const QString fresh = replacedName + ".new";
        QFile file(fresh);
        if (file.open(QIODevice::WriteOnly))
            file.write(Content);
        file.close();
        ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(replacedName).constData());
        replacedName.clear();
    }
    return ::fcntl(fd, command, region);
}

} // namespace

class TestFileLock : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_file = m_dir->filePath("km5.ini");
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Content);
    }
    void cleanup() {
        FileLock::setLockCall(nullptr);
        ::chmod(QFile::encodeName(m_dir->path()).constData(), 0700);
        m_dir.reset();
    }

    // The file itself is locked and nothing else is made: its bytes, its
    // inode and the folder stay as they were.
    void locksTheFileItself() {
        const ino_t inode = inodeOf(m_file);
        {
            FileLock lock(m_file);
            QVERIFY(lock.lock(0));
            QVERIFY(lock.isLocked());
            QCOMPARE(lock.fileName(), m_file);
            QCOMPARE(inodeOf(lock.fd()), inode);
        }
        QCOMPARE(
            QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"km5.ini"});
        QCOMPARE(inodeOf(m_file), inode);
        QCOMPARE(QFile(m_file).size(), qint64(Content.size()));
    }

    // A missing file is made empty, with the user's umask like any file of
    // hers, and locked.
    void missingFileIsMade() {
        const QString name = m_dir->filePath("new.ini");
        const mode_t mask = ::umask(022);
        FileLock lock(name);
        const bool locked = lock.lock(0);
        ::umask(mask);
        QVERIFY(locked);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(name).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0644));
        QCOMPARE(info.st_size, off_t(0));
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
        QCOMPARE(second.failure(), FileLock::Failure::Busy);
        QVERIFY2(clock.elapsed() >= 150, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!second.isLocked());
        first.unlock();
        QVERIFY(second.lock(0));
        QVERIFY(!first.lock(0));
    }

    // Workstations that reach one shared file through links of their own
    // lock that file.
    void linkLocksItsTarget() {
        QVERIFY(QDir(m_dir->path()).mkdir("program"));
        const QString link = m_dir->filePath("program/km5.ini");
        QVERIFY(QFile::link(m_file, link));
        FileLock throughLink(link);
        QVERIFY(throughLink.lock(0));
        QCOMPARE(throughLink.fileName(), m_file);
        FileLock direct(m_file);
        QVERIFY(!direct.lock(50));
        QVERIFY(QFileInfo(link).isSymLink());
    }

    // What once broke a lock beside the file changes nothing now: a folder
    // or a link under the old lock file's name, a folder nobody may write.
    void strayNamesAndFolderDoNotMatter_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("folder named km5.ini.lock") << "folder";
        QTest::newRow("link named km5.ini.lock") << "link";
        QTest::newRow("read-only folder") << "read-only";
    }
    void strayNamesAndFolderDoNotMatter() {
        QFETCH(QString, state);
        const QString lockName = m_file + ".lock";
        if (state == "folder")
            QVERIFY(QDir().mkdir(lockName));
        else if (state == "link")
            QVERIFY(QFile::link(m_dir->filePath("elsewhere"), lockName));
        else
            QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0555), 0);
        FileLock first(m_file);
        QVERIFY(first.lock(0));
        FileLock second(m_file);
        QVERIFY(!second.lock(50));
        QCOMPARE(second.failure(), FileLock::Failure::Busy);
        QVERIFY(!QFileInfo::exists(m_dir->filePath("elsewhere")));
    }

    // A name replaced by a new file while the lock was being taken: the new
    // file is the one the others open, so it is the one locked.
    void replacedFileIsLockedAfresh() {
        const ino_t before = inodeOf(m_file);
        replacedName = m_file;
        FileLock::setLockCall(replacedBeforeLocking);
        FileLock lock(m_file);
        QVERIFY(lock.lock(0));
        QVERIFY(inodeOf(m_file) != before);
        QCOMPARE(inodeOf(lock.fd()), inodeOf(m_file));
        FileLock::setLockCall(nullptr);
        FileLock other(m_file);
        QVERIFY(!other.lock(20));
    }

    // A share whose locks fail says so at once, not as a busy file; one
    // without locks of open file descriptions uses the classic ones.
    void fileSystemLocks() {
        FileLock::setLockCall(test::noLocks);
        FileLock refused(m_file);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!refused.lock(5000));
        QVERIFY(clock.elapsed() < 4000);
        QCOMPARE(refused.failure(), FileLock::Failure::NoLocks);
        FileLock::setLockCall(noOpenDescriptionLocks);
        FileLock classic(m_file);
        QVERIFY(classic.lock(0));
        FileLock::setLockCall(nullptr);
        struct flock region {};
        region.l_type = F_WRLCK;
        region.l_whence = SEEK_SET;
        const int fd = ::open(QFile::encodeName(m_file).constData(), O_RDWR);
        QCOMPARE(::fcntl(fd, F_OFD_GETLK, &region), 0);
        ::close(fd);
        QCOMPARE(region.l_type, short(F_WRLCK));
    }

    // Nothing is locked where the file cannot be written: a read-only file
    // (for root too), a missing folder, a folder under the file's name.
    void unwritable_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("read-only file") << "km5.ini";
        QTest::newRow("missing folder") << "no such folder/km5.ini";
        QTest::newRow("folder") << "sub";
    }
    void unwritable() {
        QFETCH(QString, name);
        QCOMPARE(::chmod(QFile::encodeName(m_file).constData(), 0444), 0);
        QVERIFY(QDir(m_dir->path()).mkdir("sub"));
        FileLock lock(m_dir->filePath(name));
        QVERIFY(!lock.lock(0));
        QCOMPARE(lock.failure(), FileLock::Failure::Unwritable);
        QVERIFY(!QFile::exists(m_dir->filePath("no such folder")));
    }

    // A user whom an ACL entry lets write the file is excluded by another
    // user's lock on it; a user who may only read it is refused at once.
    void otherUsers() {
        if (::geteuid() != 0)
            QSKIP("needs root to act as other users");
        const QByteArray file = QFile::encodeName(m_file);
        QCOMPARE(::chown(file.constData(), 1002, 1002), 0);
        QCOMPARE(::chmod(file.constData(), 0644), 0);
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0777), 0);
        if (QProcess::execute("setfacl", {"-m", "u:1001:rw", m_file}) != 0)
            QSKIP("no ACLs on this file system");
        FileLock holder(m_file);
        QVERIFY(holder.lock(0));
        const QString name = m_file;
        QCOMPARE(test::runAsUser(1001, 1001, {},
                                 [name] {
                                     FileLock lock(name);
                                     return !lock.lock(50) &&
                                            lock.failure() == FileLock::Failure::Busy;
                                 }),
                 0);
        QCOMPARE(test::runAsUser(1003, 1003, {},
                                 [name] {
                                     FileLock lock(name);
                                     return !lock.lock(50) &&
                                            lock.failure() == FileLock::Failure::Unwritable;
                                 }),
                 0);
    }

    // A copy of the previous version locks the whole of km5.ini.lock for
    // writing. While that file stands, a holder of this lock keeps such a copy
    // out and waits for it, yet two holders of this lock do not wait for each
    // other there: one may read the old lock file while the other holds it.
    void previousVersionsLockFile() {
        const QString lockName = m_file + ".lock";
        QFile lockFile(lockName);
        QVERIFY(lockFile.open(QIODevice::WriteOnly));
        lockFile.close();
        const int oldFd = ::open(QFile::encodeName(lockName).constData(), O_RDWR);
        QVERIFY(oldFd >= 0);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        QCOMPARE(::fcntl(oldFd, F_OFD_SETLK, &whole), 0);
        {
            FileLock lock(m_file);
            QVERIFY(!lock.lock(100));
            QCOMPARE(lock.failure(), FileLock::Failure::Busy);
        }
        whole.l_type = F_UNLCK;
        QCOMPARE(::fcntl(oldFd, F_OFD_SETLK, &whole), 0);
        {
            FileLock lock(m_file);
            QVERIFY(lock.lock(0));
            whole.l_type = F_WRLCK;
            QCOMPARE(::fcntl(oldFd, F_OFD_SETLK, &whole), -1);
            FileLock second(m_file);
            QVERIFY(!second.lock(50));
            QCOMPARE(second.failure(), FileLock::Failure::Busy);
            QCOMPARE(lock.oldLockFileName(), lockName);
        }
        QCOMPARE(::fcntl(oldFd, F_OFD_SETLK, &whole), 0);
        ::close(oldFd);
        // A lock file made by a copy of the previous version while this one
        // waited is locked as well before the lock is given.
        QFile::remove(lockName);
        FileLock::setLockCall([](int fd, int command, struct flock *region) {
            const QString name = replacedName;
            if (!name.isEmpty()) {
                replacedName.clear();
                QFile made(name);
                if (made.open(QIODevice::WriteOnly))
                    made.close();
            }
            return ::fcntl(fd, command, region);
        });
        replacedName = lockName;
        FileLock lock(m_file);
        QVERIFY(lock.lock(0));
        FileLock::setLockCall(nullptr);
        QVERIFY(QFileInfo(lockName).isFile());
        const int lateFd = ::open(QFile::encodeName(lockName).constData(), O_RDWR);
        QCOMPARE(::fcntl(lateFd, F_OFD_SETLK, &whole), -1);
        ::close(lateFd);
    }

    // The old lock file needs only to be readable; one this user may not
    // read would leave copies of the previous version free, so nothing is
    // locked and the failure names it.
    void previousVersionsLockFileRights() {
        if (::geteuid() != 0)
            QSKIP("needs root to act as another user");
        const QByteArray file = QFile::encodeName(m_file);
        const QByteArray lockName = file + ".lock";
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
        QCOMPARE(::chown(file.constData(), 1001, 1001), 0);
        QFile made(QString::fromLocal8Bit(lockName));
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.close();
        const QString name = m_file;
        for (const mode_t mode : {mode_t(0444), mode_t(0200)}) {
            QCOMPARE(::chmod(lockName.constData(), mode), 0);
            const bool readable = mode == 0444;
            QCOMPARE(test::runAsUser(1001, 1001, {},
                                     [name, readable] {
                                         FileLock lock(name);
                                         if (readable)
                                             return lock.lock(0);
                                         return !lock.lock(0) &&
                                                lock.failure() == FileLock::Failure::OldLockRefused;
                                     }),
                     0);
        }
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
};

QTEST_GUILESS_MAIN(TestFileLock)
#include "test_filelock.moc"
