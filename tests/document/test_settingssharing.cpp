#include "document/SettingsFile.h"
#include "platform/AppServices.h"
#include "platform/IniDocument.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PlatformErrors.h"

#include <memory>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

using namespace km5;
using namespace km5::test;

namespace {

const QString Header = QStringLiteral("Header");
const QString Setting = QStringLiteral("Setting");
const QString Number = QStringLiteral("Number");

using km5::test::readBytes;

} // namespace

// Several workstations, each a process of its own, change one settings file
// at the same time.
class TestSettingsSharing : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void numbersNeverRepeat();
    void templateAndFilePathAlongside();
    void lockHeldByAnotherProcess_data();
    void lockHeldByAnotherProcess();

private:
    QProcess *start(const QString &mode, int n);
    // Lets every started worker go at once and collects what each printed.
    QList<QByteArray> runAll();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_exe;
    QString m_ini;
    std::vector<std::unique_ptr<QProcess>> m_workers;
};

void TestSettingsSharing::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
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

QProcess *TestSettingsSharing::start(const QString &mode, int n) {
    auto worker = std::make_unique<QProcess>();
    worker->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    worker->start(QStringLiteral(KM5_SETTINGS_WORKER), {m_exe, mode, QString::number(n)});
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

// 8 workstations issue 250 numbers each: 2,000 numbers, none twice, and the
// count ends at the largest.
void TestSettingsSharing::numbersNeverRepeat() {
    constexpr int Workers = 8;
    constexpr int Each = 250;
    for (int i = 0; i < Workers; ++i)
        start("new", Each);
    QElapsedTimer clock;
    clock.start();
    const QList<QByteArray> outputs = runAll();
    QCOMPARE(outputs.size(), Workers);
    qInfo("%d x %d new passports in %lld ms", Workers, Each, clock.elapsed());
    QSet<int> issued;
    int largest = 0;
    for (const QByteArray &output : outputs) {
        const QList<QByteArray> lines = output.trimmed().split('\n');
        QCOMPARE(lines.size(), Each);
        for (const QByteArray &line : lines) {
            const int number = line.toInt();
            QVERIFY2(!issued.contains(number), line.constData());
            issued.insert(number);
            largest = std::max(largest, number);
        }
    }
    QCOMPARE(issued.size(), Workers * Each);
    QCOMPARE(largest, Workers * Each);
    QCOMPARE(readNewPassportCount(), largest);
    QCOMPARE(readSettingNumber(), largest);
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

// Another process holds the lock (on the lock file, or on the settings file
// itself where no lock file can be made): a change waits its time, then
// fails and changes nothing; one that may wait longer gets the lock when the
// other lets go.
void TestSettingsSharing::lockHeldByAnotherProcess_data() {
    QTest::addColumn<bool>("lockFilePossible");
    QTest::newRow("lock file") << true;
    QTest::newRow("settings file itself") << false;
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
