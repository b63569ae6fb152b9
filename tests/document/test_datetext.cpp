/*
 * Checks dates as text in both directions: day, month and year formatted into Russian text, and
 * free text scanned back into one number that sorts by date. The local key() recomputes that
 * number from its parts, so the formatter, the three scanners and the combined function are held
 * to one definition. A part the scanners do not find counts as 0 and is not an error, and the rows
 * pin down odd readings as well as proper dates.
 */
#include "document/DateText.h"
#include "platform/PlatformError.h"
#include "platform/ShortString.h"

#include <QTest>

using namespace km5;

namespace {

// Months take thirteenths of a year and days 32nds of a thirteenth, so a valid part cannot spill
// into the next: 31/416 is about 0.0745, below 1/13 at 0.0769. For 24 August 1999 the key is 1999
// + 8/13 + 24/416, about 1999.673.
Extended key(int year, int month, int day) {
    Extended f = Extended(year) + Extended(month) / 13;
    // The divisions stay in this order because scanners() compares with ==; a regrouped formula
    // could round differently.
    return f + (Extended(day) / 13) / 32;
}

} // namespace

class TestDateText : public QObject {
    Q_OBJECT

private slots:
    void monthNames();
    void formatDateText_data();
    void formatDateText();
    void formatDateTextRejectsAMonthOutOfRange();
    void scanners_data();
    void scanners();
    void keysOrderDates_data();
    void keysOrderDates();
};

void TestDateText::monthNames() {
    const QStringList expected = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                  "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    // MonthName counts from 1, the list from 0.
    for (int m = 1; m <= 12; ++m)
        QCOMPARE(MonthName[m], expected[m - 1]);
}

void TestDateText::formatDateText_data() {
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("year");
    QTest::addColumn<bool>("leadingBlank");
    QTest::addColumn<QString>("text");
    QTest::newRow("footer at start") << 24 << 8 << 1999 << false << "24 августа 1999г.";
    QTest::newRow("new passport") << 6 << 5 << 2000 << true << " 6 мая 2000г.";
    QTest::newRow("double click") << 6 << 5 << 2000 << false << "6 мая 2000г.";
    QTest::newRow("first of year") << 1 << 1 << 2024 << false << "1 января 2024г.";
    QTest::newRow("last of year") << 31 << 12 << 1999 << true << " 31 декабря 1999г.";
    QTest::newRow("june") << 9 << 6 << 2005 << false << "9 июня 2005г.";
}

void TestDateText::formatDateText() {
    QFETCH(int, day);
    QFETCH(int, month);
    QFETCH(int, year);
    QFETCH(bool, leadingBlank);
    QFETCH(QString, text);
    const QString made = FormatDateText(day, month, year, leadingBlank);
    QCOMPARE(made, text);
    QVERIFY(cp1251CanHold(made));
    // What the program writes, it reads back as the same date.
    QCOMPARE(DateFunctional(made), key(year, month, day));
}

void TestDateText::formatDateTextRejectsAMonthOutOfRange() {
    // The values just outside both ends, and a negative one, must raise the error before a name is
    // looked up.
    for (int month : {0, 13, -1}) {
        try {
            FormatDateText(1, month, 2000, false);
            QFAIL("no error for a month out of range");
        } catch (const PlatformError &e) {
            QCOMPARE(e.message(), QStringLiteral("Range check error"));
        }
    }
}

// Texts as a user may have typed them; the scanners see them upper-cased.
void TestDateText::scanners_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::newRow("long form") << "24 августа 1999г." << 1999 << 8 << 24;
    QTest::newRow("leading blank") << " 6 мая 2000г." << 2000 << 5 << 6;
    QTest::newRow("no leading blank") << "6 мая 2000г." << 2000 << 5 << 6;
    QTest::newRow("two leading blanks") << "  6 мая 2000г." << 2000 << 5 << 6;
    QTest::newRow("year only") << "1999г." << 1999 << 0 << 0;
    QTest::newRow("nothing") << "НЕТ" << 0 << 0 << 0;
    QTest::newRow("empty") << "" << 0 << 0 << 0;
    QTest::newRow("one character") << "5" << 0 << 0 << 0;
    QTest::newRow("digits only") << "15.03.2001" << 0 << 0 << 3;
    // Four digits count as a year only with a character after them; here they end the text, so the
    // year is 0.
    QTest::newRow("year ends the text") << "24 августа 1999" << 0 << 8 << 24;
    QTest::newRow("later month wins") << "января или февраля 2000г." << 2000 << 2 << 0;
    QTest::newRow("month name ends the text") << "2000г. 5 мая" << 2000 << 0 << 5;
    QTest::newRow("one digit, blank, digit") << "5 7 мая" << 0 << 0 << 7;
    // The day is not checked against the calendar, so 45 comes through as it is.
    QTest::newRow("day above 31") << "45 мая 2000г." << 2000 << 5 << 45;
    QTest::newRow("four digits alone") << "1999" << 0 << 0 << 0;
    QTest::newRow("two digits alone") << "55" << 0 << 0 << 55;
    // Both 1234 and 2345 are four digits with a character after them; the later one wins.
    QTest::newRow("last four-digit window") << "12345г." << 2345 << 0 << 0;
    // The first letters of a month name are enough, so this word counts as March.
    QTest::newRow("prefix inside a word") << "МАРКА" << 0 << 3 << 0;
    QTest::newRow("lower-case word") << "марка" << 0 << 3 << 0;
    QTest::newRow("june vs july") << "1 июля 2001г. и" << 2001 << 7 << 1;
    QTest::newRow("last digit never a day") << "мая 5" << 0 << 5 << 0;
    QTest::newRow("digit, letter, end") << "x5г" << 0 << 0 << 5;
    QTest::newRow("latin letters") << "may 2000y" << 2000 << 0 << 0;
    QTest::newRow("three digits") << "123 мая 2000г." << 2000 << 5 << 0;
    QTest::newRow("five characters exactly") << "1 мая" << 0 << 0 << 1;
    // Only a short string's first 255 characters are read.
    QTest::newRow("year beyond 255 characters")
        << QString(250, u'x') + QStringLiteral(" 2000г.") << 0 << 0 << 0;
}

void TestDateText::scanners() {
    QFETCH(QString, text);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    // The scanners expect text already cut to 255 characters and upper-cased. In the last row 250
    // letters and a blank put 2000 at characters 252 to 255, so the letter after it is cut off and
    // no year is found.
    const QString upper = ansiUpperCase(shortString(text));
    QCOMPARE(WhotIsYear(upper), Extended(year));
    QCOMPARE(WhotIsMonth(upper), Extended(month));
    QCOMPARE(WhotIsDay(upper), Extended(day));
    // Exact in 80-bit precision, in the order of the definition.
    QVERIFY(DateFunctional(text) == key(year, month, day));
}

void TestDateText::keysOrderDates_data() {
    QTest::addColumn<QString>("earlier");
    QTest::addColumn<QString>("later");
    QTest::newRow("next day") << "24 августа 1999г."
                              << "25 августа 1999г.";
    // 5/13 + 31/416 is about 0.459, and 6/13 + 1/416 about 0.464.
    QTest::newRow("31st before next month") << "31 мая 2000г."
                                            << "1 июня 2000г.";
    QTest::newRow("December before next year") << "31 декабря 1999г."
                                               << "1 января 2000г.";
    // Without month and day the key is the bare 1999, below any date within that year.
    QTest::newRow("bare year first") << "1999г."
                                     << "1 января 1999г.";
    QTest::newRow("no date below any date") << "НЕТ"
                                            << "1 января 1000г.";
    // 5/13 + 45/416 is about 0.493, above the 0.464 of 1 June.
    QTest::newRow("day above 31 outweighs a month") << "1 июня 2000г."
                                                    << "45 мая 2000г.";
}

void TestDateText::keysOrderDates() {
    QFETCH(QString, earlier);
    QFETCH(QString, later);
    QVERIFY(DateFunctional(earlier) < DateFunctional(later));
}

// Only text is handled, so the tests run without a GUI application or a display.
QTEST_GUILESS_MAIN(TestDateText)
#include "test_datetext.moc"
