#include "document/LedgerRecord.h"
#include "document/NumberLedger.h"
#include "document/SettingsFile.h"
#include "platform/AppServices.h"
#include "platform/FileReplacement.h"
#include "platform/IniFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/OtherUser.h"
#include "tests/support/PlatformErrors.h"

#include <csignal>
#include <cstdio>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace km5;
using namespace km5::test;

namespace {

const QByteArray Mark("\xEF\xBB\xBF");
const QByteArray Captions = QStringLiteral("Запись;Номер;Дата и время;Пользователь;Рабочее "
                                           "место;Прежний счёт;Файл;Контроль\r\n")
                                .toUtf8();

LedgerRecord record(LedgerKind kind, int number, const QString &when, const QString &login,
                    const QString &host, int from = 0, const QString &file = {}) {
    LedgerRecord r;
    r.kind = kind;
    r.number = number;
    r.when = when;
    r.login = login;
    r.host = host;
    r.from = from;
    r.file = file;
    return r;
}

LedgerRecord issued(int number) {
    return record(LedgerKind::Issued, number, "2027-01-04 10:20:30", "ann", "lab-1");
}

// The system calls of a reservation, the count's write and the journal's
// line alike, counted from 1; the process is killed before the chosen one or
// that call fails.
int stepsTaken = 0;
int stopAt = 0;
bool failInstead = false;
bool countStep(const char *) {
    if (++stepsTaken != stopAt)
        return true;
    if (!failInstead)
        ::raise(SIGKILL);
    return false;
}

enum class Ending { Finished, Failed, Killed };

// Reserves one number in a child process stopped at step `step`.
Ending reserveStoppedAt(int step, bool fail) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        stepsTaken = 0;
        stopAt = step;
        failInstead = fail;
        FileReplacement::setStepHook(countStep);
        setLedgerStepHook(countStep);
        try {
            reserveNewPassportNumber();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        return Ending::Killed;
    return WEXITSTATUS(status) == 0 ? Ending::Finished : Ending::Failed;
}

std::vector<int> issuedNumbers(const LedgerReading &reading) {
    std::vector<int> numbers;
    for (const LedgerRecord &r : reading.records)
        if (r.kind == LedgerKind::Issued)
            numbers.push_back(r.number);
    return numbers;
}

// The numbers of every record, whatever its kind.
std::vector<int> numbersOf(const LedgerReading &reading) {
    std::vector<int> numbers;
    for (const LedgerRecord &r : reading.records)
        numbers.push_back(r.number);
    return numbers;
}

} // namespace

Q_DECLARE_METATYPE(km5::LedgerRecord)

class TestNumberLedger : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void recordKinds_data();
    void recordKinds();
    void journalStartsWithMarkAndCaptions();
    void followsTheSettingsFileThroughALink();
    void changesOfTheCountAreRecorded();
    void journalStartsAtTheCount_data();
    void journalStartsAtTheCount();
    void tornLastLine_data();
    void tornLastLine();
    void journalThatCannotBeWritten_data();
    void journalThatCannotBeWritten();
    void stoppedAtEveryStepOfAReservation_data();
    void stoppedAtEveryStepOfAReservation();

private:
    QString ledger() const { return m_dir->filePath("km5-номера.csv"); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestNumberLedger::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    AppServices::setExeName(m_dir->filePath("km5"));
    resetLedgerNotice();
}

void TestNumberLedger::cleanup() {
    FileReplacement::setStepHook(nullptr);
    setLedgerStepHook(nullptr);
    AppServices::setExeName(QString());
    m_dir.reset();
}

// Each kind of record as the bytes of its line, and read back as it was.
void TestNumberLedger::recordKinds_data() {
    QTest::addColumn<LedgerRecord>("rec");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("number issued")
        << issued(7) << QByteArray("выдан;7;2027-01-04 10:20:30;ann;lab-1;;;1EB2\r\n");
    QTest::newRow("count set by hand")
        << record(LedgerKind::CountSet, 20, "2027-01-04 10:21:00", "bob", "lab-2", 5)
        << QByteArray("счёт установлен;20;2027-01-04 10:21:00;bob;lab-2;5;;E05A\r\n");
    QTest::newRow("first write, a path to quote")
        << record(LedgerKind::Saved, 7, "2027-01-04 10:22:00", "ann", "lab-1", 0,
                  "/lab/паспорта/a;b \"x\".km5")
        << QByteArray("записан;7;2027-01-04 10:22:00;ann;lab-1;;"
                      "\"/lab/паспорта/a;b \"\"x\"\".km5\";98CD\r\n");
    QTest::newRow("journal started")
        << record(LedgerKind::Started, 41, "2027-01-04 10:19:00", "ann", "lab-1")
        << QByteArray("журнал начат;41;2027-01-04 10:19:00;ann;lab-1;;;B12E\r\n");
    QTest::newRow("a formula for a login, blanks around a host")
        << record(LedgerKind::Issued, -3, "2027-01-04 10:23:00", "=cmd", " lab ")
        << QByteArray("выдан;-3;2027-01-04 10:23:00;'=cmd;\" lab \";;;9CE4\r\n");
    QTest::newRow("an apostrophe before a formula stays")
        << record(LedgerKind::Issued, 1, "2027-01-04 10:23:00", "'=cmd", "lab")
        << QByteArray("выдан;1;2027-01-04 10:23:00;''=cmd;lab;;;1C72\r\n");
}

void TestNumberLedger::recordKinds() {
    QFETCH(LedgerRecord, rec);
    QFETCH(QByteArray, line);
    QCOMPARE(ledgerLine(rec), line);
    const LedgerReading read = parseLedger(Mark + Captions + line);
    QCOMPARE(read.skipped, 0);
    QCOMPARE(read.records.size(), std::size_t(1));
    QVERIFY(read.records.front() == rec);
}

void TestNumberLedger::journalStartsWithMarkAndCaptions() {
    QString reason;
    QVERIFY(appendLedgerLine(ledger(), ledgerLine(issued(1)), &reason));
    QVERIFY(appendLedgerLine(ledger(), ledgerLine(issued(2)), &reason));
    QCOMPARE(readBytes(ledger()), Mark + Captions + ledgerLine(issued(1)) + ledgerLine(issued(2)));
}

// Every workstation reaches the shared settings file through its own link:
// the journal is the one beside the shared file, not beside the link.
void TestNumberLedger::followsTheSettingsFileThroughALink() {
    QVERIFY(QDir(m_dir->path()).mkdir("share"));
    const QString shared = m_dir->filePath("share/lab.ini");
    QVERIFY(writeBytes(shared, "[Header]\r\nNumber=41\r\n"));
    QVERIFY(QFile::link(shared, m_dir->filePath("km5.ini")));
    QCOMPARE(reserveNewPassportNumber(), 42);
    QVERIFY(!QFile::exists(ledger()));
    const LedgerReading read = readLedger(m_dir->filePath("share/lab-номера.csv"));
    QCOMPARE(issuedNumbers(read), std::vector<int>{42});
}

// New passport, the number dialog (forward, and back when agreed) and a
// refused count: a record for each change, none for no change.
void TestNumberLedger::changesOfTheCountAreRecorded() {
    QCOMPARE(reserveNewPassportNumber(), 1);
    int held = 0;
    QVERIFY(setNewPassportCount(10, std::nullopt, &held));
    QVERIFY(!setNewPassportCount(4, std::nullopt, &held)); // refused: no record
    QVERIFY(setNewPassportCount(4, 10, &held));
    QCOMPARE(reserveNewPassportNumber(), 5);
    recordPassportSaved(5, m_dir->filePath("A5.km5"));
    LedgerReading read = readLedger(ledger());
    QCOMPARE(read.skipped, 0);
    // The journal the first reservation made starts at the count it found.
    QCOMPARE(read.records.size(), std::size_t(6));
    QCOMPARE(int(read.records[0].kind), int(LedgerKind::Started));
    QCOMPARE(read.records[0].number, 0);
    read.records.erase(read.records.begin());
    const auto &r = read.records;
    QCOMPARE(int(r[0].kind), int(LedgerKind::Issued));
    QCOMPARE(r[0].number, 1);
    QCOMPARE(int(r[1].kind), int(LedgerKind::CountSet));
    QCOMPARE(r[1].from, 1);
    QCOMPARE(r[1].number, 10);
    QCOMPARE(r[2].from, 10);
    QCOMPARE(r[2].number, 4);
    QCOMPARE(r[3].number, 5);
    QCOMPARE(int(r[4].kind), int(LedgerKind::Saved));
    QCOMPARE(r[4].number, 5);
    QCOMPARE(r[4].file, m_dir->filePath("A5.km5"));
    QVERIFY(!r[0].login.isEmpty());
    QCOMPARE(r[0].when.size(), 19);
    QCOMPARE(takeLedgerNotice(), QString());
}

// A change that makes the journal, or finds it without a whole record (its
// captions alone, or a first line cut short), writes first the count the
// journal starts from; a journal with a record is only appended to.
void TestNumberLedger::journalStartsAtTheCount_data() {
    QTest::addColumn<QByteArray>("journal"); // "-": none
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected"); // kind letter and number a record
    const QByteArray torn = ledgerLine(issued(42)).left(25);
    QTest::newRow("none, New passport") << QByteArray("-") << "new"
                                        << "S41 I42";
    QTest::newRow("captions alone, New passport") << Mark + Captions << "new"
                                                  << "S41 I42";
    QTest::newRow("empty, number dialog") << QByteArray() << "dialog"
                                          << "S41 C60";
    QTest::newRow("a torn first line, number dialog") << Mark + Captions + torn << "dialog"
                                                      << "S41 C60";
    QTest::newRow("none, first write") << QByteArray("-") << "saved"
                                       << "S41 W41";
    QTest::newRow("a whole record, New passport")
        << Mark + Captions + ledgerLine(issued(41)) << "new"
        << "I41 I42";
    QTest::newRow("a whole record after a torn line, first write")
        << Mark + Captions + torn + "\r\n" + ledgerLine(issued(41)) << "saved"
        << "I41 W41";
}

void TestNumberLedger::journalStartsAtTheCount() {
    QFETCH(QByteArray, journal);
    QFETCH(QString, change);
    QFETCH(QString, expected);
    QVERIFY(writeBytes(m_dir->filePath("km5.ini"), "[Header]\r\nNumber=41\r\n"));
    if (journal != "-")
        QVERIFY(writeBytes(ledger(), journal));
    int held = 0;
    if (change == "new")
        QCOMPARE(reserveNewPassportNumber(), 42);
    else if (change == "dialog")
        QVERIFY(setNewPassportCount(60, std::nullopt, &held));
    else
        recordPassportSaved(41, m_dir->filePath("A41.km5"));
    QStringList records;
    for (const LedgerRecord &r : readLedger(ledger()).records)
        records << QString("ICWS"[int(r.kind)]) + QString::number(r.number);
    QCOMPARE(records.join(u' '), expected);
    QVERIFY(readBytes(ledger()).endsWith("\r\n"));
    QCOMPARE(takeLedgerNotice(), QString());
}

// The last line cut at every byte (a power cut, a full disk), or ending in the
// zeros a power cut may leave in place of unsynced bytes: it is skipped, and
// the next record, appended after it, reads whole. Cut only in its line end,
// the record itself is whole and counts.
void TestNumberLedger::tornLastLine_data() {
    QTest::addColumn<bool>("zeros");
    QTest::addColumn<LedgerRecord>("last");
    const LedgerRecord quoted = record(LedgerKind::Saved, 2, "2027-01-04 10:22:00", "ann", "lab-1",
                                       0, "/lab/a;b \"x\"\nновая строка.km5");
    QTest::newRow("cut short") << false << issued(2);
    QTest::newRow("a quoted path cut short") << false << quoted;
    QTest::newRow("zeros in its place") << true << issued(2);
}

void TestNumberLedger::tornLastLine() {
    QFETCH(bool, zeros);
    QFETCH(LedgerRecord, last);
    const QByteArray first = Mark + Captions + ledgerLine(issued(1));
    const QByteArray second = ledgerLine(last);
    // A record is one line, whatever its fields hold.
    QCOMPARE(second.count('\n'), 1);
    for (qsizetype cut = 1; cut < second.size(); ++cut) {
        const QByteArray torn = zeros ? QByteArray(cut, '\0') : second.left(cut);
        const bool whole = !zeros && cut >= second.size() - 2;
        QVERIFY(writeBytes(ledger(), first + torn));
        const std::vector<int> before = whole ? std::vector<int>{1, 2} : std::vector<int>{1};
        const std::vector<int> after = whole ? std::vector<int>{1, 2, 3} : std::vector<int>{1, 3};
        QCOMPARE(numbersOf(readLedger(ledger())), before);
        QString reason;
        QVERIFY(appendLedgerLine(ledger(), ledgerLine(issued(3)), &reason));
        const LedgerReading read = readLedger(ledger());
        QCOMPARE(numbersOf(read), after);
        QVERIFY2(whole || read.skipped >= 1, qPrintable(QString::number(cut)));
    }
}

// A journal that cannot be written never keeps a number from being issued;
// the user is told once in the session which file and why, and a line
// written in part is taken back.
void TestNumberLedger::journalThatCannotBeWritten_data() {
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder in its place") << "folder"
                                           << "на месте файла папка";
    QTest::newRow("full disk (file-size limit), a line in part") << "limit"
                                                                 << "диск заполнен";
    QTest::newRow("no right to write it") << "read-only"
                                          << "нет прав на запись";
}

void TestNumberLedger::journalThatCannotBeWritten() {
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);
    const QString ini = m_dir->filePath("km5.ini");
    QVERIFY(writeBytes(ini, "[Header]\r\nNumber=6\r\n"));
    QString ignored;
    QByteArray before;
    if (obstacle == "folder") {
        QVERIFY(QDir(m_dir->path()).mkdir("km5-номера.csv"));
    } else {
        for (int n = 1; n <= 6; ++n)
            QVERIFY(appendLedgerLine(ledger(), ledgerLine(issued(n)), &ignored));
        // A history longer than the room a write in place of the settings
        // file takes for a moment (its content, then its old bytes behind a
        // page), so that the size limit stops the journal alone.
        for (int n = 1; before.size() < 16384; n = n % 6 + 1) {
            const LedgerRecord saved = record(LedgerKind::Saved, n, "2027-01-04 10:22:00", "ann",
                                              "lab-1", 0, QString("/lab/паспорта/%1.km5").arg(n));
            QVERIFY(appendLedgerLine(ledger(), ledgerLine(saved), &ignored));
            before = readBytes(ledger());
        }
    }
    const auto reserveTwice = [&]() -> bool {
        // Two New passports, then the notice asked for twice.
        std::unique_ptr<FileSizeLimit> limit;
        if (obstacle == "limit") {
            limit = std::make_unique<FileSizeLimit>(rlim_t(before.size() + 10));
            if (!limit->ok())
                return false;
        }
        if (reserveNewPassportNumber() != 7 || reserveNewPassportNumber() != 8)
            return false;
        const QString notice = takeLedgerNotice();
        return notice.contains(ledger()) && notice.contains(reason) && takeLedgerNotice().isEmpty();
    };
    if (obstacle == "read-only") {
        QCOMPARE(::chmod(QFile::encodeName(ledger()).constData(), 0444), 0);
        if (::geteuid() == 0) {
            // Root may write anything: a plain user of the laboratory may
            // write the settings file but not the journal.
            QCOMPARE(::chown(QFile::encodeName(m_dir->path()).constData(), 1001, 1001), 0);
            QCOMPARE(::chown(QFile::encodeName(ini).constData(), 1001, 1001), 0);
            QCOMPARE(runAsUser(1001, 1001, {}, reserveTwice), 0);
        } else {
            QVERIFY(reserveTwice());
        }
    } else {
        QVERIFY(reserveTwice());
    }
    QCOMPARE(IniFile(ini).ReadInteger("Header", "Number", 0), 8);
    if (!before.isEmpty())
        QCOMPARE(readBytes(ledger()), before);
}

// A reservation killed before each of its system calls in turn (the count's
// write in place, then the journal's line), or with that call failing: the
// count and the journal agree afterwards. The reservation is in both or in
// neither, or the count is one ahead of a journal without that line (a line
// cut short is skipped), which the numbers table shows as not recorded; and
// the next reservation gives the next number and a whole line.
void TestNumberLedger::stoppedAtEveryStepOfAReservation_data() {
    QTest::addColumn<bool>("fail");
    QTest::newRow("killed") << false;
    QTest::newRow("call fails") << true;
}

void TestNumberLedger::stoppedAtEveryStepOfAReservation() {
    QFETCH(bool, fail);
    const QString ini = m_dir->filePath("km5.ini");
    QVERIFY(writeBytes(ini, "[Header]\r\nNumber=0\r\n[Setting]\r\nFilePath=/lab/\r\n"));
    QCOMPARE(reserveNewPassportNumber(), 1);
    int stoppedSteps = 0;
    int inNeither = 0;
    int countAhead = 0;
    for (int step = 1; step < 100; ++step) {
        const int before = IniFile(ini).ReadInteger("Header", "Number", 0);
        const std::vector<int> journalBefore = issuedNumbers(readLedger(ledger()));
        const Ending ending = reserveStoppedAt(step, fail);
        const int count = IniFile(ini).ReadInteger("Header", "Number", 0);
        const LedgerReading read = readLedger(ledger());
        const std::vector<int> journal = issuedNumbers(read);
        QVERIFY2(count == before || count == before + 1, qPrintable(QString::number(step)));
        QVERIFY(std::equal(journalBefore.begin(), journalBefore.end(), journal.begin()));
        if (count == before) {
            // In neither.
            QCOMPARE(journal, journalBefore);
            ++inNeither;
        } else if (journal.size() == journalBefore.size()) {
            ++countAhead;
        } else {
            // In both.
            QCOMPARE(journal.size(), journalBefore.size() + 1);
            QCOMPARE(journal.back(), count);
        }
        // Nothing in the journal the count has not reached.
        QVERIFY(journal.empty() || journal.back() <= count);
        QCOMPARE(IniFile(ini).ReadString("Setting", "FilePath", {}), QStringLiteral("/lab/"));
        // The next reservation, not stopped: the next number, a whole line.
        QCOMPARE(reserveNewPassportNumber(), count + 1);
        QCOMPARE(issuedNumbers(readLedger(ledger())).back(), count + 1);
        if (ending == Ending::Finished && count == before + 1 &&
            journal.size() == journalBefore.size() + 1)
            break; // the step hook was never reached: every step is covered
        ++stoppedSteps;
    }
    // Both writes were stopped at some step: the count's (in neither) and
    // the journal's (the count one ahead).
    QVERIFY2(stoppedSteps >= 8, qPrintable(QString::number(stoppedSteps)));
    QVERIFY(inNeither > 0);
    QVERIFY(countAhead > 0);
    qInfo("%d steps stopped: %d in neither, %d with the count one ahead", stoppedSteps, inNeither,
          countAhead);
}

QTEST_GUILESS_MAIN(TestNumberLedger)
#include "test_numberledger.moc"
