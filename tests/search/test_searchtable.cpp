#include "platform/AppServices.h"
#include "platform/IniFile.h"
#include "platform/PlatformError.h"
#include "platform/ShortString.h"
#include "search/GridSort.h"
#include "search/HeaderReading.h"
#include "search/PassportFolder.h"
#include "search/SearchTable.h"

#include <atomic>
#include <fcntl.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace km5;

namespace {

void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

// A passport header in Windows-1251: "24 августа 1999г.", "№ 0006", "НИИ", "123".
const QByteArray FullHeader = "[Header]\r\n"
                              "Date=24 \xE0\xE2\xE3\xF3\xF1\xF2\xE0 1999\xE3.\r\n"
                              "Number=\xB9 0006\r\n"
                              "OwnerFirm=\xCD\xC8\xC8\r\n"
                              "KM_5Number=123\r\n"
                              "[CommonData]\r\n"
                              "Date=ignored\r\n";

// Stands in a header value whose key or section is missing, or whose file cannot be read. A key
// that is present but empty gives an empty string instead.
const QString Net = QStringLiteral("НЕТ");

} // namespace

class TestSearchTable : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void newTableHasHeaderAndOneEmptyRow();
    void rowCountDropsAndAddsRowsKeepingHeader();
    void cellsOutsideReadEmptyAndRefuseWrites();
    void cellsHoldShortStrings();
    void reorderTakesEveryRowOnce();
    void listingMatchesPassportFilesOnly();
    void listingStopsAtLimit();
    void listingOrdersByNameIgnoringCaseThenByCode();
    void headerValues_data();
    void headerValues();
    void loadFillsEveryRowCompletely();
    void loadOfNoFileLeavesOneEmptyRow();
    void deleteRemovesOnlyRegularFilesOfTheFolder_data();
    void deleteRemovesOnlyRegularFilesOfTheFolder();
    void cancelledReadingKeepsTheFirstFiles();
    void windows1251NamesListReadAndDelete();
    void windows1251NameBesideItsUtf8Twin();
    void renamedNameReadFromDisk_data();
    void renamedNameReadFromDisk();
    void pathJoinsFolderAndName();
    void enterFolderGivesCleanPathOrError();

private:
    QTemporaryDir m_exeDir;
};

void TestSearchTable::initTestCase() {
    QVERIFY(m_exeDir.isValid());
    AppServices::setExeName(m_exeDir.filePath(QStringLiteral("km5")));
}

// A new table counts 2 rows: the header in row 0 and one empty row below it. loadGridFrom with no
// names comes back to the same shape.
void TestSearchTable::newTableHasHeaderAndOneEmptyRow() {
    SearchTable t;
    QCOMPARE(t.rowCount(), 2);
    QCOMPARE(t.colCount(), 5);
    const QStringList header = {QStringLiteral("Имя файла"), QStringLiteral("Дата"),
                                QStringLiteral("№ паспорта"), QStringLiteral("Наимен. организации"),
                                QStringLiteral("№ КМ-5")};
    for (int c = 0; c < 5; ++c) {
        QCOMPARE(t.cell(c, 0), header[c]);
        QCOMPARE(t.cell(c, 1), QString());
    }
}

void TestSearchTable::rowCountDropsAndAddsRowsKeepingHeader() {
    SearchTable t;
    t.setRowCount(4);
    t.setCell(2, 3, QStringLiteral("x"));
    // Shrinking to 3 drops row 3 with its value; growing again must not bring the x back.
    t.setRowCount(3);
    t.setRowCount(4);
    QCOMPARE(t.cell(2, 3), QString()); // dropped, then new and empty
    QCOMPARE(t.cell(0, 0), QStringLiteral("Имя файла"));
    // MaxRows counts the header too, so 32767 leaves room for 32766 files. One more, or 0, throws
    // and leaves the count unchanged.
    t.setRowCount(SearchTable::MaxRows);
    QCOMPARE(t.rowCount(), 32767);
    QVERIFY_THROWS_EXCEPTION(std::exception, t.setRowCount(32768));
    QVERIFY_THROWS_EXCEPTION(std::exception, t.setRowCount(0));
    QCOMPARE(t.rowCount(), 32767);
}

void TestSearchTable::cellsOutsideReadEmptyAndRefuseWrites() {
    SearchTable t;
    // The new table has columns 0 to 4 and rows 0 and 1, so each of these cells is outside.
    // Reading there gives an empty string, while writing or swapping throws.
    QCOMPARE(t.cell(5, 1), QString());
    QCOMPARE(t.cell(0, 2), QString());
    QCOMPARE(t.cell(-1, 0), QString());
    QVERIFY_THROWS_EXCEPTION(std::exception, t.setCell(0, 2, QStringLiteral("x")));
    QVERIFY_THROWS_EXCEPTION(std::exception, t.swapRows(1, 2));
}

void TestSearchTable::cellsHoldShortStrings() {
    SearchTable t;
    // Text longer than 255 characters is cut without an error.
    t.setCell(3, 1, QString(300, QLatin1Char('a')));
    QCOMPARE(t.cell(3, 1).size(), 255);
}

void TestSearchTable::reorderTakesEveryRowOnce() {
    SearchTable t;
    t.setRowCount(4);
    for (int r = 1; r < 4; ++r)
        for (int c = 0; c < SearchTable::ColCount; ++c)
            t.setCell(c, r, QStringLiteral("%1/%2").arg(c).arg(r));
    const SearchTable before = t;
    // Not every data row once: refused, the table unchanged.
    for (const std::vector<int> &wrong :
         {std::vector<int>{1, 2}, std::vector<int>{1, 2, 2}, std::vector<int>{0, 1, 2},
          std::vector<int>{1, 2, 4}, std::vector<int>{3, 2, 1, 1}}) {
        QVERIFY_THROWS_EXCEPTION(std::exception, t.reorderDataRows(wrong));
        QVERIFY(t == before);
    }
    t.reorderDataRows({3, 1, 2});
    QCOMPARE(t.cell(0, 0), QStringLiteral("Имя файла"));
    for (int c = 0; c < SearchTable::ColCount; ++c) {
        QCOMPARE(t.cell(c, 1), QStringLiteral("%1/3").arg(c));
        QCOMPARE(t.cell(c, 2), QStringLiteral("%1/1").arg(c));
        QCOMPARE(t.cell(c, 3), QStringLiteral("%1/2").arg(c));
    }
}

void TestSearchTable::listingMatchesPassportFilesOnly() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The suffix is matched in either case and needs its dot, and names that begin with a dot are
    // left out.
    for (const char *name : {"b.km5", "A123.KM5", "c.Km5", "a.km5", "d.txt", "e.km5.bak", "km5",
                             ".hidden.km5", ".a.km5.km5-0a1b2c"})
        writeBytes(dir.filePath(QString::fromLatin1(name)), FullHeader);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.km5")));
    // A link to a regular file is listed; the broken link, the folder and the pipe have a fitting
    // name but are no files to read.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("b.km5")),
                        dir.filePath(QStringLiteral("link.km5"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")),
                        dir.filePath(QStringLiteral("broken.km5"))));
    QCOMPARE(mkfifo(qPrintable(dir.filePath(QStringLiteral("pipe.km5"))), 0600), 0);

    const PassportListing listing = listPassportFiles(dir.path());
    QCOMPARE(listing.names, QStringList({QStringLiteral("a.km5"), QStringLiteral("A123.KM5"),
                                         QStringLiteral("b.km5"), QStringLiteral("c.Km5"),
                                         QStringLiteral("link.km5")}));
    QVERIFY(!listing.truncated());
    QCOMPARE(listPassportFiles(dir.filePath(QStringLiteral("no such folder"))).names,
             QStringList());
}

void TestSearchTable::listingStopsAtLimit() {
    QTemporaryDir dir;
    for (const char *name : {"3.km5", "1.km5", "2.km5", "4.km5"})
        writeBytes(dir.filePath(QString::fromLatin1(name)), QByteArray());
    const PassportListing listing = listPassportFiles(dir.path(), 2);
    // Created out of order: the limit keeps the first two names of the sorted order, not the first
    // two found on disk. total still counts the four matches, and truncated() follows from 4 being
    // more than 2.
    QCOMPARE(listing.names, QStringList({QStringLiteral("1.km5"), QStringLiteral("2.km5")}));
    QCOMPARE(listing.total, 4);
    QVERIFY(listing.truncated());
}

// Letters count alike in either case, so "_" (between the upper- and the
// lower-case Latin letters) comes first; names equal but for case stand in
// code order; Cyrillic and ASCII names are ordered by one rule. A link to a
// folder is no passport file.
void TestSearchTable::listingOrdersByNameIgnoringCaseThenByCode() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Ab, aB and ab are equal but for case and stand by code, capitals first. Я.km5 precedes
    // я1.KM5 because the dot comes before the digit 1, and ё (U+0451) follows я (U+044F). The
    // three names need a file system that tells case apart.
    const QStringList sorted = {QStringLiteral("_b.km5"), QStringLiteral("a.km5"),
                                QStringLiteral("Ab.km5"), QStringLiteral("aB.km5"),
                                QStringLiteral("ab.km5"), QStringLiteral("B.km5"),
                                QStringLiteral("e.km5"),  QStringLiteral("Я.km5"),
                                QStringLiteral("я1.KM5"), QStringLiteral("ё.km5")};
    // Writes the files in reverse, so that the order of creation cannot pass for the sorting.
    for (qsizetype i = sorted.size() - 1; i >= 0; --i)
        writeBytes(dir.filePath(sorted[i]), FullHeader);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QVERIFY(
        QFile::link(dir.filePath(QStringLiteral("sub")), dir.filePath(QStringLiteral("c.km5"))));

    QCOMPARE(listPassportFiles(dir.path()).names, sorted);
}

void TestSearchTable::headerValues_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    const QStringList full = {QStringLiteral("24 августа 1999г."), QStringLiteral("№ 0006"),
                              QStringLiteral("НИИ"), QStringLiteral("123")};
    QTest::newRow("full") << FullHeader << full;
    QByteArray lf = FullHeader;
    lf.replace("\r\n", "\n");
    QTest::newRow("LF only") << lf << full;
    QTest::newRow("no Header") << QByteArray("[CommonData]\r\nDate=1\r\n")
                               << QStringList({Net, Net, Net, Net});
    QTest::newRow("missing and empty keys")
        << QByteArray("[header]\r\nnumber=\r\nKM_5NUMBER = 7 \r\n")
        << QStringList({Net, QString(), Net, QStringLiteral("7")});
    QTest::newRow("Header after another section")
        << QByteArray("[Sign]\r\nDate=x\r\n[Header]\r\nDate=y\r\n")
        << QStringList({QStringLiteral("y"), Net, Net, Net});
    QTest::newRow("binary") << QByteArray("\0\xFF\x01[Header\0]\n=\n", 16)
                            << QStringList({Net, Net, Net, Net});
    QTest::newRow("empty file") << QByteArray() << QStringList({Net, Net, Net, Net});
    // A passport grown far beyond its size by foreign content is still read.
    QByteArray big = FullHeader;
    while (big.size() < 5 * 1000 * 1000)
        big += "; " + QByteArray(100, 'x') + "\r\n";
    QTest::newRow("5 MB passport") << big << full;
    QByteArray tooBig = FullHeader + ';' + QByteArray(16 * 1024 * 1024, 'x');
    QTest::newRow("over 16 MiB") << tooBig << QStringList({Net, Net, Net, Net});
    // Saved by an editor as "UTF-8 with BOM": read as the text it is, unless
    // it holds what Windows-1251 lacks, and then not at all.
    const QByteArray mark = "\xEF\xBB\xBF";
    QTest::newRow("UTF-8 with BOM") << mark + fromCp1251(FullHeader).toUtf8() << full;
    QTest::newRow("UTF-8 with BOM, a character Windows-1251 lacks")
        << mark + fromCp1251(FullHeader).toUtf8() + "Town=\xE2\x82\xB9\r\n"
        << QStringList({Net, Net, Net, Net});
    QTest::newRow("UTF-8 with BOM, cut in a character")
        << mark + fromCp1251(FullHeader).toUtf8() + "Town=\xD0"
        << QStringList({Net, Net, Net, Net});
    QTest::newRow("UTF-8 with BOM, then no UTF-8")
        << mark + FullHeader << QStringList({Net, Net, Net, Net});
    QTest::newRow("long value cut")
        << (QByteArray("[Header]\nOwnerFirm=") + QByteArray(400, 'z') + "\n")
        << QStringList({Net, Net, QString(255, QLatin1Char('z')), Net});
}

void TestSearchTable::headerValues() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.km5"));
    writeBytes(path, bytes);
    const PassportHeader header = readPassportHeader(path);
    QCOMPARE(QStringList(header.begin(), header.end()), expected);
}

void TestSearchTable::loadFillsEveryRowCompletely() {
    QTemporaryDir dir;
    writeBytes(dir.filePath(QStringLiteral("a.km5")), FullHeader);
    writeBytes(dir.filePath(QStringLiteral("b.km5")), "[Header]\r\nDate=1\r\n");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("c.km5"))); // a name that is no file
    SearchTable t;
    t.setRowCount(6);
    for (int r = 1; r < 6; ++r)
        for (int c = 0; c < 5; ++c)
            t.setCell(c, r, QStringLiteral("old"));
    loadGridFrom(t, dir.path(),
                 {QStringLiteral("a.km5"), QStringLiteral("b.km5"), QStringLiteral("c.km5")});
    QCOMPARE(t.rowCount(), 4);
    const QStringList rows[] = {{QStringLiteral("a.km5"), QStringLiteral("24 августа 1999г."),
                                 QStringLiteral("№ 0006"), QStringLiteral("НИИ"),
                                 QStringLiteral("123")},
                                {QStringLiteral("b.km5"), QStringLiteral("1"), Net, Net, Net},
                                {QStringLiteral("c.km5"), Net, Net, Net, Net}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            QCOMPARE(t.cell(c, r + 1), rows[r][c]);
    QCOMPARE(t.cell(3, 0), QStringLiteral("Наимен. организации"));
    // Each row comes with the sort keys of its own texts.
    for (int r = 1; r < 4; ++r) {
        const RowKeys *keys = t.rowKeys(r);
        QVERIFY(keys);
        QCOMPARE(keys->date, DateFunctional(t.cell(1, r)));
        for (int c = 2; c < 5; ++c) {
            QCOMPARE(keys->text[std::size_t(c - 2)].hi, Functional(t.cell(c, r)).hi);
            QCOMPARE(keys->text[std::size_t(c - 2)].lo, Functional(t.cell(c, r)).lo);
        }
    }

    // One file: exactly two rows.
    loadGridFrom(t, dir.path(), {QStringLiteral("b.km5")});
    QCOMPARE(t.rowCount(), 2);
    QCOMPARE(t.cell(0, 1), QStringLiteral("b.km5"));
}

void TestSearchTable::loadOfNoFileLeavesOneEmptyRow() {
    QTemporaryDir dir;
    SearchTable t;
    t.setRowCount(3);
    for (int c = 0; c < 5; ++c)
        t.setCell(c, 1, QStringLiteral("old"));
    // An empty list still leaves two rows, and row 1 has to be cleared, since its old text would
    // look like a file.
    loadGridFrom(t, dir.path(), {});
    QCOMPARE(t.rowCount(), 2);
    for (int c = 0; c < 5; ++c)
        QCOMPARE(t.cell(c, 1), QString());
    QCOMPARE(t.cell(0, 0), QStringLiteral("Имя файла"));
}

void TestSearchTable::deleteRemovesOnlyRegularFilesOfTheFolder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("passport") << QStringLiteral("a.km5") << true;
    QTest::newRow("empty name") << QString() << false;
    QTest::newRow("missing") << QStringLiteral("gone.km5") << false;
    QTest::newRow("folder") << QStringLiteral("folder.km5") << false;
    // The name is joined to the folder, so one with ../ would reach out of it; such names are
    // refused.
    QTest::newRow("outside the folder") << QStringLiteral("../outside.km5") << false;
    QTest::newRow("dot dot") << QStringLiteral("..") << false;
    // On Unix the folder's permission decides whether a file can be removed, not the file's, so
    // the refusal has to come from deletePassportFile itself.
    QTest::newRow("read-only") << QStringLiteral("ro.km5") << false;
    QTest::newRow("link to a passport") << QStringLiteral("link.km5") << true;
    QTest::newRow("pipe") << QStringLiteral("pipe.km5") << false;
}

void TestSearchTable::deleteRemovesOnlyRegularFilesOfTheFolder() {
    QFETCH(QString, name);
    QFETCH(bool, deleted);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("list")));
    const QString folder = root.filePath(QStringLiteral("list"));
    const QString outside = root.filePath(QStringLiteral("outside.km5"));
    writeBytes(outside, FullHeader);
    writeBytes(folder + QStringLiteral("/a.km5"), FullHeader);
    writeBytes(folder + QStringLiteral("/ro.km5"), FullHeader);
    QVERIFY(QFile::setPermissions(folder + QStringLiteral("/ro.km5"),
                                  QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    QVERIFY(QDir(folder).mkdir(QStringLiteral("folder.km5")));
    QVERIFY(QFile::link(outside, folder + QStringLiteral("/link.km5")));
    QCOMPARE(mkfifo(qPrintable(folder + QStringLiteral("/pipe.km5")), 0600), 0);

    // System adds pipes to the listing, so the comparison before and after covers them too.
    const QStringList before =
        QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(deletePassportFile(folder, name), deleted);
    QStringList after =
        QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    QStringList expected = before;
    if (deleted)
        expected.removeAll(name);
    QCOMPARE(after, expected);
    QVERIFY(QFileInfo(outside).isFile()); // a link goes, never its target
    QVERIFY(QFileInfo(folder).isDir());
}

// However many reads are in flight, the files read when a reading is
// cancelled are the first ones of the list, and the table holds just those.
void TestSearchTable::cancelledReadingKeepsTheFirstFiles() {
    QTemporaryDir dir;
    QStringList names;
    // Three digits with leading zeros make file i entry i of the list: 007.km5 holds KM_5Number=7.
    for (int i = 0; i < 300; ++i) {
        names << QStringLiteral("%1.km5").arg(i, 3, 10, QLatin1Char('0'));
        writeBytes(dir.filePath(names.last()),
                   "[Header]\r\nKM_5Number=" + QByteArray::number(i) + "\r\n");
    }
    // Cancelled before the start, a reading still has to finish, or waitForDone would hang. With 0
    // files read the table falls back to its header and one empty row.
    HeaderReading untouched(dir.path(), names);
    untouched.cancel();
    untouched.start();
    untouched.waitForDone();
    QCOMPARE(untouched.readCount(), 0);
    SearchTable t;
    t.setRowCount(5);
    fillGridFrom(t, untouched);
    QCOMPARE(t.rowCount(), 2);
    QCOMPARE(t.cell(0, 1), QString());

    HeaderReading reading(dir.path(), names);
    // Atomic because the callback may run on a reading thread.
    std::atomic<bool> done{false};
    reading.start([&done] { done = true; });
    // Waits for 50 files so that the cancel comes in the middle of the work; yielding leaves the
    // processor to the readers.
    while (reading.readCount() < 50)
        QThread::yieldCurrentThread();
    reading.cancel();
    reading.waitForDone();
    QVERIFY(done && reading.isDone());
    // Reads under way at the cancel may still finish, so the count can be anything from 50 to 300.
    const qsizetype read = reading.readCount();
    QVERIFY(read >= 50 && read <= names.size());
    fillGridFrom(t, reading);
    QCOMPARE(t.rowCount(), int(read) + 1);
    // Row r shows file r - 1 with that file's own number, so there are no gaps and no headers in a
    // wrong row: row 1 is 000.km5 with 0.
    for (int r = 1; r <= read; ++r) {
        QCOMPARE(t.cell(0, r), names[r - 1]);
        QCOMPARE(t.cell(4, r), QString::number(r - 1));
    }
}

namespace {

// "Паспорт.km5" and "Б.km5" as an archive of the old system unpacks them:
// Windows-1251 bytes, not UTF-8.
const QByteArray PasportCp1251 = "\xCF\xE0\xF1\xEF\xEE\xF0\xF2.km5";
const QByteArray BeCp1251 = "\xC1.km5";

// Uses open() with the raw bytes, as QFile would encode the name itself. The file system must
// accept names that are not UTF-8.
void writeRawName(const QString &folder, const QByteArray &name, const QByteArray &bytes) {
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY2(fd >= 0, path.constData());
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
}

bool rawNameExists(const QString &folder, const QByteArray &name) {
    struct stat info {};
    return ::lstat((QFile::encodeName(folder) + '/' + name).constData(), &info) == 0;
}

} // namespace

void TestSearchTable::windows1251NamesListReadAndDelete() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeRawName(dir.path(), PasportCp1251, FullHeader);
    writeRawName(dir.path(), BeCp1251, "[Header]\r\nNumber=\xB9 7\r\n");
    writeBytes(dir.filePath(QStringLiteral("А1.km5")), QByteArray());
    writeBytes(dir.filePath(QStringLiteral("В.km5")), QByteArray());

    const QStringList names = listPassportFiles(dir.path()).names;
    // Decoded names and UTF-8 names are sorted together: Б, stored as the byte C1, stands between
    // А1 and В. Row 2 of the table is therefore Б.km5 and row 4 Паспорт.km5.
    QCOMPARE(names, QStringList({QStringLiteral("А1.km5"), QStringLiteral("Б.km5"),
                                 QStringLiteral("В.km5"), QStringLiteral("Паспорт.km5")}));
    SearchTable t;
    loadGridFrom(t, dir.path(), names);
    QCOMPARE(t.cell(2, 2), QStringLiteral("№ 7"));
    const QStringList row = {t.cell(0, 4), t.cell(1, 4), t.cell(2, 4), t.cell(3, 4), t.cell(4, 4)};
    QCOMPARE(row,
             QStringList({QStringLiteral("Паспорт.km5"), QStringLiteral("24 августа 1999г."),
                          QStringLiteral("№ 0006"), QStringLiteral("НИИ"), QStringLiteral("123")}));
    // The decoded path, as the caption and LoadFromFile get it, opens the file.
    const QString path = passportPath(dir.path(), QStringLiteral("Паспорт.km5"));
    QCOMPARE(IniFile(path).ReadString(QStringLiteral("Header"), QStringLiteral("OwnerFirm"), Net),
             QStringLiteral("НИИ"));

    // The decoded name removes the file with the raw bytes; the second try finds nothing and
    // reports false. Of four files three are left.
    QVERIFY(deletePassportFile(dir.path(), QStringLiteral("Паспорт.km5")));
    QVERIFY(!rawNameExists(dir.path(), PasportCp1251));
    QVERIFY(rawNameExists(dir.path(), BeCp1251));
    QVERIFY(!deletePassportFile(dir.path(), QStringLiteral("Паспорт.km5")));
    QCOMPARE(listPassportFiles(dir.path()).names.size(), 3);
}

// "А.km5" twice: in Windows-1251 bytes and in UTF-8. The UTF-8 name keeps
// its path; the other file is its own row, shown with an invisible mark, and
// neither is mixed up. Once the twin is gone, the name is shown as it reads.
void TestSearchTable::windows1251NameBesideItsUtf8Twin() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeRawName(dir.path(), "\xC0.km5", FullHeader);
    writeBytes(dir.filePath(QStringLiteral("А.km5")), "[Header]\r\nNumber=utf8\r\n");
    // The mark U+2060 stands before the dot and sorts after it, so the marked name comes second.
    const QString marked = QStringLiteral("А\u2060.km5");
    const QStringList names = listPassportFiles(dir.path()).names;
    QCOMPARE(names, QStringList({QStringLiteral("А.km5"), marked}));
    SearchTable t;
    loadGridFrom(t, dir.path(), names);
    QCOMPARE(t.cell(2, 1), QStringLiteral("utf8"));
    QCOMPARE(t.cell(2, 2), QStringLiteral("№ 0006"));
    QCOMPARE(t.cell(3, 2), QStringLiteral("НИИ"));
    QCOMPARE(IniFile(passportPath(dir.path(), marked))
                 .ReadString(QStringLiteral("Header"), QStringLiteral("Number"), Net),
             QStringLiteral("№ 0006"));

    // А.km5 means the UTF-8 file while both exist. The next listing finds just the other one,
    // shows it without the mark, and the same name then reads and deletes that file.
    QVERIFY(deletePassportFile(dir.path(), QStringLiteral("А.km5")));
    QVERIFY(rawNameExists(dir.path(), "\xC0.km5"));
    QVERIFY(!rawNameExists(dir.path(), "\xD0\x90.km5"));
    QCOMPARE(listPassportFiles(dir.path()).names, QStringList{QStringLiteral("А.km5")});
    QCOMPARE(readPassportHeader(passportPath(dir.path(), QStringLiteral("А.km5")))[1],
             QStringLiteral("№ 0006"));
    QVERIFY(deletePassportFile(dir.path(), QStringLiteral("А.km5")));
    QVERIFY(!rawNameExists(dir.path(), "\xC0.km5"));
}

// A reading of the folder starts from what is on disk: a name renamed from
// one encoding to the other between two readings is read under its new name.
void TestSearchTable::renamedNameReadFromDisk_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("Windows-1251 to UTF-8") << PasportCp1251 << QByteArray("Паспорт.km5");
    QTest::newRow("UTF-8 to Windows-1251") << QByteArray("Паспорт.km5") << PasportCp1251;
}

void TestSearchTable::renamedNameReadFromDisk() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeRawName(dir.path(), before, FullHeader);
    const QString shown = QStringLiteral("Паспорт.km5");
    QCOMPARE(listPassportFiles(dir.path()).names, QStringList{shown});
    // The path is built once and used again after the rename. It holds decoded text, so the same
    // string has to lead to whichever name the last listing found on disk.
    const QString path = passportPath(dir.path(), shown);
    QCOMPARE(readPassportHeader(path)[2], QStringLiteral("НИИ"));
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    QCOMPARE(::rename((folder + before).constData(), (folder + after).constData()), 0);
    QCOMPARE(listPassportFiles(dir.path()).names, QStringList{shown});
    QCOMPARE(readPassportHeader(path)[2], QStringLiteral("НИИ"));
    QVERIFY(deletePassportFile(dir.path(), shown));
    QVERIFY(!rawNameExists(dir.path(), after));
}

void TestSearchTable::pathJoinsFolderAndName() {
    QCOMPARE(passportPath(QStringLiteral("/data/km5"), QStringLiteral("a.km5")),
             QStringLiteral("/data/km5/a.km5"));
    // The root folder already ends in a slash, and no second one is added.
    QCOMPARE(passportPath(QStringLiteral("/"), QStringLiteral("a.km5")), QStringLiteral("/a.km5"));
}

void TestSearchTable::enterFolderGivesCleanPathOrError() {
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("sub")));
    // A trailing slash and a step through .. are both resolved, so one folder has one spelling.
    QCOMPARE(enterFolder(root.path() + QStringLiteral("/sub/")),
             root.filePath(QStringLiteral("sub")));
    QCOMPARE(enterFolder(root.path() + QStringLiteral("/sub/../sub")),
             root.filePath(QStringLiteral("sub")));
    writeBytes(root.filePath(QStringLiteral("file")), "x");
    // A missing folder, a regular file and a Windows path, whose backslashes are plain characters
    // on Unix, each have to throw; the message repeats the path as it was given.
    for (const QString &bad :
         {root.filePath(QStringLiteral("none")), root.filePath(QStringLiteral("file")),
          QStringLiteral("C:\\KM5\\")}) {
        try {
            enterFolder(bad);
            QFAIL(qPrintable(bad));
        } catch (const PlatformError &e) {
            QCOMPARE(e.message(), QStringLiteral("Папка ") + bad +
                                      QStringLiteral(" не существует или не открывается."));
        }
    }
}

QTEST_GUILESS_MAIN(TestSearchTable)
#include "test_searchtable.moc"
