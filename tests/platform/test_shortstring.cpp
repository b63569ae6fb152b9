/*
 * Tests the helpers that turn a QString into bytes of the code page and back, put letters in upper
 * case, and cut a text to 255 characters. Qt Test runs each slot that has a twin ending in _data
 * once per row of that twin's table, and QFETCH finds a column by the name given to addColumn, so
 * the two must agree. The round trip instead loops over all 256 bytes within one slot. No slot
 * leaves state behind for another.
 */
#include "platform/ShortString.h"

#include <QtTest>

using namespace km5;

class TestShortString : public QObject {
    Q_OBJECT
private slots:
    // Every byte the code page defines comes back as the same byte, so a file
    // read and written again keeps its bytes.
    void everyByteRoundTrips() {
        // Counts the bytes that decode to U+FFFD. They leave the loop early because cp1251CanHold
        // refuses that character, as the unencodable rows show.
        int lacking = 0;
        for (int b = 0; b < 256; ++b) {
            const QByteArray one(1, static_cast<char>(b));
            const QString decoded = fromCp1251(one);
            QCOMPARE(decoded.size(), 1);
            if (decoded.at(0) == QChar::ReplacementCharacter) {
                ++lacking;
                continue;
            }
            QVERIFY2(cp1251CanHold(decoded), qPrintable(QString::number(b, 16)));
            // The code is compared as an int from 0 to 255: byte 0xFF must come back as 255, not
            // as -1 from a signed char.
            QCOMPARE(cp1251Code(decoded.at(0)), b);
            QCOMPARE(toCp1251(decoded), one);
        }
        // The code page leaves at most its single unassigned byte (0x98) empty.
        QVERIFY(lacking <= 1);
    }

    void knownLetters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ООО") << QStringLiteral("ООО") << QByteArray("\xCE\xCE\xCE");
        QTest::newRow("Ё ё") << QStringLiteral("Ёё") << QByteArray("\xA8\xB8");
        QTest::newRow("А я") << QStringLiteral("Ая") << QByteArray("\xC0\xFF");
        // A hex escape takes in every hex digit after it. The blank ends \xB9 here, so the zeros
        // stay text.
        QTest::newRow("number sign") << QStringLiteral("№ 0006") << QByteArray("\xB9 0006");
        QTest::newRow("euro") << QStringLiteral("€") << QByteArray("\x88");
        QTest::newRow("micro") << QStringLiteral("µs") << QByteArray("\xB5s");
        QTest::newRow("ASCII") << QStringLiteral("Rz =[]\t") << QByteArray("Rz =[]\t");
    }
    void knownLetters() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(toCp1251(text), bytes);
        QCOMPARE(fromCp1251(bytes), text);
        QVERIFY(cp1251CanHold(text));
    }

    void unencodable_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("Chinese") << QStringLiteral("a中b") << QByteArray("a?b");
        // U+1F600 takes two UTF-16 units, a surrogate pair, and each unit becomes its own "?".
        QTest::newRow("emoji") << QStringLiteral("x\U0001F600") << QByteArray("x??");
        QTest::newRow("Greek") << QStringLiteral("αβ") << QByteArray("??");
        QTest::newRow("replacement character")
            << QString(QChar::ReplacementCharacter) << QByteArray("?");
    }
    void unencodable() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QVERIFY(!cp1251CanHold(text));
        QCOMPARE(toCp1251(text), bytes);
        // One byte per UTF-16 unit: the stored length equals the text's length.
        QCOMPARE(toCp1251(text).size(), text.size());
    }

    void questionMarkIsHeld() {
        // A real "?" in a text is a character of the code page, not a sign of loss.
        QVERIFY(cp1251CanHold(QStringLiteral("Что?")));
        QVERIFY(cp1251CanHold(QString()));
        // Both characters are written as "?", so the loss cannot be seen in the bytes;
        // cp1251CanHold has to look at the text.
        QVERIFY(!cp1251CanHold(QStringLiteral("?中")));
    }

    void upperCase_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("upper");
        QTest::newRow("Cyrillic alphabet") << QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя")
                                           << QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
        QTest::newRow("month") << QStringLiteral("24 августа 1999г.")
                               << QStringLiteral("24 АВГУСТА 1999Г.");
        QTest::newRow("Latin") << QStringLiteral("abc xyz") << QStringLiteral("ABC XYZ");
        QTest::newRow("already upper")
            << QStringLiteral("МАЯ ABC Ё") << QStringLiteral("МАЯ ABC Ё");
        // Neighbours of the letter ranges must not move.
        QTest::newRow("ASCII edges") << QStringLiteral("@[`{") << QStringLiteral("@[`{");
        QTest::newRow("digits and signs")
            << QStringLiteral("0123456789 №.,-_\"'") << QStringLiteral("0123456789 №.,-_\"'");
        // ѐ (U+0450) lies between я (U+044F) and ё (U+0451), so a range stretched from я to take
        // in ё would move it by mistake.
        QTest::newRow("other Cyrillic") << QStringLiteral("ѐђўїі") << QStringLiteral("ѐђўїі");
        QTest::newRow("empty") << QString() << QString();
    }
    void upperCase() {
        QFETCH(QString, text);
        QFETCH(QString, upper);
        QCOMPARE(ansiUpperCase(text), upper);
    }

    void shortStringCut_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("kept");
        QTest::newRow("empty") << 0 << 0;
        QTest::newRow("254") << 254 << 254;
        QTest::newRow("255") << 255 << 255;
        // The first length over the limit: one character is lost.
        QTest::newRow("256") << 256 << 255;
        QTest::newRow("1000") << 1000 << 255;
    }
    void shortStringCut() {
        QFETCH(int, length);
        QFETCH(int, kept);
        // Cyrillic letters count one each, as in the code page.
        QString text;
        // Runs through the 32 letters from а to я and starts again: i = 31 gives я, i = 32 gives
        // а. A cut at the wrong end would therefore show in the comparison with text.left(kept).
        for (int i = 0; i < length; ++i)
            text += QChar(u'а' + i % 32);
        const QString cut = shortString(text);
        QCOMPARE(cut.size(), kept);
        QCOMPARE(cut, text.left(kept));
    }
};

QTEST_GUILESS_MAIN(TestShortString)
#include "test_shortstring.moc"
