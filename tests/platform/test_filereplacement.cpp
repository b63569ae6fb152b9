#include "platform/FileReplacement.h"
#include "platform/IniFile.h"
#include "platform/RollbackJournal.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/OtherUser.h"
#include "tests/support/PlatformErrors.h"
#include "tests/support/WriteSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace km5;
using namespace km5::test;

namespace {

// Users and groups of other workstations: plain numbers are enough, the
// file system needs no names for them.
constexpr uid_t Owner = 1002;     // who made the file
constexpr uid_t Colleague = 1001; // another user of the laboratory
constexpr gid_t Lab = 2000;       // their common group
constexpr gid_t Other = 3000;     // a group the colleague is not in
constexpr uid_t Nobody = 65534;

const QByteArray Original = "[Setting]\r\nFilePath=/x/\r\n[Header]\r\nNumber=4\r\n";
const QByteArray Updated = "[Setting]\r\nFilePath=/x/\r\n[Header]\r\nNumber=5\r\n";

using km5::test::readBytes;

using km5::test::writeBytes;

struct stat statOf(const QString &path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
}

bool setOwner(const QString &path, uid_t uid, gid_t gid, mode_t mode) {
    const QByteArray p = QFile::encodeName(path);
    return ::chown(p.constData(), uid, gid) == 0 && ::chmod(p.constData(), mode) == 0;
}

// The one change every test makes: Header/Number from 4 to 5.
QString update(const QString &path) {
    return errorOf([&] { IniFile(path).WriteString("Header", "Number", "5"); });
}

QString getfacl(const QString &path) {
    QProcess p;
    p.start("getfacl", {"--omit-header", "--numeric", path});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// False with the reason when setfacl is missing or the file system has no ACLs.
bool setfacl(const QStringList &arguments, QString *reason) {
    if (QStandardPaths::findExecutable("setfacl").isEmpty()) {
        *reason = "setfacl is not installed (Debian package acl)";
        return false;
    }
    QProcess p;
    p.start("setfacl", arguments);
    p.waitForFinished();
    *reason = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray userAttribute(const QString &path) {
    char value[64];
    const ssize_t n =
        ::getxattr(QFile::encodeName(path).constData(), "user.km5.origin", value, sizeof value);
    return n < 0 ? QByteArray() : QByteArray(value, n);
}

// Where the temporary folders go: the system's, unless its file system keeps
// no user attributes (tmpfs before Linux 6.6); then the build folder.
QString temporaryBase() {
    QTemporaryDir probe;
    const QByteArray path = QFile::encodeName(probe.filePath("probe"));
    if (!writeBytes(probe.filePath("probe"), "x") ||
        ::setxattr(path.constData(), "user.km5.probe", "1", 1, 0) == 0)
        return QDir::tempPath();
    return QStringLiteral(QT_TESTCASE_BUILDDIR);
}

// A passport whose new content is shorter than the old, and the reverse: a
// write in place that is cut between its steps would show the old tail.
const QByteArray Longer = "[Header]\r\nNumber=4\r\n[Sign]\r\nPoveritel=Old\r\nData=1.1.2000\r\n";
const QByteArray Shorter = "[Header]\r\nNumber=5\r\n";

// The bytes as a reader takes them: the old bytes while the record of a
// write cut short stands, and no padding; line ends mean nothing at the end
// of the text.
QByteArray asRead(QByteArray bytes) {
    if (RollbackJournal::committed(&bytes) == RollbackJournal::State::Foreign)
        return "<foreign> " + bytes;
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    return bytes;
}

enum class Ending { Killed, Written, Failed, Broken };

// Writes content to path in a child process, as user (0: as this process),
// that is killed before its step-th system call, or where fail is set sees
// that call fail.
// A share with neither a rename that refuses to replace nor hard links.
int noLinks(const char *call) {
    if (std::strcmp(call, "renameat2") == 0)
        return EINVAL;
    return std::strcmp(call, "link") == 0 ? EPERM : 0;
}

Ending writeInChild(const QString &path, const QByteArray &content, int step, bool fail, uid_t user,
                    bool withoutLinks = false) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return Ending::Broken;
    if (pid == 0) {
        if (user != 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
                          ::setresuid(user, user, user) != 0))
            ::_exit(2);
        stopWritesAt(step, fail);
        if (withoutLinks)
            FileReplacement::setCallRefusal(noLinks);
        ::_exit(FileReplacement::write(path, content) ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return Ending::Broken;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return Ending::Killed;
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return Ending::Broken;
    return WEXITSTATUS(status) == 0 ? Ending::Written : Ending::Failed;
}

QStringList hiddenFiles(const QString &folder) {
    return QDir(folder).entryList({".*"}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestFileReplacement : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_base = temporaryBase(); }
    void init() {
        m_dir = std::make_unique<QTemporaryDir>(m_base + "/km5-replacement-XXXXXX");
        QVERIFY(m_dir->isValid());
        m_folder = m_dir->filePath("shared");
        QVERIFY(QDir().mkdir(m_folder));
        // Other users reach the shared folder through the temporary one.
        QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0711) == 0);
        QVERIFY(::chmod(QFile::encodeName(m_folder).constData(), 0777) == 0);
        m_file = m_folder + "/km5.ini";
        QVERIFY(writeBytes(m_file, Original));
    }
    void cleanup() {
        ::chmod(QFile::encodeName(m_folder).constData(), 0777);
        m_dir.reset();
    }

    // Whoever saves, the file keeps its owner, group and mode: the other
    // users of the group go on writing it.
    void ownerAndGroupKept_data() {
        QTest::addColumn<uint>("fileUid");
        QTest::addColumn<uint>("fileGid");
        QTest::addColumn<uint>("mode");
        QTest::addColumn<uint>("saver"); // 0: this process, root
        QTest::addColumn<bool>("setgidFolder");
        QTest::newRow("root saves a passport of nobody")
            << uint(Nobody) << uint(Nobody) << 0640u << 0u << false;
        QTest::newRow("colleague saves the owner's group file")
            << uint(Owner) << uint(Lab) << 0664u << uint(Colleague) << false;
        QTest::newRow("same in a setgid folder")
            << uint(Owner) << uint(Lab) << 0664u << uint(Colleague) << true;
        QTest::newRow("colleague saves own file in a setgid folder")
            << uint(Colleague) << uint(Lab) << 0664u << uint(Colleague) << true;
        QTest::newRow("file of a group the colleague is not in")
            << uint(Owner) << uint(Other) << 0666u << uint(Colleague) << false;
    }
    void ownerAndGroupKept() {
        QFETCH(uint, fileUid);
        QFETCH(uint, fileGid);
        QFETCH(uint, mode);
        QFETCH(uint, saver);
        QFETCH(bool, setgidFolder);
        if (!runningAsRoot())
            QSKIP("only root can give files to other users");
        if (setgidFolder)
            QVERIFY(setOwner(m_folder, 0, Lab, 02777));
        QVERIFY(setOwner(m_file, fileUid, fileGid, mode));
        if (saver == 0)
            QCOMPARE(update(m_file), QString());
        else
            QCOMPARE(runAsUser(saver, saver, {Lab}, [&] { return update(m_file).isEmpty(); }), 0);

        QCOMPARE(readBytes(m_file), Updated);
        const struct stat after = statOf(m_file);
        QCOMPARE(uint(after.st_uid), fileUid);
        QCOMPARE(uint(after.st_gid), fileGid);
        QCOMPARE(uint(after.st_mode & 07777), mode);
        QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), QStringList{"km5.ini"});
        // The file's owner still writes it after the colleague's save.
        if (fileUid == Owner)
            QCOMPARE(runAsUser(Owner, Owner, {fileGid},
                               [&] {
                                   return errorOf([&] {
                                              IniFile(m_file).WriteString("Header", "Number", "6");
                                          })
                                       .isEmpty();
                               }),
                     0);
    }

    // An ACL that lets a colleague write, and the file's user attributes,
    // survive a save by the owner (who replaces the file) and by that
    // colleague (who may not give a new file its owner, so writes in place).
    // A default ACL of the folder is not laid onto a file that had none.
    void aclAndAttributesKept_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("owner saves") << "owner" << true;
        QTest::newRow("colleague of the ACL saves") << "colleague" << false;
        QTest::newRow("folder default ACL, file without") << "default" << true;
    }
    void aclAndAttributesKept() {
        QFETCH(QString, kind);
        QFETCH(bool, replaced);
        if (!runningAsRoot() && kind == "colleague")
            QSKIP("only root can act as another user");
        const QByteArray path = QFile::encodeName(m_file);
        if (::setxattr(path.constData(), "user.km5.origin", "lab-1", 5, 0) != 0)
            QSKIP("the file system of the temporary folder keeps no user attributes");
        QString reason;
        const bool ok = kind == "default" ? setfacl({"-d", "-m", "u:1001:rwx", m_folder}, &reason)
                                          : setfacl({"-m", "u:1001:rw", m_file}, &reason);
        if (!ok)
            QSKIP(qPrintable("no ACLs here: " + reason));
        if (kind == "colleague")
            QVERIFY(setOwner(m_file, Owner, Owner, 0660));
        const QString aclBefore = getfacl(m_file);
        const ino_t inodeBefore = statOf(m_file).st_ino;

        if (kind == "colleague")
            QCOMPARE(runAsUser(Colleague, Colleague, {}, [&] { return update(m_file).isEmpty(); }),
                     0);
        else
            QCOMPARE(update(m_file), QString());

        QCOMPARE(readBytes(m_file), Updated);
        QCOMPARE(statOf(m_file).st_ino != inodeBefore, replaced);
        QCOMPARE(getfacl(m_file), aclBefore);
        QCOMPARE(userAttribute(m_file), QByteArray("lab-1"));
    }

    // Another name of the same file sees the new content.
    void hardLinkSeesNewContent() {
        const QString second = m_folder + "/copy.ini";
        QVERIFY(::link(QFile::encodeName(m_file).constData(),
                       QFile::encodeName(second).constData()) == 0);
        QCOMPARE(update(m_file), QString());
        QCOMPARE(readBytes(second), Updated);
        QCOMPARE(readBytes(m_file), Updated);
        QCOMPARE(statOf(m_file).st_nlink, nlink_t(2));
    }

    // The settings file of an installed program: writable, in a folder the
    // user may not write (nor root, going by its permission bits).
    void writableFileInReadOnlyFolder() {
        QVERIFY(::chmod(QFile::encodeName(m_folder).constData(), 0555) == 0);
        QCOMPARE(update(m_file), QString());
        QCOMPARE(readBytes(m_file), Updated);
        QCOMPARE(QDir(m_folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"km5.ini"});
        // A new file cannot be made there.
        QCOMPARE(update(m_folder + "/new.ini"), "Unable to write to " + m_folder + "/new.ini");
        QVERIFY(!QFileInfo::exists(m_folder + "/new.ini"));
    }

    // A write in place that fails puts the old bytes back.
    void failedWriteInPlaceRestores_data() {
        QTest::addColumn<bool>("hardLink");
        QTest::newRow("read-only folder") << false;
        QTest::newRow("hard link") << true;
    }
    void failedWriteInPlaceRestores() {
        QFETCH(bool, hardLink);
        const QString second = m_folder + "/copy.ini";
        if (hardLink)
            QVERIFY(::link(QFile::encodeName(m_file).constData(),
                           QFile::encodeName(second).constData()) == 0);
        else
            QVERIFY(::chmod(QFile::encodeName(m_folder).constData(), 0555) == 0);
        // The new content differs from the old from its second line on, so
        // the part written before the limit shows unless the old bytes return.
        const QString big(255, u'ж');
        QString error;
        {
            FileSizeLimit limit(200);
            QVERIFY(limit.ok());
            error = errorOf([&] { IniFile(m_file).WriteString("Setting", "Big", big); });
        }
        QCOMPARE(error, "Unable to write to " + m_file);
        QCOMPARE(readBytes(m_file), Original);
        if (hardLink)
            QCOMPARE(readBytes(second), Original);
        QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden).size(), hardLink ? 2 : 1);
    }

    // The longest name a folder takes (255 bytes) still has room for the
    // new file written beside it.
    void longestNameReplaced() {
        const QString name = QString(85, QChar(0x4E2D)); // three bytes each
        QCOMPARE(QFile::encodeName(name).size(), 255);
        const QString path = m_folder + u'/' + name;
        QVERIFY(writeBytes(path, Original));
        QCOMPARE(update(path), QString());
        QCOMPARE(readBytes(path), Updated);
    }

    // Only the file's own permission decides whether it may be written.
    void readOnlyFileInWritableFolderRefused() {
        QVERIFY(::chmod(QFile::encodeName(m_file).constData(), 0444) == 0);
        QCOMPARE(update(m_file), "Unable to write to " + m_file);
        QCOMPARE(readBytes(m_file), Original);
        QVERIFY(!FileReplacement::write(m_file, Updated));
        QCOMPARE(readBytes(m_file), Original);
    }

    // Every way a file is written, stopped before each of its system calls:
    // killed there, the file reads as the old or the new content and nothing
    // else; failed there, it holds the old bytes and no hidden file is left;
    // run to the end, it holds exactly the new bytes.
    void everyStepLeavesOldOrNew_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("grows");
        for (const char *path : {"replace", "read-only folder", "hard link", "other owner",
                                 "new file", "new file, share without links"}) {
            QTest::addRow("%s, shrinks", path) << path << false;
            QTest::addRow("%s, grows", path) << path << true;
        }
    }
    void everyStepLeavesOldOrNew() {
        QFETCH(QString, path);
        QFETCH(bool, grows);
        uid_t writer = 0;
        if (path == "other owner") {
            if (::geteuid() != 0)
                QSKIP("needs root to act as another user");
            writer = Colleague;
        }
        const QByteArray before = grows ? Shorter : Longer;
        const QByteArray after = grows ? Longer : Shorter;
        const QString second = m_folder + "/copy.ini";
        for (const bool fail : {false, true}) {
            int steps = 0;
            for (int step = 1; step < 200; ++step) {
                QFile::remove(second);
                ::chmod(QFile::encodeName(m_folder).constData(), 0777);
                for (const QString &hidden : hiddenFiles(m_folder))
                    QFile::remove(m_folder + '/' + hidden);
                QFile::remove(m_file);
                const bool fresh = path.startsWith("new file");
                if (!fresh) {
                    QVERIFY(writeBytes(m_file, before));
                    if (path == "other owner")
                        QVERIFY(setOwner(m_file, Owner, Owner, 0666));
                }
                if (path == "hard link")
                    QCOMPARE(::link(QFile::encodeName(m_file).constData(),
                                    QFile::encodeName(second).constData()),
                             0);
                if (path == "read-only folder")
                    QCOMPARE(::chmod(QFile::encodeName(m_folder).constData(), 0555), 0);

                const Ending ending =
                    writeInChild(m_file, after, step, fail, writer, path.contains("without links"));
                const QString where =
                    QStringLiteral("%1 before step %2").arg(fail ? "failed" : "killed").arg(step);
                QVERIFY2(ending != Ending::Broken, qPrintable(where));
                const bool exists = QFileInfo::exists(m_file);
                const QByteArray now = readBytes(m_file);
                if (ending == Ending::Written) {
                    QCOMPARE(now, after);
                    steps = step;
                    break;
                }
                // Without links the name is claimed first: the file may be
                // left empty, never with part of the content.
                if (fresh)
                    QVERIFY2(!exists || now == after ||
                                 (path.contains("without links") && asRead(now).isEmpty()),
                             qPrintable(where));
                else
                    QVERIFY2(asRead(now) == asRead(before) || asRead(now) == asRead(after),
                             qPrintable(where + ": " + QString::fromLatin1(now)));
                if (path == "hard link")
                    QCOMPARE(readBytes(second), now);
                if (ending == Ending::Failed) {
                    QVERIFY2(fresh ? !exists : now == before, qPrintable(where));
                    QVERIFY2(hiddenFiles(m_folder).isEmpty(), qPrintable(where));
                }
            }
            QVERIFY2(steps >= 4, qPrintable(QString::number(steps)));
            qInfo("%s before each of its %d steps", fail ? "failed" : "killed", steps - 1);
        }
    }

    // The hidden files of killed writes go at the next write into their
    // folder once they are an hour old: this user's own regular files whose
    // names the program made, and nothing that merely looks like one.
    void staleHiddenFilesRemoved_data() {
        QTest::addColumn<QString>("name"); // "*": the one a killed save left
        QTest::addColumn<QString>("kind"); // file, link, folder, others', fresh
        QTest::addColumn<bool>("removed");
        const QString made = FileReplacement::temporaryName("B7.km5");
        QString broken = made;
        broken[broken.size() - 1] = broken.back() == u'0' ? u'1' : u'0';
        QTest::newRow("left by a killed save") << "*"
                                               << "file" << true;
        QTest::newRow("made for another passport") << made << "file" << true;
        QTest::newRow("left by a killed save, fresh") << "*"
                                                      << "fresh" << false;
        QTest::newRow("another user's") << made << "others'" << false;
        QTest::newRow("a link of that name") << made << "link" << false;
        QTest::newRow("a folder of that name") << made << "folder" << false;
        QTest::newRow("a person's backup") << ".archive.km5-backup"
                                           << "file" << false;
        QTest::newRow("a person's notes") << ".notes.km5-2024ab"
                                          << "file" << false;
        QTest::newRow("an older version's form") << ".A123.km5.km5-0a1b2c"
                                                 << "file" << false;
        QTest::newRow("the form with a wrong check") << broken << "file" << false;
        QTest::newRow("the form in capitals") << made.toUpper() << "file" << false;
        QTest::newRow("another hidden file") << ".notes.txt.old"
                                             << "file" << false;
    }
    void staleHiddenFilesRemoved() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        if (kind == "others'" && ::geteuid() != 0)
            QSKIP("needs root to give a file another owner");
        if (name == "*") {
            QVERIFY(writeInChild(m_file, Updated, 3, false, 0) == Ending::Killed);
            const QStringList left = hiddenFiles(m_folder);
            QCOMPARE(left.size(), 1);
            name = left[0];
        }
        const QString path = m_folder + '/' + name;
        if (kind == "link")
            QVERIFY(QFile::link(m_file, path));
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(path));
        else if (!QFileInfo::exists(path))
            QVERIFY(writeBytes(path, "x"));
        if (kind == "others'")
            QVERIFY(setOwner(path, Owner, Owner, 0644));
        if (kind != "fresh") {
            const timespec old[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old,
                                 AT_SYMLINK_NOFOLLOW),
                     0);
        }
        QCOMPARE(FileReplacement::isTemporaryName(name), name == "*" || removed || kind != "file");
        QCOMPARE(update(m_file), QString());
        QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !removed);
        QCOMPARE(readBytes(m_file), Updated);
    }

    // On a share with neither a rename that refuses to replace (EINVAL) nor
    // hard links (EPERM), a new file claims its name by an exclusive create
    // and is filled in place: created whole, never over a file that took the
    // name first, and a failure leaves no file behind.
    void createOnShareWithoutLinks_data() {
        QTest::addColumn<QString>("before"); // what stands under the name
        QTest::addColumn<int>("expected");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("free name") << "" << int(FileReplacement::Creation::Created) << Updated;
        QTest::newRow("taken by a file")
            << "file" << int(FileReplacement::Creation::NameTaken) << Original;
        QTest::newRow("taken meanwhile")
            << "meanwhile" << int(FileReplacement::Creation::NameTaken) << Original;
        QTest::newRow("full disk")
            << "limit" << int(FileReplacement::Creation::Failed) << QByteArray();
    }
    void createOnShareWithoutLinks() {
        QFETCH(QString, before);
        QFETCH(int, expected);
        QFETCH(QByteArray, content);
        const QString name = m_folder + "/NEW1.km5";
        if (before == "file")
            QVERIFY(writeBytes(name, Original));
        static QString claimedFirst;
        claimedFirst = before == "meanwhile" ? name : QString();
        FileReplacement::setCallRefusal([](const char *call) {
            if (std::strcmp(call, "renameat2") == 0)
                return EINVAL;
            if (std::strcmp(call, "link") != 0)
                return 0;
            // Another workstation creates the name just before the claim.
            if (!claimedFirst.isEmpty())
                writeBytes(claimedFirst, Original);
            return EPERM;
        });
        FileReplacement::Creation created;
        {
            // Room for the file beside the name, none for filling the claimed
            // one with its record of the old (empty) content.
            std::optional<FileSizeLimit> limit;
            if (before == "limit") {
                limit.emplace(Updated.size() + 100);
                QVERIFY(limit->ok());
            }
            created = FileReplacement::create(name, Updated);
        }
        FileReplacement::setCallRefusal(nullptr);
        QCOMPARE(int(created), expected);
        QCOMPARE(QFileInfo::exists(name), !content.isEmpty());
        if (!content.isEmpty())
            QCOMPARE(readBytes(name), content);
        QCOMPARE(hiddenFiles(m_folder), QStringList());
    }

    // Files that other programs read (a PDF holds NUL bytes) are written
    // over in place without a record they would not know; an INI write never
    // takes such bytes for the old content of a text.
    // Two workstations saving one file in place at the same moment (here a
    // file with a second link) take turns: each write reads the file its
    // record covers only once the other's write is done, so the file always
    // holds one whole content and never a mix of two writes' bytes.
    void writesInPlaceAtOnceTakeTurns() {
        const QString second = m_folder + "/copy.ini";
        QVERIFY(::link(QFile::encodeName(m_file).constData(),
                       QFile::encodeName(second).constData()) == 0);
        const auto content = [](char letter, int length) {
            return "[Header]\r\nOwner=" + QByteArray(length, letter) + "\r\n";
        };
        std::vector<pid_t> writers;
        for (const char letter : {'a', 'b'}) {
            std::fflush(nullptr);
            const pid_t pid = ::fork();
            QVERIFY(pid >= 0);
            if (pid == 0) {
                // Contents that grow and shrink, so that every write moves
                // the end of the file and its record.
                for (int i = 0; i < 300; ++i)
                    if (!FileReplacement::write(m_file, content(letter, 10 + i % 7 * 300)))
                        ::_exit(1);
                ::_exit(0);
            }
            writers.push_back(pid);
        }
        for (const pid_t pid : writers) {
            int status = 0;
            QCOMPARE(::waitpid(pid, &status, 0), pid);
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const QByteArray after = readBytes(m_file);
        bool whole = false;
        for (const char letter : {'a', 'b'})
            for (int i = 0; i < 7; ++i)
                whole = whole || after == content(letter, 10 + i * 300);
        QVERIFY2(whole, after.left(80).toHex().constData());
    }

    void binaryFileWrittenInPlace() {
        const QByteArray oldPdf =
            QByteArray("%PDF-1.4\n%\xE2\xE3\n") + QByteArray(2000, '\0') + "%%EOF\n";
        const QByteArray newPdf = QByteArray("%PDF-1.4\n") + QByteArray(700, '\0') + "%%EOF\n";
        const QString pdf = m_folder + "/passport.pdf";
        QVERIFY(writeBytes(pdf, oldPdf));
        QCOMPARE(::chmod(QFile::encodeName(m_folder).constData(), 0555), 0);
        QVERIFY(!FileReplacement::write(pdf, Updated));
        QCOMPARE(readBytes(pdf), oldPdf);
        QVERIFY(FileReplacement::write(pdf, newPdf, FileReplacement::InPlace::Padded));
        QCOMPARE(readBytes(pdf), newPdf);
    }

    // A new file never replaces one that appeared under its name while it
    // was being written; the name taken is told apart from a failure.
    void createNeverReplaces() {
        const QString name = m_folder + "/noname.km5";
        QCOMPARE(FileReplacement::create(name, Updated), FileReplacement::Creation::Created);
        QCOMPARE(readBytes(name), Updated);
        QCOMPARE(FileReplacement::create(name, Original), FileReplacement::Creation::NameTaken);
        QCOMPARE(readBytes(name), Updated);
        QVERIFY(QFile::link(m_folder + "/nowhere", m_folder + "/dangling.km5"));
        QCOMPARE(FileReplacement::create(m_folder + "/dangling.km5", Original),
                 FileReplacement::Creation::NameTaken);
        QVERIFY(!QFileInfo::exists(m_folder + "/nowhere"));
        QCOMPARE(::chmod(QFile::encodeName(m_folder).constData(), 0555), 0);
        QCOMPARE(FileReplacement::create(m_folder + "/other.km5", Original),
                 FileReplacement::Creation::Failed);
        QVERIFY(hiddenFiles(m_folder).isEmpty());
    }

private:
    QString m_base;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    QString m_file;
};

QTEST_GUILESS_MAIN(TestFileReplacement)
#include "test_filereplacement.moc"
