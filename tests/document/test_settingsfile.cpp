#include "document/PassportFile.h"
#include "document/SettingsFile.h"
#include "platform/AppServices.h"
#include "platform/FileLock.h"
#include "platform/PlatformError.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/OtherUser.h"
#include "tests/support/PlatformErrors.h"
#include "tests/support/WriteSteps.h"

#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace km5;
using namespace km5::test;

namespace {

// Reserves a number in a child process killed before its step-th system
// call of the write; true when it was killed.
bool killedReserving(int step) {
    // Empties the stdio buffers first, so the child does not inherit a copy of output still
    // waiting to be written.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        stopWritesAt(step, false);
        // The child leaves by _exit on both paths, which skips the exit handlers and static
        // destructors it shares with the test process. An exception must not escape either, or the
        // child would go on running the parent's tests.
        try {
            reserveNewPassportNumber();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A normal exit gives false whether its code is 0 or 1. A child that threw therefore ends the
    // caller's loop too, and the byte comparison after that loop is what demands a finished
    // change.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Encodes lines the way the settings file stores them: windows-1251, with CRLF after every line,
// the last included. {"[Header]", "Number=17"} becomes "[Header]\r\nNumber=17\r\n". The closing
// CRLF also matters in searches with contains(), since it ties the match to the end of a line.
QByteArray iniBytes(const QStringList &lines) {
    QStringEncoder encoder("windows-1251");
    return encoder.encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// A file that is missing or cannot be opened reads as empty bytes, the same as an empty file.
// Tests that care about the difference ask QFile::exists.
QByteArray readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check here records the failure but returns only from this helper; the calling test goes
// on to its next line.
void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fileNameFollowsTheExecutable_data();
    void fileNameFollowsTheExecutable();
    void readFilePath_data();
    void readFilePath();
    void filePathStoredAsTyped_data();
    void filePathStoredAsTyped();
    void integerKeys_data();
    void integerKeys();
    void integerWritesArePlainDecimal();
    void reserveNewPassportNumber_data();
    void reserveNewPassportNumber();
    void setNewPassportCount_data();
    void setNewPassportCount();
    void busySettingsFileChangesNothing();
    void everyCallOpensTheFileAfresh();
    void storeTemplateKeepsSettingAndCount_data();
    void storeTemplateKeepsSettingAndCount();
    void storeTemplateFromScratch();
    void loadTemplate();
    void unwritableSettingsFile();
    void settingsSavedAsUtf8WithMark();
    void unreadableOldLockFileChangesNothing();
    void shareWithoutLocksChangesNothing();
    void linkToAMissingFileChangesNothing();
    void fullDiskTakesAChangeOfOneSector_data();
    void fullDiskTakesAChangeOfOneSector();
    void killedChangeLeavesOldOrNew_data();
    void killedChangeLeavesOldOrNew();

private:
    // Fixed to km5.ini, the name that follows from the executable set in init(). It does not
    // follow a later setExeName(), which everyCallOpensTheFileAfresh() uses to tell the two files
    // apart.
    QString settings() const { return m_dir->filePath("km5.ini"); }
    void writeSettings(const QStringList &lines) { writeBytes(settings(), iniBytes(lines)); }

    // Replaced for every test and every data row. Resetting it deletes the folder with all files
    // in it, so no row sees the settings of another.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettingsFile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    AppServices::setExeName(m_dir->filePath("km5"));
    // A fixed day keeps the output repeatable: storeTemplateFromScratch() expects this date in the
    // stored template.
    AppServices::setToday(QDate(2000, 5, 6));
}

void TestSettingsFile::cleanup() {
    // The executable name and the lock wait outlive the test object's folder, so both are reset
    // here. QTest calls cleanup() after a failed test as well, which keeps the 200 of the
    // busy-file test from slowing later ones.
    AppServices::setExeName(QString());
    setSettingsLockWait(0);
    m_dir.reset();
}

void TestSettingsFile::fileNameFollowsTheExecutable_data() {
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("folder");
    QTest::newRow("no extension") << "/opt/lab/km5"
                                  << "/opt/lab/km5.ini"
                                  << "/opt/lab/";
    // The old extension is replaced whatever its case, while the rest of the name keeps its
    // capitals.
    QTest::newRow("old name") << "/opt/lab/KM_5.EXE"
                              << "/opt/lab/KM_5.ini"
                              << "/opt/lab/";
    // A dot in a folder name is no extension; cutting at the last dot of the whole path would give
    // /opt/lab.ini.
    QTest::newRow("dot in a folder") << "/opt/lab.v2/km5"
                                     << "/opt/lab.v2/km5.ini"
                                     << "/opt/lab.v2/";
    // Only the part after the last dot is replaced.
    QTest::newRow("two dots") << "/opt/km5.app.bin"
                              << "/opt/km5.app.ini"
                              << "/opt/";
}

void TestSettingsFile::fileNameFollowsTheExecutable() {
    QFETCH(QString, exe);
    QFETCH(QString, ini);
    QFETCH(QString, folder);
    AppServices::setExeName(exe);
    QCOMPARE(settingsFileName(), ini);
    QCOMPARE(exeFolder(), folder);
}

void TestSettingsFile::readFilePath_data() {
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("path"); // "<exe>" for the executable's folder
    QTest::newRow("no settings file") << false << QStringList() << "<exe>";
    QTest::newRow("no Setting section") << true << QStringList{"[Header]", "Number=3"} << "<exe>";
    QTest::newRow("no FilePath key") << true << QStringList{"[Setting]", "Number=3"} << "<exe>";
    // An empty value is a setting in its own right and reads as an empty path; the executable's
    // folder stands in only when the key, its section or the file is missing.
    QTest::newRow("present but empty") << true << QStringList{"[Setting]", "FilePath="} << "";
    QTest::newRow("a folder") << true << QStringList{"[Setting]", "FilePath=/data/km5/"}
                              << "/data/km5/";
    // Blanks at both ends are cut, but no closing slash is added.
    QTest::newRow("blanks around")
        << true << QStringList{"[Setting]", "FilePath=  /data  "} << "/data";
    QTest::newRow("names without regard to case")
        << true << QStringList{"[SETTING]", "filepath=/x"} << "/x";
    QTest::newRow("Cyrillic") << true << QStringList{"[Setting]", "FilePath=/данные/паспорта/"}
                              << "/данные/паспорта/";
}

void TestSettingsFile::readFilePath() {
    QFETCH(bool, fileExists);
    QFETCH(QStringList, lines);
    QFETCH(QString, path);
    if (fileExists)
        writeSettings(lines);
    // The rows are built before init() has made the folder, so they carry the mark "<exe>" and the
    // real path, with its closing slash, is put in here.
    QCOMPARE(km5::readFilePath(), path == "<exe>" ? m_dir->path() + u'/' : path);
    QCOMPARE(QFile::exists(settings()), fileExists); // reading creates nothing
}

void TestSettingsFile::filePathStoredAsTyped_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("trailing slash") << "/data/km5/";
    QTest::newRow("no trailing slash") << "/data/km5";
    QTest::newRow("Cyrillic and blanks") << "/home/лаборатория/КМ-5 паспорта/";
    QTest::newRow("empty") << "";
}

void TestSettingsFile::filePathStoredAsTyped() {
    QFETCH(QString, path);
    writeFilePath(path);
    // One write into a missing file makes just the section and the key. For the empty path the
    // line "FilePath=" must still be there, or the read below would give the executable's folder
    // instead.
    QCOMPARE(readBytes(settings()), iniBytes({"[Setting]", "FilePath=" + path}));
    QCOMPARE(km5::readFilePath(), path);
}

// Both integer keys follow the same rules.
void TestSettingsFile::integerKeys_data() {
    QTest::addColumn<QString>("value"); // "<none>": the key is missing
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing") << "<none>" << 0 << "";
    QTest::newRow("decimal") << "17" << 17 << "";
    // Hexadecimal is accepted with 0x, 0X or $ in front, and the digits in either case: 0x1F is 16
    // + 15 = 31, and $10 is 16.
    QTest::newRow("hexadecimal 0x") << "0x1F" << 31 << "";
    QTest::newRow("hexadecimal 0X") << "0X1f" << 31 << "";
    QTest::newRow("hexadecimal $") << "$10" << 16 << "";
    QTest::newRow("negative") << "-32768" << -32768 << "";
    QTest::newRow("largest") << "32767" << 32767 << "";
    QTest::newRow("empty") << "" << 0 << "";
    // Text that is not a number as a whole reads as 0 without an error; "12a" is not cut down to
    // 12.
    QTest::newRow("number text") << "№ 0006" << 0 << "";
    QTest::newRow("trailing letter") << "12a" << 0 << "";
    // A proper number outside -32768 to 32767 raises an error instead of turning into 0, so a
    // count that is too big is not mistaken for a missing one.
    QTest::newRow("above 16 bits") << "32768" << 0 << "Range check error";
    QTest::newRow("below 16 bits") << "-40000" << 0 << "Range check error";
}

void TestSettingsFile::integerKeys() {
    QFETCH(QString, value);
    QFETCH(int, number);
    QFETCH(QString, error);
    // Each row runs twice, first for Setting / Number and then for Header / Number.
    for (const bool count : {false, true}) {
        const QString section = count ? "Header" : "Setting";
        // The other integer key holds a different number, so the two are not mixed up.
        const QString other = count ? "Setting" : "Header";
        // The key under test comes last, so leaving its line out gives an empty section. In the
        // "missing" row the result must be 0, not the 999 of the other section.
        QStringList lines{"[" + other + "]", "Number=999", "[" + section + "]"};
        if (value != "<none>")
            lines << "Number=" + value;
        writeSettings(lines);
        int read = 0;
        const QString raised =
            errorOf([&] { read = count ? readNewPassportCount() : readSettingNumber(); });
        QCOMPARE(raised, error);
        // After an error the value in read is still the initial 0 and says nothing, so it is
        // compared only when the call succeeded.
        if (error.isEmpty())
            QCOMPARE(read, number);
    }
}

void TestSettingsFile::integerWritesArePlainDecimal() {
    int held = 0;
    // With no settings file the held count is 0, so 17 is a step up and needs no agreement. The
    // new file gets Header before Setting, with the same number in both.
    QVERIFY(km5::setNewPassportCount(17, std::nullopt, &held));
    QCOMPARE(readBytes(settings()), iniBytes({"[Header]", "Number=17", "[Setting]", "Number=17"}));
    // Going from 17 down to -5 needs agreement, given here as the second argument, the count the
    // user agreed to leave.
    QVERIFY(km5::setNewPassportCount(-5, 17, &held));
    QCOMPARE(readBytes(settings()), iniBytes({"[Header]", "Number=-5", "[Setting]", "Number=-5"}));
    // Negative counts go on upwards like others: -5 + 1 = -4, returned and stored under both keys.
    QCOMPARE(km5::reserveNewPassportNumber(), -4);
    QCOMPARE(readNewPassportCount(), -4);
    QCOMPARE(readSettingNumber(), -4);
}

// New passport: the count as the file holds it at that moment, plus one,
// becomes the count and Setting / Number; every other line stays.
void TestSettingsFile::reserveNewPassportNumber_data() {
    QTest::addColumn<QString>("count"); // Header / Number before; "<none>": missing
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("error");
    // A missing count is taken as 0, so the first number is 1; the text in the "older store" row
    // gives the same.
    QTest::newRow("no count yet") << "<none>" << 1 << "";
    QTest::newRow("decimal") << "6" << 7 << "";
    // 0x1F is 31, so the next number is 32, and it is written back in decimal.
    QTest::newRow("hexadecimal") << "0x1F" << 32 << "";
    QTest::newRow("number text of an older store") << "№ 0006" << 1 << "";
    // 32767 reads without error but plus one no longer fits 16 bits, so this fails in the
    // addition; 40000 already fails in the reading.
    QTest::newRow("largest") << "32767" << 0 << "Integer overflow";
    QTest::newRow("out of range") << "40000" << 0 << "Range check error";
}

void TestSettingsFile::reserveNewPassportNumber() {
    QFETCH(QString, count);
    QFETCH(int, number);
    QFETCH(QString, error);
    // Setting / Number starts at 3, unlike any count in the rows, to show which key is counted up:
    // with a count of 6 the result is 7, not 4. The comment line, FilePath, Town and the Sign
    // section are there to be kept.
    QStringList lines{"; hand-made", "[Setting]", "FilePath=/data/",
                      "Number=3",    "[Header]",  "Town=Тверь"};
    if (count != "<none>")
        lines << "Number=" + count;
    lines << "[Sign]"
          << "Poveritel=Петров";
    writeSettings(lines);
    const QByteArray before = readBytes(settings());
    int reserved = 0;
    QCOMPARE(errorOf([&] { reserved = km5::reserveNewPassportNumber(); }), error);
    // A refused number leaves the file byte for byte as it was; neither of the two keys may be
    // changed ahead of the error.
    if (!error.isEmpty()) {
        QCOMPARE(readBytes(settings()), before);
        return;
    }
    QCOMPARE(reserved, number);
    QStringList expected = lines;
    const QString numberLine = "Number=" + QString::number(number);
    // Index 3 is the Number line of Setting, which takes the reserved number.
    expected[3] = numberLine;
    // A missing count is added at the end of its own section: index 6 is then the "[Sign]" line,
    // and the new line goes in before it. Otherwise index 6 is the old count and is replaced where
    // it stands.
    if (count == "<none>")
        expected.insert(6, numberLine);
    else
        expected[6] = numberLine;
    QCOMPARE(readBytes(settings()), iniBytes(expected));
}

// The number dialog's store: a count lower than the file's moves the
// numbering back and is written only where the user agreed to go back from
// the count the file holds (or from a higher one).
void TestSettingsFile::setNewPassportCount_data() {
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("agreedFrom"); // -1: not agreed
    QTest::addColumn<bool>("written");
    QTest::newRow("higher") << 120 << 150 << -1 << true;
    QTest::newRow("the same") << 120 << 120 << -1 << true;
    QTest::newRow("lower, not agreed") << 120 << 5 << -1 << false;
    QTest::newRow("lower, agreed from this count") << 120 << 5 << 120 << true;
    // The agreement covers any held count up to the agreed one: 110 is not above 120, so 5 is
    // written.
    QTest::newRow("lower, agreed from a higher count") << 110 << 5 << 120 << true;
    // The file has moved from 120 to 130 since the user was asked, so numbers were given out that
    // the agreement did not cover, and nothing is written.
    QTest::newRow("count moved on since the question") << 130 << 5 << 120 << false;
}

void TestSettingsFile::setNewPassportCount() {
    QFETCH(int, held);
    QFETCH(int, count);
    QFETCH(int, agreedFrom);
    QFETCH(bool, written);
    writeSettings({"[Setting]", "FilePath=/data/", "Number=1", "[Header]",
                   "Number=" + QString::number(held), "Town=Тверь"});
    const QByteArray before = readBytes(settings());
    // -1 occurs as a held count in no row, so the comparison below proves that the call filled it
    // in.
    int found = -1;
    QCOMPARE(km5::setNewPassportCount(
                 count, agreedFrom < 0 ? std::nullopt : std::optional(agreedFrom), &found),
             written);
    // The count in the file is reported whether or not the new one was written.
    QCOMPARE(found, held);
    if (!written) {
        QCOMPARE(readBytes(settings()), before);
        return;
    }
    const QString n = QString::number(count);
    QCOMPARE(readBytes(settings()), iniBytes({"[Setting]", "FilePath=/data/", "Number=" + n,
                                              "[Header]", "Number=" + n, "Town=Тверь"}));
}

// While another workstation holds the lock every change waits, then raises
// the busy error and changes nothing; reading goes on without the lock.
void TestSettingsFile::busySettingsFileChangesNothing() {
    writeSettings({"[Setting]", "FilePath=/data/", "Number=4", "[Header]", "Number=4"});
    const QByteArray before = readBytes(settings());
    // Plays the other workstation from within this process, so the busy errors below depend on the
    // lock also holding between two users in one process.
    FileLock other(settings());
    QVERIFY(other.lock(0));
    setSettingsLockWait(200);
    const QString busy = "Файл настроек занят другим рабочим местом: " + settings();
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(errorOf([] { writeFilePath("/x/"); }), busy);
    // The clock covers the first change alone: it must have tried for the whole 200 ms before
    // giving up. The later calls are checked for the error, not the time.
    QVERIFY2(clock.elapsed() >= 200, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(errorOf([] { km5::reserveNewPassportNumber(); }), busy);
    QCOMPARE(errorOf([] { storeTemplate(PlainPassport()); }), busy);
    int held = 0;
    QCOMPARE(errorOf([&] { km5::setNewPassportCount(9, std::nullopt, &held); }), busy);
    // These reads run while the other lock is still held.
    QCOMPARE(readBytes(settings()), before);
    QCOMPARE(readNewPassportCount(), 4);
    QCOMPARE(km5::readFilePath(), QStringLiteral("/data/"));
    other.unlock();
    // The failed attempts used up no number: 4 is followed by 5.
    QCOMPARE(km5::reserveNewPassportNumber(), 5);
    // The settings file itself was locked: nothing was made beside it.
    QVERIFY(!QFileInfo::exists(settings() + ".lock"));
}

void TestSettingsFile::everyCallOpensTheFileAfresh() {
    writeFilePath("/a/");
    // Replaces the file behind the functions' back. A copy kept from the write above would still
    // answer /a/ and know no Number.
    writeSettings({"[Setting]", "FilePath=/b/", "Number=4"});
    QCOMPARE(km5::readFilePath(), QStringLiteral("/b/"));
    QCOMPARE(readSettingNumber(), 4);
    QVERIFY(QFile::remove(settings()));
    // With the file gone the path falls back to the executable's folder, not to the last value
    // read.
    QCOMPARE(km5::readFilePath(), m_dir->path() + u'/');
    // Another executable name means another settings file.
    AppServices::setExeName(m_dir->filePath("other"));
    writeFilePath("/c/");
    QVERIFY(QFile::exists(m_dir->filePath("other.ini")));
    // km5.ini was removed above and must not come back when the path is written under the other
    // name.
    QVERIFY(!QFile::exists(settings()));
}

// Storing the template rewrites the three passport sections and nothing
// else, and Header / Number keeps the new-passport count, so the numbering
// goes on after a store instead of starting again at № 0001.
void TestSettingsFile::storeTemplateKeepsSettingAndCount_data() {
    QTest::addColumn<QString>("count"); // Header / Number before; "<none>": missing
    QTest::addColumn<int>("countAfter");
    // A count that can be read survives the store by value: 0x1F must read as 31 afterwards, in
    // whatever form it is written.
    QTest::newRow("count kept") << "6" << 6;
    QTest::newRow("hexadecimal count kept") << "0x1F" << 31;
    QTest::newRow("no count yet") << "<none>" << 0;
    // Text that reads as 0 is no count to keep, so 0 takes its place.
    QTest::newRow("number text of an older store") << "№ 0006" << 0;
}

void TestSettingsFile::storeTemplateKeepsSettingAndCount() {
    QFETCH(QString, count);
    QFETCH(int, countAfter);
    QStringList lines{"[Setting]", "FilePath=/data/", "Number=5", "[Header]", "Town=Старый"};
    if (count != "<none>")
        lines << "Number=" + count;
    lines << "[Sign]"
          << "Poveritel=Старый";
    writeSettings(lines);

    PlainPassport passport;
    // This number belongs to the passport and must not reach the file, where the same key holds
    // the count.
    passport.setText("NumberProtocolEdit", QStringLiteral("№ 0042"));
    passport.setText("TownEdit", QStringLiteral("г. Тверь"));
    storeTemplate(passport);

    QCOMPARE(km5::readFilePath(), QStringLiteral("/data/"));
    QCOMPARE(readSettingNumber(), 5);
    QCOMPARE(readNewPassportCount(), countAfter);
    const QByteArray bytes = readBytes(settings());
    // Setting is still first and unchanged, with Header straight after it, so the store rewrote
    // its sections in place.
    QVERIFY(bytes.startsWith(iniBytes({"[Setting]", "FilePath=/data/", "Number=5", "[Header]"})));
    QVERIFY(bytes.contains(iniBytes({"Town=г. Тверь"})));
    QVERIFY(!bytes.contains(iniBytes({"Number=№ 0042"})));
    // The signer was not set in this test: the value comes from PlainPassport itself and replaces
    // the one in the old file.
    QVERIFY(bytes.contains(iniBytes({"[Sign]", "Poveritel=Иванов И.И."})));
}

// Without a settings file the template makes the whole file, laid out as a
// passport file with the count 0 in place of the number.
void TestSettingsFile::storeTemplateFromScratch() {
    storeTemplate(PlainPassport());
    const QByteArray bytes = readBytes(settings());
    // The date is the one fixed in init(), its one-digit day padded with blanks.
    QVERIFY(bytes.startsWith(iniBytes({"[Header]", "FirmName=Квадрион", "Town=г. Энск",
                                       "Date=  6 мая 2000г.", "Number=0", "OwnerFirm=Квадрион"})));
    QVERIFY(bytes.endsWith(
        iniBytes({"[Sign]", "Poveritel=Иванов И.И.", "SertificatNumber=___Н12478_______"})));
    // Together with the checks of the beginning and the end, the number of line ends shows that
    // the middle of the file has neither missing nor extra lines.
    QCOMPARE(bytes.count("\r\n"), 24);
    QCOMPARE(readNewPassportCount(), 0);
}

void TestSettingsFile::loadTemplate() {
    // No settings file: nothing changes.
    PlainPassport untouched;
    km5::loadTemplate(untouched);
    QCOMPARE(untouched.changeCount(), 0);

    // Only the count: the number field alone takes it; the new-passport
    // command puts its own number there afterwards.
    QCOMPARE(km5::reserveNewPassportNumber(), 1);
    PlainPassport countOnly;
    km5::loadTemplate(countOnly);
    QCOMPARE(countOnly.changeCount(), 1);
    // The field gets the bare count as text, without the number sign or leading zeros a passport
    // number may carry.
    QCOMPARE(countOnly.text("NumberProtocolEdit"), QStringLiteral("1"));

    // A stored template comes back into every other field.
    PlainPassport source;
    int n = 0;
    // Every edit field gets its own numbered text, so two fields exchanged on the way through the
    // file would show.
    for (const ElementSpec *f : storedFields()) {
        if (f->kind == ElementKind::Edit)
            source.setElementText(*f, QStringLiteral("шаблон %1").arg(++n));
    }
    source.setText("RzMaskEdit", QStringLiteral(" Rz 12 "));
    storeTemplate(source);
    PlainPassport target;
    // The target starts with a different mask text, so the comparison below passes only if the
    // stored value was really loaded.
    target.setText("RzMaskEdit", QStringLiteral(" Rz    "));
    km5::loadTemplate(target);
    for (const ElementSpec *f : storedFields()) {
        // The number field is left out because its key held the count and not the source's text;
        // it is checked on its own below.
        if (f->qname() != u"NumberProtocolEdit")
            QCOMPARE(target.elementText(*f), source.elementText(*f));
    }
    QCOMPARE(target.text("NumberProtocolEdit"), QStringLiteral("1"));
}

void TestSettingsFile::unwritableSettingsFile() {
    // The folder is missing, and a write does not make it, so the settings file cannot be created.
    AppServices::setExeName(m_dir->filePath("no such folder/km5"));
    const QString name = m_dir->filePath("no such folder/km5.ini");
    const QString expected = "Unable to write to " + name;
    QCOMPARE(errorOf([] { storeTemplate(PlainPassport()); }), expected);
    QCOMPARE(errorOf([] { writeFilePath("/x/"); }), expected);
    QCOMPARE(errorOf([] { km5::reserveNewPassportNumber(); }), expected);
    int held = 0;
    QCOMPARE(errorOf([&] { km5::setNewPassportCount(1, std::nullopt, &held); }), expected);
    // Reading such a file is only a missing file.
    QCOMPARE(km5::readFilePath(), m_dir->filePath("no such folder") + u'/');
    QCOMPARE(readNewPassportCount(), 0);
}

// A settings file an editor saved as "UTF-8 with BOM": the count is read
// from its Header (copies of the previous version find no Header there and
// would count from 0), and the first change writes it in Windows-1251. One
// that holds what Windows-1251 lacks is not rewritten.
void TestSettingsFile::settingsSavedAsUtf8WithMark() {
    const QStringList lines{"[Setting]", "FilePath=/данные/", "Number=41",
                            "[Header]",  "Number=41",         "Town=Тверь"};
    const QByteArray mark = "\xEF\xBB\xBF";
    writeBytes(settings(), mark + lines.join("\r\n").toUtf8() + "\r\n");
    QCOMPARE(km5::readFilePath(), QStringLiteral("/данные/"));
    QCOMPARE(km5::reserveNewPassportNumber(), 42);
    QStringList expected = lines;
    expected[2] = expected[4] = "Number=42";
    QCOMPARE(readBytes(settings()), iniBytes(expected));

    const QByteArray foreign = mark + lines.join("\r\n").toUtf8() + "\r\nTown=\xE2\x82\xB9\r\n";
    writeBytes(settings(), foreign);
    QCOMPARE(errorOf([] { km5::reserveNewPassportNumber(); }), "Unable to write to " + settings());
    QCOMPARE(readBytes(settings()), foreign);
}

// The previous version's lock file beside the settings file, which this
// user may not read: copies of that version could not be kept out, so every
// change says so and nothing is written.
void TestSettingsFile::unreadableOldLockFileChangesNothing() {
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user");
    writeSettings({"[Header]", "Number=5"});
    const QByteArray before = readBytes(settings());
    const QByteArray file = QFile::encodeName(settings());
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
    QCOMPARE(::chmod(file.constData(), 0666), 0);
    writeBytes(settings() + ".lock", {});
    QCOMPARE(::chmod((file + ".lock").constData(), 0200), 0);
    const QString expected = "Файл блокировки прежней версии программы " + settings() +
                             ".lock недоступен для чтения: номера паспортов могли бы "
                             "повториться. Изменение не выполнено.";
    QCOMPARE(test::runAsUser(1001, 1001, {},
                             [&expected] {
                                 return errorOf([] { km5::reserveNewPassportNumber(); }) ==
                                            expected &&
                                        errorOf([] { writeFilePath("/x/"); }) == expected;
                             }),
             0);
    QCOMPARE(readBytes(settings()), before);
}

// A share whose record locks do not work: every change says so by its own
// message, at once, and the file stays as it was.
void TestSettingsFile::shareWithoutLocksChangesNothing() {
    writeSettings({"[Setting]", "FilePath=/data/", "Number=4", "[Header]", "Number=4"});
    const QByteArray before = readBytes(settings());
    FileLock::setLockCall(noLocks);
    const QString message = "Файл настроек " + settings() +
                            " находится на диске без блокировок: номера паспортов могли бы "
                            "повториться. Изменение не выполнено.";
    QCOMPARE(errorOf([] { km5::reserveNewPassportNumber(); }), message);
    QCOMPARE(errorOf([] { writeFilePath("/x/"); }), message);
    QCOMPARE(errorOf([] { storeTemplate(PlainPassport()); }), message);
    // The replaced call is shared by the whole process, so the test gives it back itself;
    // cleanup() resets only the executable name and the lock wait.
    FileLock::setLockCall(nullptr);
    QCOMPARE(readBytes(settings()), before);
    QCOMPARE(readNewPassportCount(), 4);
}

// The settings file is a link to the shared file of a share that is not
// mounted now: no change makes a new file there, whose count would start
// again from 0, and each says why.
void TestSettingsFile::linkToAMissingFileChangesNothing() {
    const QString mountPoint = m_dir->filePath("share");
    QVERIFY(QDir().mkdir(mountPoint));
    const QString shared = mountPoint + "/km5.ini";
    // The link's target does not exist, but its folder does. An ordinary create through the link
    // would therefore succeed, and the refusal has to come from looking at the link first.
    QVERIFY(QFile::link(shared, settings()));
    const QString message = "Файл настроек " + settings() + " — ссылка на файл " + shared +
                            ", которого нет (общая папка не подключена?): номера паспортов "
                            "могли бы повториться. Изменение не выполнено.";
    QCOMPARE(errorOf([] { km5::reserveNewPassportNumber(); }), message);
    QCOMPARE(errorOf([] { writeFilePath("/x/"); }), message);
    QCOMPARE(errorOf([] { storeTemplate(PlainPassport()); }), message);
    int held = 0;
    QCOMPARE(errorOf([&] { km5::setNewPassportCount(1, std::nullopt, &held); }), message);
    QVERIFY(!QFileInfo::exists(shared));
    QVERIFY(QFileInfo(settings()).isSymLink());

    // Once the share is back, the link's file is the one changed.
    writeBytes(shared, iniBytes({"[Header]", "Number=41"}));
    QCOMPARE(km5::reserveNewPassportNumber(), 42);
    QCOMPARE(readNewPassportCount(), 42);
    // The change must go through the link into the shared file. Saving by putting a new file in
    // the link's place would cut this workstation off from the common count.
    QVERIFY(QFileInfo(settings()).isSymLink());
}

// A disk with no room left (here a file-size limit at the file's own size)
// takes no record of the old bytes. A New passport that changes bytes of one
// sector alone, the count keeping its length, is still issued; a change that
// spans sectors or changes the length is refused and the file stays as it was.
void TestSettingsFile::fullDiskTakesAChangeOfOneSector_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("gap");
    QTest::addColumn<bool>("issued");
    QTest::newRow("count in one sector") << 41 << 0 << true;
    QTest::newRow("count of a longer number") << 99 << 0 << false;
    QTest::newRow("the two counts in two sectors") << 41 << 600 << false;
}

void TestSettingsFile::fullDiskTakesAChangeOfOneSector() {
    QFETCH(int, count);
    QFETCH(int, gap);
    QFETCH(bool, issued);
    const QString number = QString::number(count);
    const QStringList lines{"[Setting]", "Number=" + number, "Owner=" + QString(gap, u'ж'),
                            "[Header]",  "Number=" + number, "Town=Тверь"};
    writeSettings(lines);
    const QByteArray before = readBytes(settings());
    QString error;
    {
        FileSizeLimit limit(rlim_t(before.size()));
        QVERIFY(limit.ok());
        error = errorOf([] { km5::reserveNewPassportNumber(); });
    }
    if (issued) {
        QCOMPARE(error, QString());
        QStringList expected = lines;
        expected[1] = expected[4] = "Number=" + QString::number(count + 1);
        QCOMPARE(readBytes(settings()), iniBytes(expected));
    } else {
        QCOMPARE(error, "Unable to write to " + settings());
        QCOMPARE(readBytes(settings()), before);
    }
}

// A workstation killed at any step of a change: the count reads as before
// or after it, never anything else, and the next change goes on from there.
void TestSettingsFile::killedChangeLeavesOldOrNew_data() {
    QTest::addColumn<bool>("grows");
    QTest::newRow("shrinks") << false;
    QTest::newRow("grows") << true;
}

void TestSettingsFile::killedChangeLeavesOldOrNew() {
    QFETCH(bool, grows);
    // The count's text grows (9 to 10) or shrinks (-10 to -9).
    const QStringList lines =
        grows ? QStringList{"[Header]", "Number=9", "[Setting]", "Number=9"}
              : QStringList{"[Header]", "Number=-10", "[Setting]", "Number=-10"};
    const int old = grows ? 9 : -10;
    int step = 1;
    // Moves the kill one system call further each round, until the child gets through the whole
    // change. The limit of 100 keeps the loop finite if that never happens.
    for (; step < 100; ++step) {
        // Every round starts from the old count again, so the outcome depends on this step alone
        // and not on what the last killed child left.
        writeSettings(lines);
        if (!killedReserving(step))
            break;
        const int count = readNewPassportCount();
        QVERIFY2(count == old || count == old + 1, qPrintable(QString::number(step)));
        // Both keys must tell the same story: a kill between writing one and the other may not
        // show the new number in one and the old in the other.
        QCOMPARE(readSettingNumber(), count);
    }
    // A child that was never killed would end the loop at step 1 and prove nothing; this asks for
    // at least three killed rounds.
    QVERIFY(step > 3);
    // The last child ran to its end, so the file holds the finished change: 10 in both keys when
    // growing, -9 when shrinking, with no leftover of the longer text.
    QCOMPARE(readBytes(settings()), iniBytes({"[Header]", "Number=" + QString::number(old + 1),
                                              "[Setting]", "Number=" + QString::number(old + 1)}));
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "test_settingsfile.moc"
