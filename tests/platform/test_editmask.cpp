/*
 * Checks how an edit mask lays loose text over its fixed positions, reads the field's text back
 * and shows it on screen. Positions are a string with the literals at their places and a space
 * where a digit is missing: layOver builds it, fieldText turns it into the field's text, and
 * display fills the gaps with the blank character. QtTest runs a slot once for each row of the
 * _data function that bears its name. The later tests cover the search for digit positions and the
 * check of a single character.
 */
#include "platform/EditMask.h"

#include <QtTest>

using namespace km5;

namespace {
// Positions 0 to 3 are the literals " Rz " and 4 to 6 take digits, so the length is 7. The parts
// behind the semicolons take no position.
const QString Rz = QStringLiteral(" Rz 999;1;_");
const QString CenterError = QStringLiteral("_9/9_;1;_");
const QString Velocity = QStringLiteral("_9999_;1;_");
const QString Time = QStringLiteral("_99,99_;1;_");
const QString MMError = QStringLiteral("_9,99_;1;_");
// The leading "!" takes no position, so the length is 4. It shows in fieldText, which moves the
// digits to the right end, but not in layOver or display.
const QString Number = QStringLiteral("!9999;1;_");

// A mask added above must be entered here too, or everyFieldTextComesBack does not try it.
const QStringList AllMasks = {Rz, CenterError, Velocity, Time, MMError, Number};
} // namespace

// No state passes between rows: a test builds its mask afresh from the text in the row.
class TestEditMask : public QObject {
    Q_OBJECT
private slots:
    // The values of a row must follow the order and types of the columns, and QFETCH finds a
    // column by the name of its variable, so the two must be renamed together.
    void empty_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("display");
        QTest::newRow("Rz") << Rz << 7 << " Rz    "
                            << " Rz ___";
        // The date separator of the mask is always the full stop.
        QTest::newRow("centre error") << CenterError << 5 << "_ . _"
                                      << "__.__";
        // The outer underscores are literals and look just like the blank character. On screen the
        // empty field is six underscores, while its text still tells the two ends from the four
        // gaps.
        QTest::newRow("velocity") << Velocity << 6 << "_    _"
                                  << "______";
        QTest::newRow("time") << Time << 7 << "_  ,  _"
                              << "___,___";
        QTest::newRow("mm error") << MMError << 6 << "_ ,  _"
                                  << "__,___";
        QTest::newRow("number") << Number << 4 << "    "
                                << "____";
    }
    // An empty field still has its full length, with literals in place, and a null string lays
    // over to that same text rather than to an empty one.
    void empty() {
        QFETCH(QString, mask);
        QFETCH(int, length);
        QFETCH(QString, text);
        QFETCH(QString, display);
        const EditMask m(mask);
        QCOMPARE(m.length(), length);
        QCOMPARE(m.emptyText(), text);
        QCOMPARE(m.fieldText(m.emptyText()), text);
        QCOMPARE(m.display(m.emptyText()), display);
        QCOMPARE(m.layOver(QString()), text);
        QCOMPARE(m.blankChar(), QChar(u'_'));
    }

    void display_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("positions");
        QTest::addColumn<QString>("display");
        QTest::newRow("Rz with 5") << Rz << " Rz 5  "
                                   << " Rz 5__";
        // A gap before a digit is kept: position 4 is empty, 5 holds the 7 and 6 is empty, so the
        // screen shows "_7_" behind the literals.
        QTest::newRow("Rz middle digit") << Rz << " Rz  7 "
                                         << " Rz _7_";
        QTest::newRow("velocity full") << Velocity << "_5920_"
                                       << "_5920_";
        QTest::newRow("velocity empty") << Velocity << "_    _"
                                        << "______";
        QTest::newRow("centre error") << CenterError << "_0.2_"
                                      << "_0.2_";
        QTest::newRow("mm error part") << MMError << "_0, 5_"
                                       << "_0,_5_";
        // The screen shows the digits where they were typed, even for a "!" mask. The same
        // positions give "  42" as the field's text.
        QTest::newRow("number on screen") << Number << "42  "
                                          << "42__";
        // Positions may be shorter than the mask. Whatever is missing counts as empty, and the
        // result still has the full six characters.
        QTest::newRow("short positions") << Velocity << "_5"
                                         << "_5____";
    }
    void display() {
        QFETCH(QString, mask);
        QFETCH(QString, positions);
        QFETCH(QString, display);
        QCOMPARE(EditMask(mask).display(positions), display);
    }

    // The positions column is what layOver returns, and fieldText is what the field then gives as
    // its text. The two differ only in rows of the "!" mask.
    void layOver_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("positions");
        QTest::addColumn<QString>("fieldText");
        // The texts the window starts with come back unchanged.
        QTest::newRow("start Rz") << Rz << " Rz 5  "
                                  << " Rz 5  "
                                  << " Rz 5  ";
        QTest::newRow("start centre") << CenterError << "_0.2_"
                                      << "_0.2_"
                                      << "_0.2_";
        QTest::newRow("start Cl") << Velocity << "_5920_"
                                  << "_5920_"
                                  << "_5920_";
        QTest::newRow("start Ct") << Velocity << "_3260_"
                                  << "_3260_"
                                  << "_3260_";
        QTest::newRow("start time") << Time << "_33,70_"
                                    << "_33,70_"
                                    << "_33,70_";
        QTest::newRow("start mm") << MMError << "_0,10_"
                                  << "_0,10_"
                                  << "_0,10_";
        // A zero is a digit, not an empty position, so nothing moves to the right here.
        QTest::newRow("start number") << Number << "0000"
                                      << "0000"
                                      << "0000";
        // Literals the text lacks are put in at their places.
        QTest::newRow("0.2 without underscores") << CenterError << "0.2"
                                                 << "_0.2_"
                                                 << "_0.2_";
        QTest::newRow("digits only") << Velocity << "5920"
                                     << "_5920_"
                                     << "_5920_";
        // The comma in the text meets the comma of the mask, so 0 stays before it and 10 goes
        // behind it.
        QTest::newRow("0,10 without underscores") << MMError << "0,10"
                                                  << "_0,10_"
                                                  << "_0,10_";
        // Positions 4 and 5 take the 5 and the 7. Position 6 stays empty and comes back as a
        // trailing space.
        QTest::newRow("Rz digits after the literals") << Rz << " Rz 57"
                                                      << " Rz 57 "
                                                      << " Rz 57 ";
        // Too many characters between two literals are cut on the right.
        QTest::newRow("too long") << Velocity << "_123456_"
                                  << "_1234_"
                                  << "_1234_";
        // The groups on either side of the comma are cut separately: 123 becomes 12 and 456
        // becomes 45. The surplus 3 must not slip into the group behind the comma.
        QTest::newRow("too long both sides") << Time << "_123,456_"
                                             << "_12,45_"
                                             << "_12,45_";
        QTest::newRow("Rz too long") << Rz << " Rz 12345"
                                     << " Rz 123"
                                     << " Rz 123";
        // Too few are padded with empty positions.
        QTest::newRow("too short") << Velocity << "_1_"
                                   << "_1   _"
                                   << "_1   _";
        // Padding goes to the right within a group, so 3 becomes "3 " and 7 becomes "7 ", and the
        // comma keeps its place.
        QTest::newRow("too short both sides") << Time << "_3,7_"
                                              << "_3 ,7 _"
                                              << "_3 ,7 _";
        // Blanks and anything but a digit leave their positions empty.
        QTest::newRow("blanks") << Velocity << "_    _"
                                << "_    _"
                                << "_    _";
        QTest::newRow("inner blank") << Velocity << "_5 2 _"
                                     << "_5 2 _"
                                     << "_5 2 _";
        // A refused character still uses up its position. The letters a and b leave 1 and 2 empty,
        // the digit 1 lands at 3 and c empties 4; skipping the letters would have moved the digit
        // to the front.
        QTest::newRow("letters") << Velocity << "_ab1c_"
                                 << "_  1 _"
                                 << "_  1 _";
        // The Cyrillic letter looks like a zero but is not one, so it leaves a gap on both sides
        // of the comma.
        QTest::newRow("Cyrillic") << MMError << "_о,1о_"
                                  << "_ ,1 _"
                                  << "_ ,1 _";
        // Unicode counts the first two characters as digits, and QChar::isDigit would accept them.
        // The mask takes only 0 to 9, so positions 1 and 2 stay empty.
        QTest::newRow("non-ASCII digits") << Velocity << "_٣５12_"
                                          << "_  12_"
                                          << "_  12_";
        QTest::newRow("only garbage") << CenterError << "xyz"
                                      << "_ . _"
                                      << "_ . _";
        // The number field counts its empty positions as leading blanks.
        QTest::newRow("number padded") << Number << "  42"
                                       << "  42"
                                       << "  42";
        // layOver fills from the left and gives "42  "; only fieldText moves the spaces to the
        // front.
        QTest::newRow("number short") << Number << "42"
                                      << "42  "
                                      << "  42";
        QTest::newRow("number too long") << Number << "123456"
                                         << "1234"
                                         << "1234";
        // The gap is closed, not just shifted: "4 2 " gives "  42", with both digits together at
        // the right end.
        QTest::newRow("number with gap") << Number << "4 2"
                                         << "4 2 "
                                         << "  42";
        QTest::newRow("number blank") << Number << ""
                                      << "    "
                                      << "    ";
    }
    // The second pass compares texts and not positions, because a "!" mask may change the latter:
    // "42" lies as "42  ", but its text "  42" lies as "  42".
    void layOver() {
        QFETCH(QString, mask);
        QFETCH(QString, text);
        QFETCH(QString, positions);
        QFETCH(QString, fieldText);
        const EditMask m(mask);
        const QString laid = m.layOver(text);
        QCOMPARE(laid, positions);
        QCOMPARE(m.fieldText(laid), fieldText);
        // What the field gives back as its text lays over to the same text.
        QCOMPARE(m.fieldText(m.layOver(fieldText)), fieldText);
    }

    // Every text the field can hold, each digit position filled or empty, comes
    // back unchanged when assigned again.
    void everyFieldTextComesBack_data() {
        QTest::addColumn<QString>("mask");
        for (const QString &mask : AllMasks)
            QTest::newRow(qPrintable(mask)) << mask;
    }
    void everyFieldTextComesBack() {
        QFETCH(QString, mask);
        const EditMask m(mask);
        // The trailing underscore keeps the name apart from Qt's slots macro.
        QList<int> slots_;
        for (int i = 0; i < m.length(); ++i)
            if (!m.isLiteral(i))
                slots_.append(i);
        // With no digit position the loop below would run once on the bare literals and prove
        // nothing.
        QVERIFY(!slots_.isEmpty());
        // Bit s of filled tells whether digit position s holds a digit, so four positions give 16
        // combinations, from all empty to all full. The shift is done in int, so a mask needs
        // fewer than 31 digit positions.
        for (int filled = 0; filled < (1 << slots_.size()); ++filled) {
            QString positions = m.emptyText();
            // The digits by position are 1, 4, 7 and 0. They differ, so a swap would show, and the
            // zero checks that it is not taken for a gap.
            for (int s = 0; s < slots_.size(); ++s)
                if (filled & (1 << s))
                    positions[slots_[s]] = QChar(u'0' + (s * 3 + 1) % 10);
            const QString text = m.fieldText(positions);
            QCOMPARE(text.size(), m.length());
            // Only the text has to survive the round trip. The positions may differ from those
            // built above when the mask has a "!".
            const QString again = m.layOver(text);
            QCOMPARE(m.fieldText(again), text);
            QCOMPARE(m.display(again).size(), m.length());
        }
    }

    void fieldText_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("positions");
        QTest::addColumn<QString>("text");
        QTest::newRow("number trailing empties") << Number << "42  "
                                                 << "  42";
        QTest::newRow("number spread") << Number << "4 2 "
                                       << "  42";
        // Leading zeros are digits that were entered, so they are neither dropped nor turned into
        // spaces.
        QTest::newRow("number full") << Number << "0042"
                                     << "0042";
        QTest::newRow("number empty") << Number << "    "
                                      << "    ";
        // Without "!" the positions are the text: empty positions stay where they are.
        QTest::newRow("velocity trailing empties") << Velocity << "_42  _"
                                                   << "_42  _";
        QTest::newRow("Rz") << Rz << " Rz 5  "
                            << " Rz 5  ";
    }
    void fieldText() {
        QFETCH(QString, mask);
        QFETCH(QString, positions);
        QFETCH(QString, text);
        QCOMPARE(EditMask(mask).fieldText(positions), text);
    }

    // nextEditable counts pos itself, while previousEditable looks strictly before it. When
    // nothing is found, the first returns the length of the mask and the second returns -1.
    void editable_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("previous");
        QTest::newRow("Rz start") << Rz << 0 << 4 << -1;
        QTest::newRow("Rz first digit") << Rz << 4 << 4 << -1;
        QTest::newRow("Rz second digit") << Rz << 5 << 5 << 4;
        QTest::newRow("Rz end") << Rz << 7 << 7 << 6;
        QTest::newRow("Rz before start") << Rz << -3 << 4 << -1;
        // A position outside the mask is allowed: 50 gives the same answers as the end position 7,
        // and -3 the same as 0.
        QTest::newRow("Rz beyond end") << Rz << 50 << 7 << 6;
        QTest::newRow("time at comma") << Time << 3 << 4 << 2;
        QTest::newRow("time at closing literal") << Time << 6 << 7 << 5;
        // Position 3 is itself a digit, so the search forward stays there, while the one backward
        // skips the separator at 2 and finds 1.
        QTest::newRow("centre after separator") << CenterError << 3 << 3 << 1;
        QTest::newRow("number start") << Number << 0 << 0 << -1;
        QTest::newRow("number end") << Number << 4 << 4 << 3;
    }
    void editable() {
        QFETCH(QString, mask);
        QFETCH(int, pos);
        QFETCH(int, next);
        QFETCH(int, previous);
        const EditMask m(mask);
        QCOMPARE(m.nextEditable(pos), next);
        QCOMPARE(m.previousEditable(pos), previous);
    }

    // A character is accepted only if the position lies within the mask, is not a literal and the
    // character is one of 0 to 9.
    void accepts_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<int>("pos");
        QTest::addColumn<QString>("c");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("digit into digit position") << Rz << 4 << "7" << true;
        QTest::newRow("zero") << Velocity << 1 << "0" << true;
        QTest::newRow("nine") << Velocity << 4 << "9" << true;
        QTest::newRow("digit onto literal") << Rz << 1 << "7" << false;
        QTest::newRow("digit onto comma") << Time << 3 << "1" << false;
        QTest::newRow("letter") << Velocity << 1 << "a" << false;
        // A space stands for an empty position in the text, yet it is not accepted as a typed
        // character.
        QTest::newRow("blank") << Velocity << 1 << " " << false;
        QTest::newRow("separator char") << CenterError << 1 << "." << false;
        QTest::newRow("Arabic-Indic digit") << Velocity << 1 << "٣" << false;
        QTest::newRow("fullwidth digit") << Velocity << 1 << "５" << false;
        QTest::newRow("before start") << Number << -1 << "1" << false;
        // The valid positions of this mask are 0 to 3, so 4 is the first one past the end and must
        // be answered with false.
        QTest::newRow("after end") << Number << 4 << "1" << false;
    }
    void accepts() {
        QFETCH(QString, mask);
        QFETCH(int, pos);
        QFETCH(QString, c);
        QFETCH(bool, accepted);
        // Reads the first character of the column, so a row must never leave it empty.
        QCOMPARE(EditMask(mask).accepts(pos, c.at(0)), accepted);
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file has to be included below
// because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestEditMask)
#include "test_editmask.moc"
