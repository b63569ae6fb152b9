/*
 * Runs masked edit text through fieldNumber and toleranceMark, and compares the number read and
 * the mark with a table of expected values. One data-driven test takes the table row by row,
 * looking up the field's ElementSpec by name for both calls. A second test walks the limits
 * themselves and ties each to its mask edit and to a label on the same panel, so limit table and
 * form layout must change together.
 */
#include "document/FieldCatalogue.h"
#include "document/ToleranceMarks.h"

#include <cmath>
#include <QTest>

using namespace km5;

class TestToleranceMarks : public QObject {
    Q_OBJECT

private slots:
    void judgement_data();
    void judgement();
    void limitsArePrintedBesideTheirFields();
};

void TestToleranceMarks::judgement_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number"); // NaN: not judged
    QTest::addColumn<QString>("mark");

    // Marks text that must yield no number at all, which differs from zero: " Rz 0  " has to read
    // as 0.
    const double none = std::nan("");
    const QString rz = QStringLiteral("Вне допуска: (не более Rz 10)");
    const QString center = QStringLiteral("Вне допуска: (допуск 0,3 мм.)");
    const QString mm = QStringLiteral("Вне допуска: (допуск 0,2мм)");
    struct Row {
        const char *tag, *field, *text;
        double number;
        QString mark;
    };
    // Limits are inclusive: 0.3 passes for CenterErrorMaskEdit and 0.4 is marked. Blanks left by
    // the mask are skipped even between digits, so " Rz 1 1" reads as 11 and exceeds 10. Point and
    // comma both separate decimals, while a sign, a letter, a second separator or a non-ASCII
    // digit makes the whole text unreadable. An empty mark means none is expected.
    const Row rows[] = {
        {"rz at limit", "RzMaskEdit", " Rz 10 ", 10, {}},
        {"rz at limit, leading zero", "RzMaskEdit", " Rz 010", 10, {}},
        {"rz just over", "RzMaskEdit", " Rz 11 ", 11, rz},
        {"rz under", "RzMaskEdit", " Rz 5  ", 5, {}},
        {"rz far over", "RzMaskEdit", " Rz 999", 999, rz},
        {"rz gap between digits", "RzMaskEdit", " Rz 1 1", 11, rz},
        {"rz blank", "RzMaskEdit", " Rz    ", none, {}},
        {"rz empty text", "RzMaskEdit", "", none, {}},
        {"rz zero", "RzMaskEdit", " Rz 0  ", 0, {}},
        {"center at limit", "CenterErrorMaskEdit", "_0.3_", 0.3, {}},
        {"center just over", "CenterErrorMaskEdit", "_0.4_", 0.4, center},
        {"center under", "CenterErrorMaskEdit", "_0.2_", 0.2, {}},
        {"center fraction only", "CenterErrorMaskEdit", "_ .4_", 0.4, center},
        {"center whole only", "CenterErrorMaskEdit", "_1. _", 1, center},
        {"center comma", "CenterErrorMaskEdit", "_0,3_", 0.3, {}},
        {"center blank", "CenterErrorMaskEdit", "_ . _", none, {}},
        {"mm at limit", "MMErrorMaskEdit", "_0,20_", 0.2, {}},
        {"mm at limit, one decimal", "MMErrorMaskEdit", "_0,2 _", 0.2, {}},
        {"mm just over", "MMErrorMaskEdit", "_0,21_", 0.21, mm},
        {"mm under", "MMErrorMaskEdit", "_0,19_", 0.19, {}},
        {"mm point", "MMErrorMaskEdit", "_0.21_", 0.21, mm},
        {"mm blank", "MMErrorMaskEdit", "_ ,  _", none, {}},
        {"junk letters", "MMErrorMaskEdit", "abc", none, {}},
        {"junk two separators", "MMErrorMaskEdit", "_0,2,1_", none, {}},
        {"junk sign", "CenterErrorMaskEdit", "-0.5", none, {}},
        {"junk other digits", "RzMaskEdit", " Rz \u0661\u0662 ", none, {}},
        {"junk letters after", "RzMaskEdit", " Rz 50 мкм", none, {}},
        {"no limit for the field", "ClMaskEdit", "_9999_", 9999, {}},
    };
    // Texts and marks hold non-ASCII characters, so the narrow strings are decoded explicitly as
    // UTF-8.
    for (const Row &r : rows)
        QTest::newRow(r.tag) << QString::fromUtf8(r.field) << QString::fromUtf8(r.text) << r.number
                             << r.mark;
}

void TestToleranceMarks::judgement() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(double, number);
    QFETCH(QString, mark);
    const ElementSpec &e = element(field.toStdString());
    const std::optional<double> read = fieldNumber(e, text);
    // Whether a number was read is settled first, so the optional is dereferenced only when it
    // holds one.
    QCOMPARE(read.has_value(), !std::isnan(number));
    if (read)
        QCOMPARE(*read, number);
    // Checked for unreadable text too, which must give an empty mark. A readable number alone
    // earns none either: 9999 in ClMaskEdit has no limit to exceed.
    QCOMPARE(toleranceMark(e, text), mark);
}

void TestToleranceMarks::limitsArePrintedBesideTheirFields() {
    // The mark quotes the very words the form prints to the right of the field.
    QCOMPARE(toleranceLimits().size(), std::size_t(3));
    // Iterates by reference because the lookup below is compared by address: it must return this
    // very entry, not an equal copy.
    for (const ToleranceLimit &limit : toleranceLimits()) {
        const ElementSpec &field = element(limit.field);
        QCOMPARE(field.kind, ElementKind::MaskEdit);
        QCOMPARE(toleranceLimit(field), &limit);
        bool printed = false;
        // One matching label is enough: same top as the field, further right, its text ending in
        // the limit's words.
        for (const ElementSpec *e : panelChildren(field.panel))
            printed |= e->kind == ElementKind::Label && e->top == field.top &&
                       e->left > field.left &&
                       e->textAtStart().endsWith(QString::fromUtf8(limit.limitText));
        QVERIFY2(printed, limit.field);
    }
    // A field without a limit gives a null pointer.
    QVERIFY(!toleranceLimit(element("TimeKM5MaskEdit")));
}

QTEST_APPLESS_MAIN(TestToleranceMarks)
#include "test_tolerancemarks.moc"
