#include "document/CsvText.h"
#include "document/LedgerRecord.h"
#include "document/NumberLedger.h"
#include "search/NumberAccount.h"
#include "tests/support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace km5;
using km5::test::writeBytes;

namespace {

// A passport in Windows-1251 whose Header / Number is `number` ("№" is 0xB9);
// without one when number is null.
QByteArray passport(const QByteArray &number) {
    QByteArray bytes = "[Header]\r\nDate= 4 \xFF\xED\xE2\xE0\xF0\xFF 2027 \xE3.\r\n";
    if (!number.isNull())
        bytes += "Number=" + number + "\r\n";
    return bytes + "OwnerFirm=x\r\nKM_5Number=1\r\n";
}

LedgerRecord rec(LedgerKind kind, int number, const char *login, int from = 0,
                 const QString &file = {}) {
    LedgerRecord r;
    r.kind = kind;
    r.number = number;
    r.when = QStringLiteral("2027-01-04 10:%1:00").arg(number, 2, 10, QLatin1Char('0'));
    r.login = QString::fromUtf8(login);
    r.host = QStringLiteral("lab-") + r.login;
    r.from = from;
    r.file = file;
    return r;
}

QString when(int number) {
    return QStringLiteral("2027-01-04 10:%1:00").arg(number, 2, 10, QLatin1Char('0'));
}

QStringList rowOf(const SearchTable &table, int row) {
    QStringList cells;
    for (int col = 0; col < SearchTable::ColCount; ++col)
        cells << table.cell(col, row);
    return cells;
}

} // namespace

class TestNumberAccount : public QObject {
    Q_OBJECT
private slots:
    void passportNumber_data();
    void passportNumber();
    void accountsForEveryNumber();
    void emptyFolderWithoutJournal();
    void journalStart_data();
    void journalStart();
};

void TestNumberAccount::passportNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number"); // -99999: none
    QTest::newRow("as New passport writes it") << "№ 0007" << 7;
    QTest::newRow("no blank, no zeros") << "№7" << 7;
    QTest::newRow("digits alone, blanks around") << " 7 " << 7;
    QTest::newRow("five digits") << "№ 12345" << 12345;
    QTest::newRow("negative") << "-№ 0003" << -3;
    QTest::newRow("a suffix") << "№ 0007/А" << -99999;
    QTest::newRow("missing key") << "НЕТ" << -99999;
    QTest::newRow("empty") << "" << -99999;
    QTest::newRow("beyond 16 bits") << "№ 99999" << -99999;
}

void TestNumberAccount::passportNumber() {
    QFETCH(QString, text);
    QFETCH(int, number);
    const std::optional<int> got = passportNumberOf(text);
    QCOMPARE(got.value_or(-99999), number);
}

// A folder and a journal with every case: issued and saved (in the folder,
// outside it), issued and never saved, one number in two files, a count set
// by hand, a number the count passed without a line (the journal's last line
// torn, and the count ahead of it), numbers typed by hand, once and twice,
// and a passport without a number.
void TestNumberAccount::accountsForEveryNumber() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("passports");
    QVERIFY(QDir().mkdir(folder));
    const QList<std::pair<const char *, QByteArray>> files = {
        {"A1.km5", "\xB9 0001"},
        {"B4a.km5", "\xB9 0004"},
        {"B4b.km5", "\xB9"
                    "4"},
        {"C11.km5", "\xB9 0011"},
        {"D12.km5", "12"},
        {"E50.km5", "\xB9 0050"},
        {"F1.km5", "\xB9 77/\xC0"},
        {"F2.km5", "\xB9 77/\xC0"},
        {"G.km5", QByteArray()},
    };
    for (const auto &[name, number] : files)
        QVERIFY(writeBytes(folder + '/' + QString::fromUtf8(name), passport(number)));
    const QString journal = dir.filePath("km5-номера.csv");
    const std::vector<LedgerRecord> records = {
        rec(LedgerKind::Issued, 1, "ann"),
        rec(LedgerKind::Saved, 1, "ann", 0, folder + "/A1.km5"),
        rec(LedgerKind::Issued, 2, "bob"),
        rec(LedgerKind::Issued, 3, "ann"),
        rec(LedgerKind::Saved, 3, "ann", 0, "/elsewhere/X3.km5"),
        rec(LedgerKind::Issued, 4, "bob"),
        rec(LedgerKind::CountSet, 10, "ann", 4),
        rec(LedgerKind::Issued, 11, "ann"),
    };
    QByteArray bytes = "\xEF\xBB\xBF" + csvRecord(ledgerCaptions());
    for (const LedgerRecord &r : records)
        bytes += ledgerLine(r);
    bytes += ledgerLine(rec(LedgerKind::Issued, 12, "bob")).left(20); // torn
    QVERIFY(writeBytes(journal, bytes));

    SearchTable table;
    const NumbersOpening opening = openNumbersTable(table, folder, journal, 13);
    QCOMPARE(opening.ledger.records.size(), records.size());
    QCOMPARE(opening.ledger.skipped, 1);
    QVERIFY(!opening.truncated);
    const std::vector<QStringList> expected = {
        {"№ 0001", "выдан, паспорт записан", "A1.km5", "ann (lab-ann)", when(1)},
        {"№ 0002", "выдан, паспорта нет", "", "bob (lab-bob)", when(2)},
        {"№ 0003", "выдан, паспорт записан вне папки", "/elsewhere/X3.km5", "ann (lab-ann)",
         when(3)},
        {"№ 0004", "выдан, номер в 2 файлах", "B4a.km5", "bob (lab-bob)", when(4)},
        {"№4", "выдан, номер в 2 файлах", "B4b.km5", "bob (lab-bob)", when(4)},
        {"№ 0010", "счёт установлен вручную: с 4 на 10", "", "ann (lab-ann)", when(10)},
        {"№ 0011", "выдан, паспорт записан", "C11.km5", "ann (lab-ann)", when(11)},
        {"12", "нет в журнале, паспорт записан", "D12.km5", "", ""},
        {"№ 0013", "нет в журнале, паспорта нет", "", "", ""},
        {"№ 0050", "не выдавался (введён вручную)", "E50.km5", "", ""},
        {"№ 77/А", "не выдавался (введён вручную), номер в 2 файлах", "F1.km5", "", ""},
        {"№ 77/А", "не выдавался (введён вручную), номер в 2 файлах", "F2.km5", "", ""},
        {"НЕТ", "без номера", "G.km5", "", ""},
    };
    QCOMPARE(rowOf(table, 0), (QStringList{"№ паспорта", "Учёт", "Файл", "Кому выдан", "Когда"}));
    QCOMPARE(table.rowCount(), int(expected.size()) + 1);
    for (std::size_t i = 0; i < expected.size(); ++i)
        QCOMPARE(rowOf(table, int(i) + 1), expected[i]);
}

void TestNumberAccount::emptyFolderWithoutJournal() {
    QTemporaryDir dir;
    SearchTable table;
    const NumbersOpening opening =
        openNumbersTable(table, dir.path(), dir.filePath("km5-номера.csv"), 5);
    QVERIFY(!opening.ledger.exists);
    QCOMPARE(table.rowCount(), 2);
    QCOMPARE(rowOf(table, 1), QStringList(5, QString()));
}

// Where the journal's accounting begins: at its start record where it has
// one, so that a first number whose line was lost is not recorded; an older
// journal without one from its first change of the count, as ever. A number
// at or below the start is one from before the journal.
void TestNumberAccount::journalStart_data() {
    QTest::addColumn<QString>("journal"); // S: started, I: issued; the number
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("rows"); // number | state
    QTest::newRow("start alone, the count one ahead")
        << "S5" << 6
        << QStringList{"№ 0003 | не выдавался (введён вручную)",
                       "№ 0006 | нет в журнале, паспорта нет"};
    QTest::newRow("start and the number's line")
        << "S5 I6" << 6
        << QStringList{"№ 0003 | не выдавался (введён вручную)", "№ 0006 | выдан, паспорта нет"};
    QTest::newRow("older journal without a start")
        << "I6" << 7
        << QStringList{"№ 0003 | не выдавался (введён вручную)", "№ 0006 | выдан, паспорта нет",
                       "№ 0007 | нет в журнале, паспорта нет"};
    QTest::newRow("no record at all")
        << "" << 6 << QStringList{"№ 0003 | не выдавался (введён вручную)"};
    QTest::newRow("started again after records")
        << "I6 S8" << 9
        << QStringList{"№ 0003 | не выдавался (введён вручную)", "№ 0006 | выдан, паспорта нет",
                       "№ 0007 | нет в журнале, паспорта нет",
                       "№ 0008 | нет в журнале, паспорта нет",
                       "№ 0009 | нет в журнале, паспорта нет"};
}

void TestNumberAccount::journalStart() {
    QFETCH(QString, journal);
    QFETCH(int, count);
    QFETCH(QStringList, rows);
    LedgerReading reading;
    reading.exists = true;
    for (const QString &item : journal.split(u' ', Qt::SkipEmptyParts))
        reading.records.push_back(rec(item[0] == u'S' ? LedgerKind::Started : LedgerKind::Issued,
                                      item.mid(1).toInt(), "ann"));
    SearchTable table;
    fillNumbersTable(table, reading, count, {"A3.km5"}, {"№ 0003"});
    QStringList shown;
    for (int row = 1; row < table.rowCount(); ++row)
        shown << table.cell(0, row) + " | " + table.cell(1, row);
    QCOMPARE(shown, rows);
}

QTEST_GUILESS_MAIN(TestNumberAccount)
#include "test_numberaccount.moc"
