/*
 * Checks how a passport is saved to and loaded from an INI file in Windows-1251. SaveToFile()
 * replaces the sections Header, CommonData and Sign, keeps foreign content and throws a
 * PlatformError when it can't write; LoadFromFile() sets the fields whose keys it finds and leaves
 * the passport as it was when the file is unusable. The tests prepare files as raw bytes, call
 * these two functions and compare bytes or field texts. They share one temporary folder, which
 * initTestCase() checks before the others run, and use different file names in it.
 */
#include "document/PassportFile.h"
#include "platform/AppServices.h"
#include "platform/PlatformError.h"
#include "tests/support/PlatformErrors.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace km5;
using namespace km5::test;

using FieldTexts = QMap<QString, QString>;

namespace {

QByteArray cp1251(const QString &text) {
    QStringEncoder encoder("windows-1251");
    // The encoder works lazily: the conversion happens when the result is stored in the
    // QByteArray. The error flag means something only after that, so this line must stay ahead of
    // the check.
    QByteArray bytes = encoder.encode(text);
    Q_ASSERT(!encoder.hasError());
    return bytes;
}

// Lines of an INI file in Windows-1251, each ended by CR LF.
QByteArray iniBytes(const QStringList &lines) {
    // The join puts line ends only between the lines; the one added behind it closes the last
    // line.
    return cp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// Replaces whatever the file held. A failed check in here marks the test as failed but returns
// only from this helper, not from the test that called it.
void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readBytes(const QString &path) {
    QFile file(path);
    // The marker differs from an empty array, so a file that can't be opened is not mistaken for
    // an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// The three sections as written from the texts at start.
const QStringList PassportAtStart = {
    "[Header]",
    "FirmName=Квадрион",
    "Town=г. Энск",
    "Date=  6 мая 2000г.",
    "Number=№ 0000",
    "OwnerFirm=Квадрион",
    "KM_5Number=№ _______",
    "DateProduct= 1999г.",
    "Ref1=ультразвуковой дефектоскоп УД2-12",
    "Ref2=штангенциркуль №3388, микрометр №1290",
    "[CommonData]",
    "Diametr= 110 мм",
    "LenthEdit= 55 мм",
    "Height= 30 мм",
    "Steel= сталь Ст20",
    "Rz= Rz 5  ",
    "CenterError=_0.2_",
    "Cl=_5920_",
    "Ct=_3260_",
    "TimeKM5=_33,70_",
    "MMError=_0,10_",
    "[Sign]",
    "Poveritel=Иванов И.И.",
    "SertificatNumber=___Н12478_______",
};

// The largest file read and written.
constexpr qsizetype Limit = 16 * 1024 * 1024;

// A foreign section of comment lines, `size` bytes in all.
QByteArray foreignSection(qsizetype size) {
    // Builds exactly the requested size from 64-byte comment lines and one shorter last line. For
    // 5,000,000 bytes the heading takes 11, then 78,124 full lines fit, and 53 bytes remain for
    // the last line.
    QByteArray bytes = "[Foreign]\r\n";
    const QByteArray line = "; " + QByteArray(60, 'x') + "\r\n";
    while (bytes.size() + line.size() <= size)
        bytes += line;
    // The semicolon and CR LF take 3 bytes, so 53 remaining bytes leave 50 for the filler. The
    // remainder must be at least 3, or the result would come out longer than asked; check this
    // when calling with a new size.
    bytes += ';' + QByteArray(size - bytes.size() - 3, 'y') + "\r\n";
    return bytes;
}

// Every stored field holds a text that no test writes.
PlainPassport passportWithOtherTexts() {
    // With the usual texts at start, a field that the load skipped could still match the expected
    // value by chance. With this filling it shows.
    PlainPassport passport;
    for (const ElementSpec *f : storedFields())
        passport.setElementText(*f, QStringLiteral("другое"));
    return passport;
}

} // namespace

class TestPassportFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void writesTheKnownLayout();
    void rewriteKeepsOtherSectionsInPlace();
    void fieldsRoundTrip_data();
    void fieldsRoundTrip();
    void everyFieldRoundTrips();
    void loadTakesPresentKeysOnly_data();
    void loadTakesPresentKeysOnly();
    void badFilesLoadNothing_data();
    void badFilesLoadNothing();
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();
    void bigPassportReadsAndWrites();
    void lineBreaksAndNulWrittenAsBlanks();
    void oldValuesWrittenBackAsTheyWere_data();
    void oldValuesWrittenBackAsTheyWere();

private:
    // Deleted with everything in it when the test object goes.
    QTemporaryDir m_dir;
};

// Qt Test runs this slot before all others and skips them if it fails. The program name and the
// date are static settings of AppServices, so setting them once serves every test here.
void TestPassportFile::initTestCase() {
    QVERIFY(m_dir.isValid());
    AppServices::setExeName(m_dir.filePath("km5"));
    AppServices::setToday(QDate(2000, 5, 6));
}

void TestPassportFile::writesTheKnownLayout() {
    const QString name = m_dir.filePath("layout.km5");
    SaveToFile(PlainPassport(), name);
    const QByteArray bytes = readBytes(name);
    // Compares the whole file, so an extra blank line, another key order or a different line end
    // fails as well. The file did not exist before, which shows that saving creates it.
    QCOMPARE(bytes, iniBytes(PassportAtStart));
    // The encoding pinned byte by byte: "Квадрион" in Windows-1251.
    QVERIFY(bytes.startsWith("[Header]\r\nFirmName=\xCA\xE2\xE0\xE4\xF0\xE8\xEE\xED\r\n"));
}

// Erase then write: the passport sections move to the end in their order,
// keys of an old Header that the passport lacks are gone, everything else
// keeps its place and its lines.
void TestPassportFile::rewriteKeepsOtherSectionsInPlace() {
    const QString name = m_dir.filePath("rewrite.km5");
    // The old file sets several traps: a comment above the first section, an extra key in Header,
    // and a Number key in Setting, which must survive although Header has a key of the same name.
    writeBytes(name,
               iniBytes({"; паспорт 1999 года", "[Header]", "FirmName=Старая фирма", "Extra=1",
                         "[Setting]", "FilePath=/data/", "Number=5", "[CommonData]", "Diametr=1",
                         "[Другое]", "; заметка", "Ключ=Значение"}));
    SaveToFile(PlainPassport(), name);
    QCOMPARE(readBytes(name),
             iniBytes(QStringList{"; паспорт 1999 года", "[Setting]", "FilePath=/data/", "Number=5",
                                  "[Другое]", "; заметка", "Ключ=Значение"} +
                      PassportAtStart));
}

// What one field reads back after a save and a load into a passport with
// other texts.
void TestPassportFile::fieldsRoundTrip_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("readBack");
    // Masked texts come back exactly, the blank literal of Rz included.
    QTest::newRow("Rz at start") << "RzMaskEdit"
                                 << " Rz 5  "
                                 << " Rz 5  ";
    QTest::newRow("Rz empty") << "RzMaskEdit"
                              << " Rz    "
                              << " Rz    ";
    QTest::newRow("Rz middle digit") << "RzMaskEdit"
                                     << " Rz  5 "
                                     << " Rz  5 ";
    QTest::newRow("Rz last digit") << "RzMaskEdit"
                                   << " Rz   7"
                                   << " Rz   7";
    QTest::newRow("Rz full") << "RzMaskEdit"
                             << " Rz 123"
                             << " Rz 123";
    QTest::newRow("Cl empty") << "ClMaskEdit"
                              << "_    _"
                              << "_    _";
    QTest::newRow("Cl gap") << "ClMaskEdit"
                            << "_6 1 _"
                            << "_6 1 _";
    QTest::newRow("CenterError empty") << "CenterErrorMaskEdit"
                                       << "_ . _"
                                       << "_ . _";
    QTest::newRow("TimeKM5 partial") << "TimeKM5MaskEdit"
                                     << "_ 3,7 _"
                                     << "_ 3,7 _";
    QTest::newRow("MMError") << "MMErrorMaskEdit"
                             << "_0,05_"
                             << "_0,05_";
    // Plain texts: the reading rule trims blanks at both ends.
    QTest::newRow("leading blank") << "DiametrEdit"
                                   << " 110 мм"
                                   << "110 мм";
    QTest::newRow("two leading blanks") << "HeaderDataEdit"
                                        << "  6 мая 2000г."
                                        << "6 мая 2000г.";
    QTest::newRow("trailing blanks") << "PoveritelEdit"
                                     << "Петров П.П.  "
                                     << "Петров П.П.";
    QTest::newRow("inner blanks kept") << "SteelEdit"
                                       << "сталь   Ст45"
                                       << "сталь   Ст45";
    QTest::newRow("empty") << "Ref2Edit"
                           << ""
                           << "";
    QTest::newRow("equals sign") << "Ref1Edit"
                                 << "a=b=c"
                                 << "a=b=c";
    // A value in brackets stays a value, because its line begins with the key and not with the
    // bracket.
    QTest::newRow("brackets") << "TownEdit"
                              << "[Sign]"
                              << "[Sign]";
    QTest::newRow("quotes kept") << "OwnerFirmEdit"
                                 << "\"Квадрион\""
                                 << "\"Квадрион\"";
    QTest::newRow("line break cannot make a section") << "Ref1Edit"
                                                      << "x\n[Setting]"
                                                      << "x [Setting]";
    // Loading keeps the first 255 characters. The encoding uses one byte per character, so that is
    // 255 bytes in the file too.
    QTest::newRow("longer than a short string")
        << "OwnerFirmEdit" << QString(300, u'ж') << QString(255, u'ж');
}

void TestPassportFile::fieldsRoundTrip() {
    QFETCH(QString, field);
    QFETCH(QString, written);
    QFETCH(QString, readBack);
    const QString name = m_dir.filePath("roundtrip.km5");
    // Saving keeps foreign content of an existing file, so the file of the previous row is removed
    // to let each row start from nothing.
    QFile::remove(name);
    PlainPassport source;
    source.setText(field.toStdString(), written);
    SaveToFile(source, name);
    QCOMPARE(readBytes(name).count("\r\n"), 24); // three sections, 21 keys, nothing more

    PlainPassport target = passportWithOtherTexts();
    LoadFromFile(target, name);
    // Before the load this field held a filler text, so the expected value can only have come from
    // the file.
    QCOMPARE(target.text(field.toStdString()), readBack);
}

// Every field goes to its own key: distinct values all come back to their
// own fields (the masked texts at start differ from one another).
void TestPassportFile::everyFieldRoundTrips() {
    PlainPassport source;
    int n = 0;
    for (const ElementSpec *f : storedFields()) {
        // Counts masked fields too, so a number is the field's position in the file: the first is
        // 1 and the last, SertificatNumberEdit, is 21. The generated texts have no outer blanks,
        // which loading would trim.
        ++n;
        if (f->kind == ElementKind::Edit)
            source.setElementText(*f, QStringLiteral("поле %1").arg(n));
    }
    const QString name = m_dir.filePath("every.km5");
    SaveToFile(source, name);
    PlainPassport target = passportWithOtherTexts();
    LoadFromFile(target, name);
    // Two fields with swapped keys would still load without complaint; distinct values make the
    // swap visible.
    for (const ElementSpec *f : storedFields())
        QCOMPARE(target.elementText(*f), source.elementText(*f));
    // The footer date is not stored and keeps its own text.
    QCOMPARE(target.text("FooterDataEdit"), QStringLiteral("24 августа 1999г."));
}

// The second column maps field names to the texts expected after loading. Fields not listed must
// keep their text at start.
void TestPassportFile::loadTakesPresentKeysOnly_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<FieldTexts>("changed");
    QTest::newRow("only Sign") << iniBytes(
                                      {"[Sign]", "Poveritel=Петров П.П.", "SertificatNumber=Н-5"})
                               << FieldTexts{{"PoveritelEdit", "Петров П.П."},
                                             {"SertificatNumberEdit", "Н-5"}};
    QTest::newRow("no CommonData")
        << iniBytes({"[Header]", "FirmName=ООО Тест", "Date=1 мая 2001г.", "Number=№ 0042",
                     "[Sign]", "Poveritel=Петров П.П."})
        << FieldTexts{{"PoveritelFirmEdit", "ООО Тест"},
                      {"HeaderDataEdit", "1 мая 2001г."},
                      {"NumberProtocolEdit", "№ 0042"},
                      {"PoveritelEdit", "Петров П.П."}};
    // An empty value is not the same as a missing key: it clears the field, while a missing key
    // leaves it alone.
    QTest::newRow("present but empty")
        << iniBytes({"[Header]", "Ref2="}) << FieldTexts{{"Ref2Edit", ""}};
    QTest::newRow("names without regard to case")
        << iniBytes({"[HEADER]", "firmname=ООО Тест", "[commondata]", "RZ= Rz 9  "})
        << FieldTexts{{"PoveritelFirmEdit", "ООО Тест"}, {"RzMaskEdit", " Rz 9  "}};
    // The text at start is the same with a leading blank, so trimming alone makes this a change.
    QTest::newRow("leading blank trimmed")
        << iniBytes({"[CommonData]", "Diametr= 110 мм"}) << FieldTexts{{"DiametrEdit", "110 мм"}};
    QTest::newRow("masked values as written")
        << iniBytes({"[CommonData]", "Cl=_6000_", "MMError=_0,05_", "CenterError=_1.5_"})
        << FieldTexts{{"ClMaskEdit", "_6000_"},
                      {"MMErrorMaskEdit", "_0,05_"},
                      {"CenterErrorMaskEdit", "_1.5_"}};
    // The two values equal the texts at start, so the load finds both keys but the counter must
    // stay at zero.
    QTest::newRow("same texts change nothing")
        << iniBytes(PassportAtStart.mid(0, 2) + QStringList{"[CommonData]", "Cl=_5920_"})
        << FieldTexts{};
    // A line without an equals sign, a line without a key and a commented key are all passed over,
    // and the real Town below them still counts.
    QTest::newRow("stray lines ignored")
        << iniBytes({"[Header]", "just text", "=orphan", "; Town=нет", "Town=г. Тверь"})
        << FieldTexts{{"TownEdit", "г. Тверь"}};
    QTest::newRow("keys above the first section unreachable")
        << iniBytes({"FirmName=ООО Тест", "[Sign]", "Poveritel=Петров П.П."})
        << FieldTexts{{"PoveritelEdit", "Петров П.П."}};
    // Line feeds alone are accepted, and the last line needs no line end.
    QTest::newRow("LF line ends") << cp1251(
                                         "[Header]\nTown=г. Тверь\n[Sign]\nPoveritel=Петров П.П.")
                                  << FieldTexts{{"TownEdit", "г. Тверь"},
                                                {"PoveritelEdit", "Петров П.П."}};
    QTest::newRow("long value cut") << iniBytes({"[Header]", "Ref1=" + QString(400, u'я')})
                                    << FieldTexts{{"Ref1Edit", QString(255, u'я')}};
    QTest::newRow("empty file") << QByteArray() << FieldTexts{};
}

void TestPassportFile::loadTakesPresentKeysOnly() {
    QFETCH(QByteArray, file);
    QFETCH(FieldTexts, changed);
    const QString name = m_dir.filePath("load.km5");
    writeBytes(name, file);
    PlainPassport passport;
    LoadFromFile(passport, name);
    const PlainPassport atStart;
    // Goes through every element, not only the listed ones, so a value that lands in a wrong field
    // is found too.
    for (const ElementSpec &e : elements())
        QCOMPARE(passport.elementText(e), changed.value(e.qname(), atStart.elementText(e)));
    // One change per listed field: no field may be set twice with differing texts, or touched and
    // put back.
    QCOMPARE(passport.changeCount(), int(changed.size()));
    QCOMPARE(readBytes(name), file); // reading writes nothing
}

void TestPassportFile::badFilesLoadNothing_data() {
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"missing", "folder", "binary", "utf16", "huge", "unreadable"})
        QTest::newRow(kind) << kind;
}

void TestPassportFile::badFilesLoadNothing() {
    QFETCH(QString, kind);
    // A well-formed passport with another firm name. Most of the bad files contain it, so a load
    // that overlooks what is wrong with them would change the field checked below.
    const QByteArray passport = iniBytes({"[Header]", "FirmName=ООО Тест"});
    const QString name = m_dir.filePath("bad-" + kind + ".km5");
    QByteArray content;
    if (kind == "folder") {
        QVERIFY(QDir(m_dir.path()).mkpath(name));
    } else if (kind == "binary") {
        // The length is given because the constructor would otherwise stop at the first NUL: 1 + 3
        // + 3 + 3 = 10 bytes. The literal is split after \x7f because the E that follows is a
        // hexadecimal digit and would be read as part of the escape.
        content = QByteArray("\x7f"
                             "ELF\x02\x01\x01\0\0\0",
                             10) +
                  "\r\n" + passport;
    } else if (kind == "utf16") {
        const QString text = QStringLiteral("[Header]\r\nFirmName=ООО Тест\r\n");
        // Copies the string's 16-bit units as they lie in memory, two bytes each and without a
        // byte order mark. Every ASCII character therefore brings a zero byte with it.
        content = QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    } else if (kind == "huge") {
        // The total is Limit + 1 bytes, one more than allowed. The contents are otherwise fine, so
        // only the size can be the reason for refusing.
        content = passport + foreignSection(Limit + 1 - passport.size());
    } else if (kind == "unreadable") {
        if (runningAsRoot())
            QSKIP("root reads any file");
        content = passport;
    }
    // Empty for a missing file and for a folder, where nothing is to be written.
    if (!content.isEmpty()) {
        writeBytes(name, content);
        // The rights are taken away after writing, leaving a file that exists but can't be opened
        // for reading.
        if (kind == "unreadable")
            QVERIFY(QFile::setPermissions(name, QFileDevice::WriteOwner));
    }
    PlainPassport fields;
    LoadFromFile(fields, name);
    QCOMPARE(fields.changeCount(), 0);
    QCOMPARE(fields.text("PoveritelFirmEdit"), QStringLiteral("Квадрион"));
    // A load must not create the file it failed to find.
    if (kind == "missing")
        QVERIFY(!QFile::exists(name));
    if (kind == "unreadable")
        QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The old file stays byte for byte, and no stray file is left beside it.
void TestPassportFile::failedWriteKeepsTheOldFile_data() {
    QTest::addColumn<QString>("kind");
    for (const char *kind :
         {"read-only file", "read-only folder", "disk full", "missing folder", "target is a folder",
          "unreadable file", "oversized file", "would grow past the limit"})
        QTest::newRow(kind) << kind;
}

void TestPassportFile::failedWriteKeepsTheOldFile() {
    QFETCH(QString, kind);
    const bool permissions =
        kind == "read-only file" || kind == "read-only folder" || kind == "unreadable file";
    // Permissions don't hold root back, so two of these rows would prove nothing there. The
    // read-only file is still tested for root: saving has to refuse it even where the system would
    // let the write through.
    if (permissions && kind != "read-only file" && runningAsRoot())
        QSKIP("root writes and reads regardless of permissions");

    // Each row gets a folder of its own, so the listing at the end can expect a single entry and
    // changed folder rights can't disturb other tests.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray old =
        iniBytes({"[Setting]", "FilePath=/data/", "[Header]", "FirmName=Старая"});
    QString name = dir.filePath("old.km5");
    if (kind == "oversized file")
        writeBytes(name, old + foreignSection(Limit + 1 - old.size()));
    else if (kind == "would grow past the limit") // the passport adds some 700 bytes
        writeBytes(name, old + foreignSection(Limit - 100 - old.size()));
    else
        writeBytes(name, old);
    // Has to be read before the rights change, since one row makes the file unreadable.
    const QByteArray before = readBytes(name);

    if (kind == "read-only file")
        QVERIFY(QFile::setPermissions(name, QFileDevice::ReadOwner));
    else if (kind == "read-only folder")
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    else if (kind == "unreadable file")
        QVERIFY(QFile::setPermissions(name, QFileDevice::WriteOwner));
    else if (kind == "missing folder")
        name = dir.filePath("no such folder/new.km5");
    else if (kind == "target is a folder")
        name = dir.path();

    // A file-size limit makes every write beyond 100 bytes fail, as a full
    // disk does; it works for root too.
    rlimit saved{};
    const bool limitSize = kind == "disk full";
    if (limitSize) {
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default this signal ends the process. When it is ignored, the write that exceeds the
        // limit returns an error, which the program can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered; it can be raised again up to the hard limit without
        // special rights.
        small.rlim_cur = 100;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    // Stays empty if nothing is thrown, so a save that wrongly succeeds fails the comparison of
    // messages below.
    QString message;
    try {
        SaveToFile(PlainPassport(), name);
    } catch (const PlatformError &e) {
        message = e.message();
    }
    // The limit applies to the whole process. It is lifted before any check, because a failed
    // check leaves the function and later writes would then fail too.
    if (limitSize) {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    // The rights come back before the checks, since the old file must be readable again, and
    // before the temporary folder is removed. The folder goes first, as its files are reached
    // through it.
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(dir.filePath("old.km5"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QCOMPARE(message, "Unable to write to " + name);
    QCOMPARE(readBytes(dir.filePath("old.km5")), before);
    // Hidden entries are included so that a temporary file left by a broken save is found even if
    // its name starts with a dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"old.km5"});
}

// A passport far beyond its usual size, grown by foreign content, is still a
// passport: its fields load, and writing keeps the foreign content.
void TestPassportFile::bigPassportReadsAndWrites() {
    const QString name = m_dir.filePath("big.km5");
    const QByteArray header = iniBytes({"[Header]", "FirmName=Большая фирма", "Town=Тверь"});
    const QByteArray foreign = foreignSection(5 * 1000 * 1000);
    writeBytes(name, header + foreign);
    PlainPassport fields;
    LoadFromFile(fields, name);
    QCOMPARE(fields.text("PoveritelFirmEdit"), QStringLiteral("Большая фирма"));
    QCOMPARE(fields.text("TownEdit"), QStringLiteral("Тверь"));
    SaveToFile(fields, name);
    const QString small = m_dir.filePath("small.km5");
    // Saving the same fields to a new file gives the three passport sections alone.
    SaveToFile(fields, small);
    // The old Header stood in front of the foreign section. After the rewrite it is gone from
    // there, the foreign bytes are unchanged, and the new sections follow them.
    QVERIFY(readBytes(name) == foreign + readBytes(small));
}

// NUL, CR and LF in a field (text put in by the program) are written as
// blanks, so the file stays readable and no value makes a line of its own;
// every other control character is written as it is.
void TestPassportFile::lineBreaksAndNulWrittenAsBlanks() {
    const QString name = m_dir.filePath("controls.km5");
    PlainPassport fields;
    fields.setElementText(element("OwnerFirmEdit"),
                          QStringLiteral("ООО") + QChar(u'\0') + QStringLiteral("Тест\x01\x7f"));
    // CR and LF become one blank each, so two blanks stand before [Sign] in the expected line. The
    // tab and the escape character stay, even at the very start of the value.
    fields.setElementText(element("Ref2Edit"), QStringLiteral("\x1bмикрометр\tМК\r\n[Sign]"));
    SaveToFile(fields, name);
    const QByteArray bytes = readBytes(name);
    QVERIFY(!bytes.contains('\0'));
    // The line ends on both sides are part of the search, so the whole line has to match and not
    // just a piece of it.
    QVERIFY(bytes.contains(cp1251(QStringLiteral("\r\nOwnerFirm=ООО Тест\x01\x7f\r\n"))));
    QVERIFY(bytes.contains(cp1251(QStringLiteral("\r\nRef2=\x1bмикрометр\tМК  [Sign]\r\n"))));
    QCOMPARE(bytes.count("\r\n[Sign]\r\n"), 1);
    PlainPassport loaded = passportWithOtherTexts();
    LoadFromFile(loaded, name);
    QCOMPARE(loaded.text("OwnerFirmEdit"), QStringLiteral("ООО Тест\x01\x7f"));
    QCOMPARE(loaded.text("Ref2Edit"), QStringLiteral("\x1bмикрометр\tМК  [Sign]"));
    // This key belongs to the real Sign section, so its value shows that the bracketed text inside
    // Ref2 did not open a section too early.
    QCOMPARE(loaded.text("PoveritelEdit"), fields.text("PoveritelEdit"));
}

// An old passport whose values hold tabs or other control characters comes
// back byte for byte when it is opened and written again.
void TestPassportFile::oldValuesWrittenBackAsTheyWere_data() {
    QTest::addColumn<QByteArray>("file"); // empty: the passport at start, Ref1 below
    QTest::addColumn<QByteArray>("ref1"); // the bytes of Ref1's value
    QTest::newRow("tab, the short file")
        << QByteArray("[Header]\r\nRef1=a\tb\r\n") << QByteArray("a\tb");
    QTest::newRow("tab") << QByteArray() << QByteArray("\xF3\xE4\t\xEC\xEC");
    QByteArray controls;
    // Gives the 29 characters from 1 to 31 without LF and CR, which would end the line.
    for (char c = 1; c < 0x20; ++c)
        if (c != '\n' && c != '\r')
            controls += c;
    // The letters at both ends keep the control characters inside the value, so trimming plays no
    // part here. DEL and b are separate literals because b is a hexadecimal digit and would extend
    // the escape.
    QTest::newRow("every control character but CR and LF, and DEL")
        << QByteArray() << "a" + controls + "\x7F" + "b";
    // Vertical tab and form feed count as white space for QString::trimmed(), so this row holds
    // only if loading strips nothing but blanks.
    QTest::newRow("leading control characters") << QByteArray() << QByteArray("\x01\x0B\x0C\x1F x");
}

void TestPassportFile::oldValuesWrittenBackAsTheyWere() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, ref1);
    if (file.isEmpty()) {
        file = iniBytes(PassportAtStart);
        // The pattern is 7 bytes long, so this is the first byte of the value. Starting the
        // pattern with CR LF ties it to the beginning of a line.
        const qsizetype at = file.indexOf("\r\nRef1=") + 7;
        // Replaces the bytes up to the next CR LF and leaves the line end in place.
        file.replace(at, file.indexOf("\r\n", at) - at, ref1);
    }
    const QString name = m_dir.filePath("old.km5");
    writeBytes(name, file);
    PlainPassport fields = passportWithOtherTexts();
    LoadFromFile(fields, name);
    // The text is encoded again and compared as bytes, so a character lost in loading is not
    // blamed on the saving that follows.
    QCOMPARE(cp1251(fields.text("Ref1Edit")), ref1);
    SaveToFile(fields, name);
    const QByteArray written = readBytes(name);
    // Only this line is compared, because the short file lacks the other keys and saving adds
    // them.
    QVERIFY2(written.contains("\r\nRef1=" + ref1 + "\r\n"), written.constData());
}

QTEST_GUILESS_MAIN(TestPassportFile)
#include "test_passportfile.moc"
