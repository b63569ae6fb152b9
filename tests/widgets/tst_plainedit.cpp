/*
 * Checks what PlainEdit lets into its text and what it signals. Text set by the program is taken
 * as it is, while text arriving by key, paste or input method is filtered and cut to the limit.
 * The tests drive the widget with synthetic events and then compare the whole text, the number of
 * signals or the accepted state of the event. Tests with a _data slot run once for each row of its
 * table, and every run builds a fresh widget, so no state passes between rows.
 */
#include "platform/PlainEdit.h"
#include "tests/support/TypeText.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QtTest>

using namespace km5;

class TestPlainEdit : public QObject {
    Q_OBJECT
private slots:
    // The limit stops typing only: an assigned text is shown whole.
    void limitStopsTypingOnly() {
        // Seven characters go into a field limited to 5, which leaves it over the limit for the
        // next steps.
        PlainEdit edit(5);
        edit.setFieldText(QStringLiteral("1234567"));
        QCOMPARE(edit.text(), QStringLiteral("1234567"));
        edit.setCursorPosition(7);
        km5::test::typeText(&edit, QStringLiteral("x"));
        QCOMPARE(edit.text(), QStringLiteral("1234567"));
        // Deleting must work even over the limit. It brings 7 characters down to 6, still more
        // than 5, so the next typed x is refused too.
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCOMPARE(edit.text(), QStringLiteral("123456"));
        km5::test::typeText(&edit, QStringLiteral("x"));
        QCOMPARE(edit.text(), QStringLiteral("123456"));
        // The selected text gives up its room before the limit is applied: all 6 characters are
        // replaced, and the first 5 of the 7 typed letters fit.
        edit.selectAll();
        km5::test::typeText(&edit, QStringLiteral("абвгдеж"));
        QCOMPARE(edit.text(), QStringLiteral("абвгд"));
    }

    // Whatever way text comes in, what does not fit the limit or the code
    // page is dropped and the rest goes in.
    void insertedTextFiltered_data() {
        // A limit of 0 means no limit, as the row "paste without limit" shows: 3 + 5 characters
        // all stay.
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("way"); // 0 key event, 1 paste, 2 input method
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("result");
        // This character lies outside the 16-bit range, so QString stores it as two code units,
        // and both must go.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("paste cut to the limit") << 5 << "abc" << 1 << "12345"
                                                << "abc12";
        QTest::newRow("paste without limit") << 0 << "abc" << 1 << "12345"
                                             << "abc12345";
        QTest::newRow("emoji typed") << 0 << "abc" << 0 << emoji << "abc";
        QTest::newRow("emoji pasted with text")
            << 0 << "abc" << 1 << QString(QStringLiteral("ё") + emoji + QStringLiteral("中№"))
            << "abcё№";
        QTest::newRow("emoji from input method") << 0 << "abc" << 2 << emoji << "abc";
        QTest::newRow("Chinese from input method") << 0 << "abc" << 2 << "中文"
                                                   << "abc";
        QTest::newRow("Cyrillic from input method") << 0 << "abc" << 2 << "щё"
                                                    << "abcщё";
        // Filtering comes before cutting. One place is free after abc; the emoji is dropped first,
        // so я takes that place and ю is left out. Cutting first would spend the place on half of
        // the emoji and give plain abc.
        QTest::newRow("limit reached before code page")
            << 4 << "abc" << 1 << QString(emoji + QStringLiteral("яю")) << "abcя";

        // Control characters are refused like characters of no code page:
        // a NUL would make the passport file unreadable.
        const QChar nul(u'\0');
        QString everyControl;
        // Collects 0x00 to 0x1F; with DEL added below, that makes 33 characters, none of which may
        // get through between the 1 and the 2.
        for (char16_t c = 0; c < 0x20; ++c)
            everyControl += QChar(c);
        everyControl += QChar(u'\x7f');
        // The NUL is joined in as a QChar because inside a plain char literal it would end the
        // string early.
        QTest::newRow("NUL pasted with text")
            << 0 << "abc" << 1 << QString(QStringLiteral("д") + nul + QStringLiteral("е"))
            << "abcде";
        QTest::newRow("NUL alone pasted") << 0 << "abc" << 1 << QString(nul) << "abc";
        QTest::newRow("every control character and DEL pasted")
            << 0 << "abc" << 1 << QString(QStringLiteral("1") + everyControl + QStringLiteral("2"))
            << "abc12";
        // Line breaks and tabs are removed, not turned into spaces, so the pieces close up to xyz.
        QTest::newRow("lines pasted") << 0 << "abc" << 1 << "x\r\ny\tz\n"
                                      << "abcxyz";
        // Two places are free after abc and five characters are pasted, but the three control
        // characters take no room, so d and e both fit. The literal is split because d and e are
        // hex digits and would otherwise be read as part of the escapes before them.
        QTest::newRow("control characters count for no room")
            << 5 << "abc" << 1
            << QString(nul + QStringLiteral("\x01"
                                            "d\x1f"
                                            "e"))
            << "abcde";
        QTest::newRow("NUL typed") << 0 << "abc" << 0 << QString(nul) << "abc";
        QTest::newRow("DEL typed") << 0 << "abc" << 0 << "\x7f"
                                   << "abc";
        // Only the escape character itself is dropped; the printable rest of the sequence stays as
        // ordinary text.
        QTest::newRow("escape from input method") << 0 << "abc" << 2 << "\x1b[1m"
                                                  << "abc[1m";
        // A loaded value keeps its control characters (an old file's tab)
        // while more is typed; only what comes in is filtered.
        QTest::newRow("typed after a loaded tab") << 0 << "a\tb\x01" << 0 << "x"
                                                  << "a\tb\x01x";
        // The loaded tab stays while the pasted one goes, so the filter must work on the incoming
        // part and not on the whole text.
        QTest::newRow("tab pasted after a loaded tab") << 0 << "a\tb" << 1 << "\tc"
                                                       << "a\tbc";
    }

    void insertedTextFiltered() {
        QFETCH(int, limit);
        QFETCH(QString, start);
        QFETCH(int, way);
        QFETCH(QString, inserted);
        QFETCH(QString, result);
        PlainEdit edit(limit);
        edit.setFieldText(start);
        // The cursor goes to the end, so the expected result is the start text followed by
        // whatever was let in.
        edit.setCursorPosition(int(start.size()));
        if (way == 0) {
            // The key code is left unknown, so the text carried by the event is the one thing that
            // says what was typed.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, inserted);
            QApplication::sendEvent(&edit, &key);
        } else if (way == 1) {
            QGuiApplication::clipboard()->setText(inserted);
            QTest::keySequence(&edit, QKeySequence::Paste);
        } else {
            // Committed text arrives in an event of its own and not as a key press, so a filter on
            // key presses alone would miss it.
            QInputMethodEvent ime;
            ime.setCommitString(inserted);
            QApplication::sendEvent(&edit, &ime);
        }
        QCOMPARE(edit.text(), result);
    }

    void changeSignalOnlyOnRealChange() {
        PlainEdit edit(20);
        QSignalSpy spy(&edit, &PlainEdit::changed);
        edit.setFieldText(QStringLiteral("№ 0001"));
        QCOMPARE(spy.count(), 1);
        edit.setFieldText(QStringLiteral("№ 0001"));
        QCOMPARE(spy.count(), 1);
        // Position 6 is the end of "№ 0001". Each typed character signals separately, so the count
        // goes from 1 to 3.
        edit.setCursorPosition(6);
        km5::test::typeText(&edit, QStringLiteral("23"));
        QCOMPARE(spy.count(), 3);
        QCOMPARE(edit.text(), QStringLiteral("№ 000123"));
        // A refused key changes nothing and says nothing.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("中"));
        QApplication::sendEvent(&edit, &key);
        QCOMPARE(spy.count(), 3);
    }

    // A character held with Alt or Meta is a command for the window (an
    // access letter, a shortcut): it never goes into the text and travels on.
    void chordsNeverType_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        // Has to match the text that chordsNeverType() puts in the field, because the expected
        // results are built from it.
        const QString start = QStringLiteral(" 110 мм");
        // 0x424 is the Unicode value of Ф, which Qt uses as the key code for letters without a
        // named key.
        QTest::newRow("Alt+Cyrillic") << 0x424 << int(Qt::AltModifier) << "ф" << start;
        QTest::newRow("Alt+Latin") << int(Qt::Key_F) << int(Qt::AltModifier) << "f" << start;
        QTest::newRow("Ctrl+Alt") << int(Qt::Key_F) << int(Qt::ControlModifier | Qt::AltModifier)
                                  << "f" << start;
        QTest::newRow("Alt+Shift+digit")
            << int(Qt::Key_Exclam) << int(Qt::AltModifier | Qt::ShiftModifier) << "!" << start;
        QTest::newRow("Meta") << int(Qt::Key_F) << int(Qt::MetaModifier) << "f" << start;
        QTest::newRow("Ctrl") << int(Qt::Key_F) << int(Qt::ControlModifier) << "f" << start;
        // This row and the next guard the other side: Shift and the keypad flag are modifiers too,
        // yet they must not stop a character from being typed.
        QTest::newRow("Shift types")
            << 0x424 << int(Qt::ShiftModifier) << "Ф" << QString(start + QStringLiteral("Ф"));
        QTest::newRow("keypad digit types")
            << int(Qt::Key_5) << int(Qt::KeypadModifier) << "5" << QString(start + u'5');
    }
    void chordsNeverType() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        // The parent gives an unaccepted key event somewhere to travel to. It also owns the edit
        // and deletes it at the end of the run.
        QWidget window;
        auto *edit = new PlainEdit(20, &window);
        edit->setFieldText(QStringLiteral(" 110 мм"));
        edit->setCursorPosition(int(edit->text().size()));
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), typed);
        QApplication::sendEvent(edit, &press);
        QCOMPARE(edit->text(), result);
        // Qt passes a key event up to the parent for as long as it is left unaccepted, so
        // accepting it in the edit would keep it from the window. The row with Ctrl alone is
        // checked for its text only.
        if (modifiers & (Qt::AltModifier | Qt::MetaModifier))
            QVERIFY(!press.isAccepted()); // on to the window
    }

    void doubleClickSignal() {
        PlainEdit edit;
        edit.setFieldText(QStringLiteral("24 августа 1999г."));
        QSignalSpy spy(&edit, &PlainEdit::doubleClicked);
        // One double click must give exactly one signal and leave the text unchanged.
        QTest::mouseDClick(&edit, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(edit.text(), QStringLiteral("24 августа 1999г."));
    }
};

// Creates the application object that the widgets, the clipboard and sendEvent depend on.
QTEST_MAIN(TestPlainEdit)
#include "tst_plainedit.moc"
