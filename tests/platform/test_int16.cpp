/*
 * Checks the boundaries of 16-bit signed addition, multiplication, truncation from double and
 * range checking, including the error text each failure gives. Qt Test pairs each test slot with
 * the slot of the same name plus `_data`, and runs the test once per row of that table. Column
 * names and types must match the QFETCH calls, which look them up at run time. An empty error
 * column marks a row that must succeed, and only then is the numeric result compared.
 */
#include "platform/Int16.h"
#include "platform/PlatformError.h"
#include "tests/support/PlatformErrors.h"

#include <QtTest>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>

using namespace km5;
using namespace km5::test;

namespace {
// Compared as whole strings with what errorOf returns, so a change in wording fails the rows that
// expect an error.
const QString Overflow = QStringLiteral("Integer overflow");
const QString Range = QStringLiteral("Range check error");
} // namespace

class TestInt16 : public QObject {
    Q_OBJECT
private slots:
    void add_data() {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("sum");
        QTest::addColumn<QString>("error");
        QTest::newRow("max") << 32767 << 0 << 32767 << QString();
        QTest::newRow("max+1") << 32767 << 1 << 0 << Overflow;
        QTest::newRow("min") << -32768 << 0 << -32768 << QString();
        QTest::newRow("min-1") << -32768 << -1 << 0 << Overflow;
        QTest::newRow("opposite ends") << 32767 << -32768 << -1 << QString();
        // The true sum is 4294967294; wrapped to 32 bits it would be -2, which looks like a valid
        // 16-bit result. The next row would likewise wrap to 0.
        QTest::newRow("int max twice") << INT_MAX << INT_MAX << 0 << Overflow;
        QTest::newRow("int min twice") << INT_MIN << INT_MIN << 0 << Overflow;
        // Only the sum has to fit: 100000 + -99990 = 10 is accepted although neither operand fits
        // in 16 bits.
        QTest::newRow("wide operands, small sum") << 100000 << -99990 << 10 << QString();
    }
    void add() {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, sum);
        QFETCH(QString, error);
        std::int16_t got = 0;
        QCOMPARE(errorOf([&] { got = checkedAdd16(a, b); }), error);
        // In error rows the sum column is just a filler 0, so it is not compared.
        if (error.isEmpty())
            QCOMPARE(int(got), sum);
    }

    void mul_data() {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("product");
        QTest::addColumn<QString>("error");
        QTest::newRow("181²") << 181 << 181 << 32761 << QString();
        // 182 · 181 = 32942 is past 32767, while 181² = 32761 still fits.
        QTest::newRow("182·181") << 182 << 181 << 0 << Overflow;
        QTest::newRow("-256·128") << -256 << 128 << -32768 << QString();
        QTest::newRow("256·128") << 256 << 128 << 0 << Overflow;
        // The negative range is one longer than the positive, so negating -32768 gives 32768,
        // which does not fit.
        QTest::newRow("-1·min") << -1 << -32768 << 0 << Overflow;
        QTest::newRow("zero·int max") << 0 << INT_MAX << 0 << QString();
        QTest::newRow("int min²") << INT_MIN << INT_MIN << 0 << Overflow;
        // 65536 · 65536 wraps to 0 in 32 bits: the check must see the true product.
        QTest::newRow("wraps in 32 bits") << 65536 << 65536 << 0 << Overflow;
    }
    void mul() {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, product);
        QFETCH(QString, error);
        std::int16_t got = 0;
        QCOMPARE(errorOf([&] { got = checkedMul16(a, b); }), error);
        if (error.isEmpty())
            QCOMPARE(int(got), product);
    }

    void trunc_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("error");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("3.9") << 3.9 << 3 << QString();
        // Rounding is toward zero; a floor would give -4 here.
        QTest::newRow("-3.9") << -3.9 << -3 << QString();
        QTest::newRow("-0.5") << -0.5 << 0 << QString();
        // The fraction is dropped before the limits apply, so values strictly between -32769 and
        // 32768 pass.
        QTest::newRow("32767.99") << 32767.99 << 32767 << QString();
        QTest::newRow("-32768.99") << -32768.99 << -32768 << QString();
        QTest::newRow("32768") << 32768.0 << 0 << Range;
        QTest::newRow("-32769") << -32769.0 << 0 << Range;
        QTest::newRow("1e300") << 1e300 << 0 << Range;
        // Every ordered comparison with NaN is false, so a test for "too small or too large" alone
        // would let it through.
        QTest::newRow("NaN") << std::nan("") << 0 << Range;
        QTest::newRow("+inf") << inf << 0 << Range;
        QTest::newRow("-inf") << -inf << 0 << Range;
    }
    void trunc() {
        QFETCH(double, value);
        QFETCH(int, result);
        QFETCH(QString, error);
        std::int16_t got = 0;
        QCOMPARE(errorOf([&] { got = truncInt16(value); }), error);
        if (error.isEmpty())
            QCOMPARE(int(got), result);
    }

    void rangeCheck_data() {
        QTest::addColumn<qlonglong>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("32767") << qlonglong(32767) << QString();
        QTest::newRow("-32768") << qlonglong(-32768) << QString();
        QTest::newRow("32768") << qlonglong(32768) << Range;
        QTest::newRow("-32769") << qlonglong(-32769) << Range;
        // Plain narrowing would turn 65535 into -1, so the check has to look at the full-width
        // value.
        QTest::newRow("65535") << qlonglong(65535) << Range;
        QTest::newRow("long long min") << qlonglong(LLONG_MIN) << Range;
        QTest::newRow("long long max") << qlonglong(LLONG_MAX) << Range;
    }
    void rangeCheck() {
        QFETCH(qlonglong, value);
        QFETCH(QString, error);
        std::int16_t got = 0;
        QCOMPARE(errorOf([&] { got = checkedInt16(value); }), error);
        if (error.isEmpty())
            QCOMPARE(qlonglong(got), value);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestInt16)
#include "test_int16.moc"
