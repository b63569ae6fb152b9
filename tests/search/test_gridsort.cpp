#include "platform/AppServices.h"
#include "search/GridSort.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace km5;

namespace {

// A table whose rows are named r1, r2, ... in column 0 and hold `texts` in
// column k; the other columns carry the row's name too, so a row that did not
// move whole shows.
SearchTable tableOf(const QStringList &texts, int k) {
    // Row 0 is the header, so texts start at row 1. An empty list still gets one blank data row,
    // which is why the "one empty row" cases expect a single empty name.
    SearchTable t;
    t.setRowCount(int(std::max<qsizetype>(texts.size(), 1)) + 1);
    for (int i = 0; i < texts.size(); ++i) {
        const QString name = QStringLiteral("r%1").arg(i + 1);
        // The name goes into column k as well and is then overwritten by the text. With k = 0 the
        // texts themselves become the row names.
        for (int c = 0; c < t.colCount(); ++c)
            t.setCell(c, i + 1, name);
        t.setCell(k, i + 1, texts[i]);
    }
    return t;
}

// Skips the header row, so the result lines up with the expected lists, which name data rows only.
QStringList column(const SearchTable &t, int c) {
    QStringList out;
    for (int r = 1; r < t.rowCount(); ++r)
        out << t.cell(c, r);
    return out;
}

// Passed through the test data as int, since the "kind" column is declared as int.
enum Kind { Date, Text };

} // namespace

// Qt Test runs initTestCase first, and calls each _data function to fill the rows its namesake
// fetches, so column names and types must agree between the two.
class TestGridSort : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void textKey_data();
    void textKey();
    void order_data();
    void order();
    void equalsPlainSelectionSortOnRandomTables_data();
    void equalsPlainSelectionSortOnRandomTables();
    void sortItems_data();
    void sortItems();

private:
    // Lives as long as the test object, because the program name set in initTestCase points into
    // it; the directory is removed on destruction.
    QTemporaryDir m_exeDir;
};

void TestGridSort::initTestCase() {
    // A failure here makes Qt Test skip the other tests, so none runs with a program path built
    // from a directory that does not exist.
    QVERIFY(m_exeDir.isValid());
    AppServices::setExeName(m_exeDir.filePath(QStringLiteral("km5")));
}

void TestGridSort::textKey_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("hi"); // exact in a double for these rows; NaN: not checked
    QTest::addColumn<double>("lo");
    QTest::newRow("empty") << QString() << 0.0 << 0.0;
    // Keys are negated: a text that sorts later has a smaller number. Each further character
    // weighs 256 times less, so "AB" gives -(65 + 66/256).
    QTest::newRow("one letter, upper-cased") << QStringLiteral("a") << -65.0 << 0.0;
    QTest::newRow("two codes") << QStringLiteral("AB") << -(65 + 66 / 256.0) << 0.0;
    // The codes are those of Windows-1251 after upper-casing: ё becomes Ё, 168, and я becomes Я,
    // 223.
    QTest::newRow("Cyrillic codes") << QStringLiteral("ёя") << -(168 + 223 / 256.0) << 0.0;
    // Eight characters need more bits than a double holds, so Hi is left out here with NaN, and
    // only Lo, made from "ab" as "AB", is compared.
    QTest::newRow("ninth character starts Lo")
        << QStringLiteral("ABCDEFGHab") << qQNaN() << -(65 + 66 / 256.0);
}

void TestGridSort::textKey() {
    QFETCH(QString, text);
    QFETCH(double, hi);
    QFETCH(double, lo);
    const TextKey key = Functional(text);
    // Hi stands for the first eight characters alone.
    QVERIFY(key.hi == Functional(QStringView(text).left(8)).hi);
    if (!qIsNaN(hi))
        QCOMPARE(double(key.hi), hi);
    QCOMPARE(double(key.lo), lo);
}

void TestGridSort::order_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("expected"); // row names in the order after the sort

    QTest::newRow("date: one empty row") << int(Date) << QStringList() << QStringList({QString()});
    QTest::newRow("date: one row")
        << int(Date) << QStringList({QStringLiteral("x")}) << QStringList({QStringLiteral("r1")});
    QTest::newRow("date: latest first, no date last")
        << int(Date)
        << QStringList({QStringLiteral("24 августа 1999г."), QStringLiteral(" 6 мая 2000г."),
                        QStringLiteral("НЕТ")})
        << QStringList({QStringLiteral("r2"), QStringLiteral("r1"), QStringLiteral("r3")});
    // The order r3, r1, r2 is what selection gives when it takes the last of the greatest keys and
    // swaps it to the front: r3 trades places with r1, then r1 with r2. Ties are therefore neither
    // stable nor simply reversed, and a replacement sort must reproduce this.
    QTest::newRow("date: three equal keys")
        << int(Date)
        << QStringList({QStringLiteral("НЕТ"), QStringLiteral(""), QStringLiteral("x")})
        << QStringList({QStringLiteral("r3"), QStringLiteral("r1"), QStringLiteral("r2")});
    // The last 2007, r4, trades places with r1; r2 stays; then of the two 2005 rows left, r3 and
    // r1, the last one is taken first. That gives r4, r2, r1, r3.
    QTest::newRow("date: 5 7 5 7")
        << int(Date)
        << QStringList({QStringLiteral("2005г."), QStringLiteral("2007г."),
                        QStringLiteral("2005г."), QStringLiteral("2007г.")})
        << QStringList({QStringLiteral("r4"), QStringLiteral("r2"), QStringLiteral("r1"),
                        QStringLiteral("r3")});
    QTest::newRow("date: leading blank changes nothing")
        << int(Date)
        << QStringList({QStringLiteral(" 6 мая 2000г."), QStringLiteral("6 мая 2000г.")})
        << QStringList({QStringLiteral("r2"), QStringLiteral("r1")});
    QTest::newRow("date: year alone before its first day")
        << int(Date) << QStringList({QStringLiteral("1999г."), QStringLiteral("1 января 1999г.")})
        << QStringList({QStringLiteral("r2"), QStringLiteral("r1")});

    QTest::newRow("text: one empty row") << int(Text) << QStringList() << QStringList({QString()});
    QTest::newRow("text: prefixes and case")
        << int(Text)
        << QStringList({QStringLiteral("ABD"), QStringLiteral("abc"), QStringLiteral("ab")})
        << QStringList({QStringLiteral("r3"), QStringLiteral("r2"), QStringLiteral("r1")});
    // Compared character by character, not as numbers: "1" (49) comes before "9" (57), so № 10
    // precedes № 9.
    QTest::newRow("text: numbers as texts")
        << int(Text) << QStringList({QStringLiteral("№ 9"), QStringLiteral("№ 10")})
        << QStringList({QStringLiteral("r2"), QStringLiteral("r1")});
    // The codes of the first letters decide: 1 is 49, Z is 90, Ё is 168 and А is 192.
    QTest::newRow("text: Ё before А, digits and Latin first")
        << int(Text)
        << QStringList({QStringLiteral("Арбуз"), QStringLiteral("ёлка"), QStringLiteral("z"),
                        QStringLiteral("1")})
        << QStringList({QStringLiteral("r4"), QStringLiteral("r3"), QStringLiteral("r2"),
                        QStringLiteral("r1")});
    QTest::newRow("text: three equal keys")
        << int(Text)
        << QStringList({QStringLiteral("нии"), QStringLiteral("НИИ"), QStringLiteral("Нии")})
        << QStringList({QStringLiteral("r3"), QStringLiteral("r1"), QStringLiteral("r2")});
    QTest::newRow("text: keys 5 7 5 7")
        << int(Text)
        << QStringList(
               {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")})
        << QStringList({QStringLiteral("r4"), QStringLiteral("r2"), QStringLiteral("r1"),
                        QStringLiteral("r3")});
    // Equal in the first 16 characters, different from the 18th on: the
    // extra codes vanish in rounding, so the keys are equal.
    QTest::newRow("text: equal over 16 characters")
        << int(Text)
        << QStringList({QStringLiteral("ABCDEFGHIJKLMNOPAA"), QStringLiteral("ABCDEFGHIJKLMNOPAB"),
                        QStringLiteral("ABCDEFGHIJKLMNOPAZ")})
        << QStringList({QStringLiteral("r3"), QStringLiteral("r1"), QStringLiteral("r2")});
}

void TestGridSort::order() {
    QFETCH(int, kind);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, expected);
    // Any column but 0 would do, as column 0 must keep the row names that are read back below.
    const int k = kind == Date ? 1 : 3;
    SearchTable fast = tableOf(texts, k);
    SearchTable plain = fast;
    if (kind == Date) {
        SortOnDate(fast, k);
        plainSortOnDate(plain, k);
    } else {
        SortOnColumn(fast, k);
        plainSortOnColumn(plain, k);
    }
    // The reference is checked against the hand-written order first, so a wrong expectation shows
    // apart from a difference between the two sorts. Comparing whole tables then catches a row
    // whose cells did not move together.
    QCOMPARE(column(plain, 0), expected);
    QCOMPARE(column(fast, 0), expected);
    QVERIFY(fast == plain);
    // The heading must still be in row 0, so the sort has to start at row 1.
    QCOMPARE(fast.cell(0, 0), QStringLiteral("Имя файла"));
}

void TestGridSort::equalsPlainSelectionSortOnRandomTables_data() {
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("rows");
    // The row count follows from the seed and lies between 2 and 398; seed 2024 gives 2 + 39 = 41
    // rows.
    for (quint32 seed : {1u, 7u, 42u, 2024u, 65535u, 123456789u})
        QTest::addRow("seed %u", seed) << seed << int(2 + seed % 397);
    QTest::newRow("two rows") << 5u << 2;
    QTest::newRow("three rows") << 9u << 3;
}

void TestGridSort::equalsPlainSelectionSortOnRandomTables() {
    QFETCH(quint32, seed);
    QFETCH(int, rows);
    QRandomGenerator random(seed);
    // Few distinct values per column, so most keys have equals.
    const QStringList dates = {QStringLiteral("24 августа 1999г."),
                               QStringLiteral(" 6 мая 2000г."),
                               QStringLiteral("6 мая 2000г."),
                               QStringLiteral("НЕТ"),
                               QStringLiteral("1999г."),
                               QStringLiteral("15.03.2001"),
                               QString(),
                               QStringLiteral("45 мая 2000г.")};
    const QStringList texts = {QStringLiteral("№ 10"),
                               QStringLiteral("№ 9"),
                               QStringLiteral("нии"),
                               QStringLiteral("НИИ"),
                               QStringLiteral("ab"),
                               QStringLiteral("abc"),
                               QStringLiteral("ABCDEFGHIJKLMNOPQ1"),
                               QStringLiteral("ABCDEFGHIJKLMNOPQ2"),
                               QString(),
                               QStringLiteral("НЕТ")};
    SearchTable original;
    original.setRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r) {
        original.setCell(0, r, QStringLiteral("f%1.km5").arg(r));
        original.setCell(1, r, dates[int(random.bounded(quint32(dates.size())))]);
        for (int c = 2; c < 5; ++c)
            original.setCell(c, r, texts[int(random.bounded(quint32(texts.size())))]);
    }
    // The same table with the keys the reading makes, some of them forgotten
    // again by a cell set afterwards (a stale key would sort that row wrongly).
    SearchTable keyed = original;
    for (int r = 1; r <= rows; ++r) {
        SearchTable::Row row;
        for (int c = 0; c < 5; ++c)
            row[std::size_t(c)] = keyed.cell(c, r);
        keyed.setRowKeys(r, rowKeysOf(row));
        QVERIFY(keyed.rowKeys(r));
    }
    for (int r = 1; r <= rows; r += 3) {
        keyed.setCell(1 + r % 4, r, r % 2 ? dates[r % dates.size()] : texts[r % texts.size()]);
        QVERIFY(!keyed.rowKeys(r));
    }
    SearchTable changed = original;
    for (int r = 1; r <= rows; ++r)
        for (int c = 0; c < 5; ++c)
            changed.setCell(c, r, keyed.cell(c, r));
    for (int k = 1; k < 5; ++k) {
        SearchTable fast = original;
        SearchTable plain = original;
        SearchTable fastKeyed = keyed;
        SearchTable plainChanged = changed;
        if (k == 1) {
            SortOnDate(fast, k);
            plainSortOnDate(plain, k);
            SortOnDate(fastKeyed, k);
            plainSortOnDate(plainChanged, k);
        } else {
            SortOnColumn(fast, k);
            plainSortOnColumn(plain, k);
            SortOnColumn(fastKeyed, k);
            plainSortOnColumn(plainChanged, k);
        }
        QVERIFY2(fast == plain, qPrintable(QStringLiteral("column %1").arg(k)));
        QVERIFY2(fastKeyed == plainChanged, qPrintable(QStringLiteral("keyed, column %1").arg(k)));
        // The keys went with their rows: sorted again, alike.
        SortOnColumn(fastKeyed, 3);
        plainSortOnColumn(plainChanged, 3);
        QVERIFY2(fastKeyed == plainChanged, qPrintable(QStringLiteral("keyed, again %1").arg(k)));
        // Sorting an already sorted table moves equal keys again, also alike.
        SortOnColumn(fast, 4);
        plainSortOnColumn(plain, 4);
        QVERIFY(fast == plain);
    }
}

void TestGridSort::sortItems_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<bool>("reloaded");
    QTest::addColumn<QStringList>("expected");
    const QStringList asIs = {QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3")};
    // With -1 the table stays as it is and nothing is reloaded. Item 0 asks the caller to reload
    // instead of sorting; the callback here only records the call, so the rows keep their order.
    QTest::newRow("none") << -1 << false << asIs;
    QTest::newRow("by file name") << 0 << true << asIs;
    // Dates go latest first: 2000, 1999, 1990. The items below sort their texts ascending.
    QTest::newRow("by date") << 1 << false
                             << QStringList({QStringLiteral("r2"), QStringLiteral("r3"),
                                             QStringLiteral("r1")});
    QTest::newRow("by passport number")
        << 2 << false
        << QStringList({QStringLiteral("r3"), QStringLiteral("r1"), QStringLiteral("r2")});
    QTest::newRow("by owner") << 3 << false
                              << QStringList({QStringLiteral("r1"), QStringLiteral("r2"),
                                              QStringLiteral("r3")});
    QTest::newRow("by block number")
        << 4 << false
        << QStringList({QStringLiteral("r2"), QStringLiteral("r1"), QStringLiteral("r3")});
}

void TestGridSort::sortItems() {
    QFETCH(int, item);
    QFETCH(bool, reloaded);
    QFETCH(QStringList, expected);
    SearchTable t = tableOf({QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3")}, 0);
    // Indexed by column, then by data row counted from 0, hence r + 1 in the table. The entry for
    // column 0 is empty and must not be indexed, so the loop starts at 1.
    const QStringList values[] = {
        {}, // column 0 holds the names
        {QStringLiteral("1990г."), QStringLiteral("2000г."), QStringLiteral("1999г.")},
        {QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")},
        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
        {QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("3")}};
    for (int c = 1; c < 5; ++c)
        for (int r = 0; r < 3; ++r)
            t.setCell(c, r + 1, values[c][r]);
    bool reloadCalled = false;
    // The flag is read right after this returns, so the reload has to be called before then, not
    // queued for later.
    runSortItem(item, t, [&] { reloadCalled = true; });
    QCOMPARE(reloadCalled, reloaded);
    QCOMPARE(column(t, 0), expected);
}

// Runs with a core application only, so no display is needed. The moc file has to be included
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestGridSort)
#include "test_gridsort.moc"
