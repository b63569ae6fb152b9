#include "document/LedgerRecord.h"
#include "document/NumberLedger.h"
#include "document/SettingsFile.h"
#include "platform/AppServices.h"
#include "platform/IniFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PlatformErrors.h"

#include <memory>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <grp.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace km5;
using namespace km5::test;

namespace {

const QString Header = QStringLiteral("Header");
const QString Setting = QStringLiteral("Setting");
const QString Number = QStringLiteral("Number");

using km5::test::readBytes;
using km5::test::writeBytes;

// Two plain users of the laboratory and their common group.
constexpr uid_t Ann = 1001;
constexpr uid_t Bob = 1002;
constexpr gid_t Lab = 2000;

} // namespace

// Several workstations, each a process of its own, change one settings file
// at the same time.
class TestSettingsSharing : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void numbersNeverRepeat_data();
    void numbersNeverRepeat();
    void templateAndFilePathAlongside();
    void lockHeldByAnotherProcess_data();
    void lockHeldByAnotherProcess();

private:
    // user 0 runs the worker as this process; environment empty: this one's.
    QProcess *start(const QString &mode, int n, uid_t user = 0, const QString &exe = {},
                    const QString &configHome = {});
    // Lets every started worker go at once and collects what each printed.
    QList<QByteArray> runAll();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_worker; // the worker program the workers run
    QString m_exe;
    QString m_ini;
    std::vector<std::unique_ptr<QProcess>> m_workers;
};

void TestSettingsSharing::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_worker = QStringLiteral(KM5_SETTINGS_WORKER);
    m_exe = m_dir->filePath("km5");
    m_ini = m_dir->filePath("km5.ini");
    AppServices::setExeName(m_exe);
}

void TestSettingsSharing::cleanup() {
    for (auto &worker : m_workers) {
        worker->kill();
        worker->waitForFinished();
    }
    m_workers.clear();
    setSettingsLockWait(0);
    AppServices::setExeName(QString());
    m_dir.reset();
}

QProcess *TestSettingsSharing::start(const QString &mode, int n, uid_t user, const QString &exe,
                                     const QString &configHome) {
    auto worker = std::make_unique<QProcess>();
    worker->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!configHome.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", configHome);
        worker->setProcessEnvironment(environment);
    }
    if (user != 0)
        worker->setChildProcessModifier([user] {
            // A plain user of the laboratory, in its common group.
            const gid_t lab = Lab;
            if (::setgroups(1, &lab) != 0 || ::setresgid(user, user, user) != 0 ||
                ::setresuid(user, user, user) != 0)
                ::_exit(3);
            ::umask(022);
        });
    worker->start(m_worker, {exe.isEmpty() ? m_exe : exe, mode, QString::number(n)});
    m_workers.push_back(std::move(worker));
    return m_workers.back().get();
}

QList<QByteArray> TestSettingsSharing::runAll() {
    for (auto &worker : m_workers)
        if (!worker->waitForStarted())
            return {};
    // Written out at once: QProcess would otherwise hand each worker its
    // line only while waiting for that worker, and they would run in turn.
    for (auto &worker : m_workers) {
        worker->write("go\n");
        if (!worker->waitForBytesWritten())
            return {};
    }
    for (auto &worker : m_workers)
        worker->closeWriteChannel();
    QList<QByteArray> outputs;
    for (auto &worker : m_workers) {
        if (!worker->waitForFinished(120000) || worker->exitStatus() != QProcess::NormalExit ||
            worker->exitCode() != 0)
            return {};
        outputs.append(worker->readAllStandardOutput());
    }
    return outputs;
}

// 8 workstations issue 250 numbers each, on every set-up of a shared
// settings file: 2,000 numbers, none twice, and the count ends at the
// largest. What once broke a lock beside the file is there in some rows; the
// README's two recipes run as two plain users of one group.
void TestSettingsSharing::numbersNeverRepeat_data() {
    QTest::addColumn<QString>("setup");
    QTest::newRow("one folder") << "plain";
    QTest::newRow("no settings file yet") << "missing";
    QTest::newRow("km5.ini.lock is a folder") << "lock folder";
    QTest::newRow("km5.ini.lock is a symbolic link") << "lock link";
    QTest::newRow("three copies of the previous version") << "old version";
    QTest::newRow("clean-up job removes hidden files") << "clean-up";
    QTest::newRow("read-only shared folder, two users") << "read-only folder";
    QTest::newRow("link beside a read-only program, two users") << "program link";
    QTest::newRow("link in each user's configuration, two users") << "config link";
}

void TestSettingsSharing::numbersNeverRepeat() {
    QFETCH(QString, setup);
    constexpr int Workers = 8;
    constexpr int Each = 250;
    const bool twoUsers =
        setup == "program link" || setup == "config link" || setup == "read-only folder";
    if (twoUsers && ::geteuid() != 0)
        QSKIP("needs root to act as two users");
    const QString shared = m_dir->filePath("share/km5.ini");
    QVERIFY(QDir().mkpath(m_dir->filePath("share")));
    QString exe = m_dir->filePath("share/km5");
    if (setup != "missing")
        QVERIFY(writeBytes(shared, "[Header]\r\nNumber=0\r\n"));
    // The journal of numbers beside the shared file, made by the README's
    // recipe where two users write it; elsewhere the first New passport
    // makes it.
    const QString journal = m_dir->filePath("share/km5-номера.csv");
    if (twoUsers)
        QVERIFY(writeBytes(journal, QByteArray()));
    if (setup == "lock folder")
        QVERIFY(QDir().mkdir(shared + ".lock"));
    if (setup == "lock link")
        QVERIFY(QFile::link(m_dir->filePath("elsewhere"), shared + ".lock"));
    if (setup == "old version") {
        // The lock file as that version leaves it once it has changed the file.
        QVERIFY(writeBytes(shared + ".lock", {}));
        QVERIFY(QFile::setPermissions(shared + ".lock", QFileDevice::Permissions(0x6666)));
    }
    const QByteArray share = QFile::encodeName(m_dir->filePath("share"));
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
    if (twoUsers) {
        // The share: a folder and a file of the laboratory's group.
        QCOMPARE(::chown(share.constData(), 0, Lab), 0);
        QCOMPARE(::chmod(share.constData(), 02775), 0);
        QCOMPARE(::chown(QFile::encodeName(shared).constData(), 0, Lab), 0);
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 0664), 0);
        QCOMPARE(::chown(QFile::encodeName(journal).constData(), 0, Lab), 0);
        QCOMPARE(::chmod(QFile::encodeName(journal).constData(), 0664), 0);
    }
    // The program, installed by root in a folder nobody else may write.
    const QString program = m_dir->filePath("opt/km5");
    QVERIFY(QDir().mkpath(program));
    if (setup == "program link") {
        QVERIFY(QFile::link(shared, program + "/km5.ini"));
        exe = program + "/km5";
    }
    QList<QString> configHomes;
    for (uid_t user : {Ann, Bob}) {
        const QString home = m_dir->filePath(QStringLiteral("home%1").arg(user));
        configHomes.append(home + "/config");
        if (setup != "config link")
            continue;
        QVERIFY(QDir().mkpath(home + "/config/km5"));
        QVERIFY(QFile::link(shared, home + "/config/km5/km5.ini"));
        for (const QString &folder : {home, home + "/config", home + "/config/km5"})
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), user, user), 0);
        exe = program + "/km5";
    }
    if (setup == "read-only folder")
        QCOMPARE(::chmod(share.constData(), 0555), 0);
    if (twoUsers) {
        // The build folder may lie where the other users cannot enter (a
        // clone under a private folder); they run a copy of the worker from
        // the test's folder, which is open to them.
        m_worker = program + "/km5_settings_worker";
        QVERIFY(QFile::copy(QStringLiteral(KM5_SETTINGS_WORKER), m_worker));
        QCOMPARE(::chmod(QFile::encodeName(m_worker).constData(), 0755), 0);
    }

    std::atomic<bool> running{true};
    std::thread cleaner;
    if (setup == "clean-up")
        cleaner = std::thread([&running, this] {
            const QString folder = m_dir->filePath("share");
            while (running) {
                for (const QString &name :
                     QDir(folder).entryList({".*", "*.lock"}, QDir::Files | QDir::Hidden))
                    QFile::remove(folder + '/' + name);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    // The previous version locks km5.ini.lock and replaces km5.ini; it keeps
    // no journal of numbers.
    const auto previousVersion = [&](int worker) {
        return setup == "old version" && worker % 3 == 0;
    };
    for (int i = 0; i < Workers; ++i) {
        const int which = i % 2;
        start(previousVersion(i) ? "old-new" : "new", Each, twoUsers ? (which ? Bob : Ann) : 0, exe,
              setup == "config link" ? configHomes[which] : QString());
    }
    QElapsedTimer clock;
    clock.start();
    const QList<QByteArray> outputs = runAll();
    running = false;
    if (cleaner.joinable())
        cleaner.join();
    ::chmod(share.constData(), 0755);
    QCOMPARE(outputs.size(), Workers);
    qInfo("%s: %d x %d new passports in %lld ms", qPrintable(setup), Workers, Each,
          clock.elapsed());
    QSet<int> issued;
    QList<int> journalled; // the numbers this version's workers were given
    int largest = 0;
    for (int worker = 0; worker < Workers; ++worker) {
        const QList<QByteArray> lines = outputs[worker].trimmed().split('\n');
        QCOMPARE(lines.size(), Each);
        for (const QByteArray &line : lines) {
            const int number = line.toInt();
            QVERIFY2(!issued.contains(number), line.constData());
            issued.insert(number);
            largest = std::max(largest, number);
            if (!previousVersion(worker))
                journalled.append(number);
        }
    }
    std::sort(journalled.begin(), journalled.end());
    QCOMPARE(issued.size(), Workers * Each);
    QCOMPARE(largest, Workers * Each);
    const IniFile file(shared);
    QCOMPARE(file.ReadInteger(Header, Number, 0), largest);
    QCOMPARE(file.ReadInteger(Setting, Number, 0), largest);
    QVERIFY(QFileInfo(shared).isFile() && !QFileInfo(shared).isSymLink());
    // The journal: its start, the count just before its first number, then a
    // whole record for every number this version issued (2,000 where every
    // workstation runs it), each number once, in the order the numbers were
    // issued; and no journal anywhere else.
    const LedgerReading ledger = readLedger(journal);
    QCOMPARE(ledger.skipped, 0);
    QCOMPARE(int(ledger.records.size()), int(journalled.size()) + 1);
    QCOMPARE(int(ledger.records[0].kind), int(LedgerKind::Started));
    QCOMPARE(ledger.records[0].number, journalled.first() - 1);
    for (std::size_t i = 1; i < ledger.records.size(); ++i) {
        QCOMPARE(int(ledger.records[i].kind), int(LedgerKind::Issued));
        QCOMPARE(ledger.records[i].number, journalled[qsizetype(i) - 1]);
    }
    QVERIFY(readBytes(journal).endsWith("\r\n"));
    if (twoUsers) {
        QSet<QString> logins;
        for (const LedgerRecord &r : ledger.records)
            logins.insert(r.login);
        QCOMPARE(logins.size(), 2);
    }
    QCOMPARE(QDir(program).entryList(QDir::Files).filter(".csv"), QStringList());
    for (const QString &home : configHomes)
        QVERIFY(setup == "config link" || !QFileInfo::exists(home));
}

// Template stores and files-path changes between the new passports lose
// nothing and move no count back.
void TestSettingsSharing::templateAndFilePathAlongside() {
    constexpr int Workers = 4;
    constexpr int Each = 250;
    for (int i = 0; i < Workers; ++i)
        start("new", Each);
    start("template", Each);
    start("filepath", Each);
    const QList<QByteArray> outputs = runAll();
    QCOMPARE(outputs.size(), Workers + 2);
    QSet<int> issued;
    for (qsizetype w = 0; w < Workers; ++w)
        for (const QByteArray &line : outputs[w].trimmed().split('\n'))
            issued.insert(line.toInt());
    QCOMPARE(issued.size(), Workers * Each);
    QCOMPARE(*std::max_element(issued.begin(), issued.end()), Workers * Each);
    const IniFile ini(m_ini);
    QCOMPARE(ini.ReadInteger(Header, Number, 0), Workers * Each);
    QCOMPARE(ini.ReadInteger(Setting, Number, 0), Workers * Each);
    QCOMPARE(ini.ReadString(Setting, "FilePath", {}), QStringLiteral("/share/%1/").arg(Each));
    QCOMPARE(ini.ReadString(Header, "OwnerFirm", {}), QStringLiteral("шаблон %1").arg(Each));
}

// Another process holds the lock on the settings file (whatever lies beside
// it): a change waits its time, then fails and changes nothing; one that may
// wait longer gets the lock when the other lets go.
void TestSettingsSharing::lockHeldByAnotherProcess_data() {
    QTest::addColumn<bool>("lockFilePossible");
    QTest::newRow("nothing beside") << true;
    QTest::newRow("folder named km5.ini.lock beside") << false;
}

void TestSettingsSharing::lockHeldByAnotherProcess() {
    QFETCH(bool, lockFilePossible);
    if (!lockFilePossible)
        QVERIFY(QDir(m_dir->path()).mkdir("km5.ini.lock"));
    IniFile(m_ini).WriteString(Setting, "FilePath", "/before/");
    const QByteArray before = readBytes(m_ini);
    constexpr int HoldMs = 1500;
    QElapsedTimer sinceStart; // the holder lets go HoldMs after this at the earliest
    sinceStart.start();
    QProcess *holder = start("hold", HoldMs);
    QVERIFY(holder->waitForReadyRead(10000));
    QCOMPARE(holder->readLine(), QByteArray("locked\n"));
    QElapsedTimer wait;
    wait.start();
    setSettingsLockWait(300);
    const QString busy = "Файл настроек занят другим рабочим местом: " + m_ini;
    QCOMPARE(errorOf([] { writeFilePath("/after/"); }), busy);
    QVERIFY2(wait.elapsed() >= 300, qPrintable(QString::number(wait.elapsed())));
    QCOMPARE(errorOf([] { reserveNewPassportNumber(); }), busy);
    QCOMPARE(readBytes(m_ini), before);
    setSettingsLockWait(0); // the product's wait
    QCOMPARE(errorOf([] { writeFilePath("/after/"); }), QString());
    QVERIFY2(sinceStart.elapsed() >= HoldMs, qPrintable(QString::number(sinceStart.elapsed())));
    QCOMPARE(readFilePath(), QStringLiteral("/after/"));
    QVERIFY(holder->waitForFinished());
    QCOMPARE(holder->exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSettingsSharing)
#include "test_settingssharing.moc"
