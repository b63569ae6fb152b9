#include "platform/PlatformError.h"
#include "search/RegisterCsv.h"
#include "search/RowFilter.h"
#include "search/SearchTable.h"
#include "tests/support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace km5;

namespace {

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed QVERIFY returns from this helper only, and the calling test runs on with the failure
// recorded. The QFile destructor closes the file, so the bytes are written out before the caller
// goes on.
void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Row 0 of the table is the header, so three given rows make a row count of 4 and rows[0] lands in
// table row 1. The count is set before the cells because setCell refuses rows that do not exist.
SearchTable tableOf(const QList<SearchTable::Row> &rows) {
    SearchTable table;
    table.setRowCount(int(rows.size()) + 1);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < SearchTable::ColCount; ++c)
            table.setCell(c, r + 1, rows[r][std::size_t(c)]);
    return table;
}

} // namespace

class TestRegister : public QObject {
    Q_OBJECT
private slots:
    void filterMatches_data();
    void filterMatches();
    void filterKeepsTableOrder();
    void fieldQuoting_data();
    void fieldQuoting();
    void wholeFileBytes();
    void recordFromPassportFile();
    void readingManyAtOnceGivesTheRecordsInOrder();
    void failedWriteLeavesFileAsItWas();
    void unwritablePathRaises();
};

void TestRegister::filterMatches_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    QTest::newRow("empty typed text") << "Квадрион"
                                      << "" << true;
    QTest::newRow("empty cell") << ""
                                << "а" << false;
    QTest::newRow("Cyrillic upper typed") << "завод Квадрион"
                                          << "КВАДР" << true;
    QTest::newRow("Cyrillic lower typed") << "ЗАВОД"
                                          << "вод" << true;
    // ё and е count as one letter in both directions, and in capitals too, so either spelling
    // finds the other.
    QTest::newRow("yo in cell, ye typed") << "Королёв"
                                          << "королев" << true;
    QTest::newRow("ye in cell, yo typed") << "Королев"
                                          << "КоролЁв" << true;
    QTest::newRow("capital Yo") << "ЁЛКА"
                                << "елка" << true;
    QTest::newRow("Latin case") << "A123.km5"
                                << "a123.KM5" << true;
    QTest::newRow("digits and signs") << "№ 0006"
                                      << "№ 00" << true;
    // Typed text is not trimmed: the blank at its end has to be in the cell as well.
    QTest::newRow("blank kept as typed") << "Квадрион"
                                         << "Квадрион " << false;
    QTest::newRow("inner blank") << "24 августа 1999г."
                                 << "4 авг" << true;
    QTest::newRow("not contained") << "НИИ"
                                   << "НИИ-1" << false;
    // In these two rows a failed attempt must not end the search: "abd" is found at position 3,
    // and "ab" in "aab" at position 1.
    QTest::newRow("typed at the very end") << "abcabd"
                                           << "abd" << true;
    QTest::newRow("partial repeat") << "aab"
                                    << "ab" << true;
    QTest::newRow("e is not yo-less i") << "ель"
                                        << "иль" << false;
}

void TestRegister::filterMatches() {
    QFETCH(QString, cell);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    QCOMPARE(RowFilter(typed).matches(cell), matches);
}

void TestRegister::filterKeepsTableOrder() {
    const SearchTable table = tableOf({
        {"c.km5", "1 мая 2000г.", "№ 3", "Завод", "7"},
        {"a.km5", "2 мая 2000г.", "№ 1", "НИИ", "8"},
        {"b.km5", "3 мая 2000г.", "№ 2", "завод имени", "9"},
    });
    // The results are table row numbers counted from 1, in table order, though the file names c,
    // a, b are unsorted. The first filter hits the fourth column of rows 1 and 3; the next finds 8
    // in the last column of row 2.
    QCOMPARE(RowFilter(u"ЗАВОД").shownRows(table), (std::vector<int>{1, 3}));
    QCOMPARE(RowFilter(u"8").shownRows(table), (std::vector<int>{2}));
    QCOMPARE(RowFilter(u"").shownRows(table), (std::vector<int>{1, 2, 3}));
    QCOMPARE(RowFilter(u"нет такого").shownRows(table), std::vector<int>{});
}

void TestRegister::fieldQuoting_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain") << "Квадрион" << QByteArray("Квадрион");
    QTest::newRow("empty") << "" << QByteArray("");
    // Inner quotes are doubled and the field is wrapped in quotes, so a value ending in a quote
    // ends in three.
    QTest::newRow("quotes") << "ООО \"Лаборатория\"" << QByteArray("\"ООО \"\"Лаборатория\"\"\"");
    QTest::newRow("semicolon") << "a;b" << QByteArray("\"a;b\"");
    // The separator is the semicolon, so a decimal comma needs no quotes.
    QTest::newRow("comma stays") << "0,3 мм" << QByteArray("0,3 мм");
    QTest::newRow("CR LF") << "одна\r\nдругая" << QByteArray("\"одна\r\nдругая\"");
    QTest::newRow("LF") << "a\nb" << QByteArray("\"a\nb\"");
    QTest::newRow("leading blank") << " 110 мм" << QByteArray("\" 110 мм\"");
    QTest::newRow("trailing blanks") << " Rz 5  " << QByteArray("\" Rz 5  \"");
    QTest::newRow("only blanks") << "   " << QByteArray("\"   \"");
    QTest::newRow("mask text") << "_0.2_" << QByteArray("_0.2_");
    QTest::newRow("lone quote") << "\"" << QByteArray("\"\"\"\"");
    // What a spreadsheet would run as a formula is marked as text.
    QTest::newRow("formula") << "=1+2 Орёл" << QByteArray("'=1+2 Орёл");
    // The apostrophe goes in front of the value first, and the quoting for the semicolon comes
    // around both.
    QTest::newRow("formula with semicolon") << "=A1;B1" << QByteArray("\"'=A1;B1\"");
    QTest::newRow("at sign") << "@SUM(A1)" << QByteArray("'@SUM(A1)");
    QTest::newRow("plus and text") << "+7 912 345-67-89" << QByteArray("'+7 912 345-67-89");
    QTest::newRow("minus and text") << "-1+2" << QByteArray("'-1+2");
    // A leading minus before a plain number, here with a decimal comma, is left as it is; -1+2
    // above is marked because more than a number follows.
    QTest::newRow("negative number stays") << "-0,5" << QByteArray("-0,5");
    QTest::newRow("lone dash stays") << "-" << QByteArray("-");
    QTest::newRow("sign inside stays") << "a=b" << QByteArray("a=b");
}

void TestRegister::fieldQuoting() {
    QFETCH(QString, value);
    QFETCH(QByteArray, field);
    QCOMPARE(csvField(value).toUtf8(), field);
    // The whole file: BOM, the field, CR LF.
    QCOMPARE(csvBytes({{value}}), QByteArray("\xEF\xBB\xBF") + field + "\r\n");
}

void TestRegister::wholeFileBytes() {
    const QByteArray bytes =
        csvBytes({{"Имя файла", "Дата"}, {"a;1.km5", " 6 мая 2000г."}, {"", ""}});
    QCOMPARE(bytes, QByteArray("\xEF\xBB\xBF"
                               "Имя файла;Дата\r\n"
                               "\"a;1.km5\";\" 6 мая 2000г.\"\r\n"
                               ";\r\n"));
    const QStringList captions = registerCaptions();
    QCOMPARE(captions.size(), 22);
    QCOMPARE(captions.first(), QStringLiteral("Имя файла"));
    QCOMPARE(captions.at(1), QStringLiteral("Организация, выдающая паспорт"));
    QCOMPARE(captions.last(), QStringLiteral("Номер удостоверения"));
    QCOMPARE(QSet<QString>(captions.begin(), captions.end()).size(), 22);
}

void TestRegister::recordFromPassportFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("A.km5");
    // Windows-1251: "Завод", "№ 0006"; Sign without SertificatNumber.
    writeBytes(path, "[Header]\r\nFirmName=\xC7\xE0\xE2\xEE\xE4\r\nNumber=\xB9 0006\r\n"
                     "[CommonData]\r\nRz= Rz 5  \r\n[Sign]\r\nPoveritel=a;b\r\n");
    const QStringList record = registerRecord(path, "A.km5");
    QCOMPARE(record.size(), 22);
    QCOMPARE(record[0], QStringLiteral("A.km5"));
    QCOMPARE(record[1], QStringLiteral("Завод"));
    QCOMPARE(record[4], QStringLiteral("№ 0006"));
    QCOMPARE(record[14], QStringLiteral("Rz 5")); // as the program reads it
    // The record holds the plain value; quotes come when csvField or csvBytes formats it.
    QCOMPARE(record[20], QStringLiteral("a;b"));
    QCOMPARE(record[21], QString());
    QCOMPARE(record[2], QString());
    // A missing file: the name and empty fields.
    const QStringList missing = registerRecord(dir.filePath("gone.km5"), "gone.km5");
    QCOMPARE(missing.size(), 22);
    QCOMPARE(missing.mid(1), QStringList(21, QString()));
}

// The reading with many files in flight gives, in the order of the names,
// just what reading one file after the other gives, and names the files it
// could not read (a binary file, a pipe, a name gone since the listing).
void TestRegister::readingManyAtOnceGivesTheRecordsInOrder() {
    QTemporaryDir dir;
    QStringList names;
    for (int i = 0; i < 60; ++i) {
        const QString name = QStringLiteral("P%1.km5").arg(i, 2, 10, QLatin1Char('0'));
        names << name;
        if (i == 7)
            writeBytes(dir.filePath(name), QByteArray("[Header]\r\nNumber=1\0\r\n", 22));
        else if (i == 31)
            QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(name)).constData(), 0600), 0);
        else if (i != 44)
            writeBytes(dir.filePath(name), "[Header]\r\nNumber=\xB9 " + QByteArray::number(i) +
                                               "\r\nOwnerFirm=" + QByteArray(i % 5, '"') +
                                               "\r\n[Sign]\r\nPoveritel=a;" +
                                               QByteArray::number(i * 7) + "\r\n");
    }
    std::vector<QStringList> expected{registerCaptions()};
    QStringList expectedUnread;
    for (const QString &name : names) {
        bool read = false;
        expected.push_back(registerRecord(dir.filePath(name), name, &read));
        if (!read)
            expectedUnread << name;
    }
    QCOMPARE(expectedUnread, (QStringList{"P07.km5", "P31.km5", "P44.km5"}));

    RegisterReading reading(dir.path(), names);
    reading.start();
    reading.waitForDone();
    QCOMPARE(reading.readCount(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        QCOMPARE(reading.record(i), expected[std::size_t(i) + 1]);
    QStringList unread;
    QCOMPARE(registerCsvBytes(reading, &unread), csvBytes(expected));
    QCOMPARE(unread, expectedUnread);
}

void TestRegister::failedWriteLeavesFileAsItWas() {
    QTemporaryDir dir;
    const QString path = dir.filePath("register.csv");
    writeBytes(path, "old");
    const QByteArray big(64 * 1024, 'x');
    {
        // The limit is far below the 65536 bytes to write, so the write fails partway. The inner
        // block ends the limit before the second writeCsvFile, which has to succeed.
        km5::test::FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        try {
            writeCsvFile(path, big);
            QFAIL("no error");
        } catch (const PlatformError &e) {
            QCOMPARE(e.message(), QStringLiteral("Unable to write to ") + path);
        }
    }
    QCOMPARE(readAll(path), QByteArray("old"));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would be
    // noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"register.csv"});
    writeCsvFile(path, big);
    QCOMPARE(readAll(path), big);
}

void TestRegister::unwritablePathRaises() {
    QTemporaryDir dir;
    writeBytes(dir.filePath("file"), "x");
    const QString path = dir.filePath("file/register.csv"); // a file is no folder
    QVERIFY_THROWS_EXCEPTION(PlatformError, writeCsvFile(path, "a"));
}

QTEST_GUILESS_MAIN(TestRegister)
#include "test_register.moc"
