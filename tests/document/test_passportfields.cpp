#include "document/PassportFields.h"

#include <QTest>

using namespace km5;

class TestPassportFields : public QObject {
    Q_OBJECT

private slots:
    void startsWithTheTextsAtStart();
    void assignments_data();
    void assignments();
    void mirrors_data();
    void mirrors();
};

void TestPassportFields::startsWithTheTextsAtStart() {
    const PlainPassport passport;
    for (const ElementSpec &e : elements()) {
        // Labels and both kinds of edit hold text. For the other kinds the passport must give an
        // empty string; QString treats null and empty as equal.
        const bool hasText = e.kind == ElementKind::Label || e.kind == ElementKind::Edit ||
                             e.kind == ElementKind::MaskEdit;
        QCOMPARE(passport.elementText(e), hasText ? e.textAtStart() : QString());
    }
    QCOMPARE(passport.text("KM_5NumberLabel"), QStringLiteral("№ _______"));
    // Filling in the texts at start does not count as a change.
    QCOMPARE(passport.changeCount(), 0);
}

void TestPassportFields::assignments_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("assigned");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("changes");
    QTest::newRow("plain") << "TownEdit"
                           << "г. Тверь"
                           << "г. Тверь" << 1;
    // This is already the text at start, so the assignment is not counted.
    QTest::newRow("plain, same text") << "TownEdit"
                                      << "г. Энск"
                                      << "г. Энск" << 0;
    QTest::newRow("blanks kept") << "DiametrEdit"
                                 << "  7 мм "
                                 << "  7 мм " << 1;
    // The field's limit is 10 characters, but an assignment by the program is neither cut nor
    // refused.
    QTest::newRow("beyond the limit, shown whole") << "NumberProtocolEdit"
                                                   << "№ 0000000000001"
                                                   << "№ 0000000000001" << 1;
    QTest::newRow("masked, emptied") << "ClMaskEdit"
                                     << "_    _"
                                     << "_    _" << 1;
    QTest::newRow("masked, own text") << "RzMaskEdit"
                                      << " Rz 5  "
                                      << " Rz 5  " << 0;
    QTest::newRow("masked, new digits") << "TimeKM5MaskEdit"
                                        << "_12,34_"
                                        << "_12,34_" << 1;
    QTest::newRow("label") << "KM_5NumberLabel"
                           << "№ 123"
                           << "№ 123" << 1;
    // An assignment to an element without text is dropped: nothing is stored and nothing counted.
    QTest::newRow("image takes no text") << "KM_4Image"
                                         << "x"
                                         << "" << 0;
    QTest::newRow("button takes no text") << "NewSpeedButton"
                                          << "x"
                                          << "" << 0;
}

void TestPassportFields::assignments() {
    QFETCH(QString, name);
    QFETCH(QString, assigned);
    QFETCH(QString, text);
    QFETCH(int, changes);
    PlainPassport passport;
    passport.setText(name.toStdString(), assigned);
    QCOMPARE(passport.text(name.toStdString()), text);
    QCOMPARE(passport.changeCount(), changes);
    // Shows that the counter follows differences, not calls: the text already equals the assigned
    // one, so the count from the first call stays.
    passport.setText(name.toStdString(), assigned); // the same again changes nothing
    QCOMPARE(passport.changeCount(), changes);
}

// The editor's mirrors on a passport without a window: the label under the
// drawing repeats the block's number after any plain edit's change, the
// dates repeat each other, and the same text raises nothing.
void TestPassportFields::mirrors_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("assigned");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("footer");
    QTest::addColumn<QString>("label");
    const QString header = QStringLiteral("  6 мая 2000г."),
                  footer = QStringLiteral("24 августа 1999г.");
    const QString label = QStringLiteral("№ _______");
    QTest::newRow("header date") << "HeaderDataEdit"
                                 << "25 июля 2020г."
                                 << "25 июля 2020г."
                                 << "25 июля 2020г." << label;
    QTest::newRow("footer date") << "FooterDataEdit"
                                 << "1 мая 2001г."
                                 << "1 мая 2001г."
                                 << "1 мая 2001г." << label;
    QTest::newRow("header date as it starts")
        << "HeaderDataEdit" << header << header << footer << label;
    QTest::newRow("block number") << "KM_5NumberEdit"
                                  << "№ 51592" << header << footer << "№ 51592";
    QTest::newRow("masked field") << "CtMaskEdit"
                                  << "_3200_" << header << footer << label;
}

void TestPassportFields::mirrors() {
    QFETCH(QString, name);
    QFETCH(QString, assigned);
    EditorPassport passport;
    passport.setText(name.toStdString(), assigned);
    QTEST(passport.text("HeaderDataEdit"), "header");
    QTEST(passport.text("FooterDataEdit"), "footer");
    QTEST(passport.text("KM_5NumberLabel"), "label");
    // Without them the label keeps its text: a label shows the number only
    // through the change of a plain edit.
    PlainPassport plain;
    plain.setText("KM_5NumberEdit", QStringLiteral("№ 9"));
    QCOMPARE(plain.text("KM_5NumberLabel"), QStringLiteral("№ _______"));
}

QTEST_GUILESS_MAIN(TestPassportFields)
#include "test_passportfields.moc"
