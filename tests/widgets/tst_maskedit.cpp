/*
 * Checks MaskEdit, a line edit whose text always fits a mask, through real key, mouse, clipboard
 * and focus events. Two views of the field are compared: fieldText(), where an empty position is a
 * space, and text(), where it is shown as an underscore. A spy on changed() counts the edits that
 * took effect, and it is made after the starting text is set so that this assignment does not
 * count. The focus tests need an active window, so they show one and wait for it before they press
 * keys.
 */
#include "platform/MaskEdit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QtTest>

using namespace km5;

namespace {

// Keys of a table row: digits and letters are typed, the rest are keys:
// ^ Home, > Right, < Left, # Backspace, ~ Delete, ! Esc.
void press(QWidget *w, const QString &keys) {
    // Each character is one key press, so the change counts in the tables can be compared with the
    // keys of the row one by one.
    for (QChar c : keys) {
        switch (c.unicode()) {
        case '^':
            QTest::keyClick(w, Qt::Key_Home);
            break;
        case '>':
            QTest::keyClick(w, Qt::Key_Right);
            break;
        case '<':
            QTest::keyClick(w, Qt::Key_Left);
            break;
        case '#':
            QTest::keyClick(w, Qt::Key_Backspace);
            break;
        case '~':
            QTest::keyClick(w, Qt::Key_Delete);
            break;
        case '!':
            QTest::keyClick(w, Qt::Key_Escape);
            break;
        // The character is sent as Latin-1, so a row can type only characters of that set, and
        // none of the six markers above.
        default:
            QTest::keyClick(w, c.toLatin1());
        }
    }
}

} // namespace

// Qt Test runs a slot once for every row of the slot with the same name and _data at the end; the
// others run once.
class TestMaskEdit : public QObject {
    Q_OBJECT
private slots:
    // The text and display columns differ only in how an empty position reads. The changes column
    // counts the signals for the whole key string.
    void typing_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("display");
        QTest::addColumn<int>("changes");
        // Home comes first, yet the 5 lands behind the leading literal, in the first digit
        // position.
        QTest::newRow("digit into empty Rz") << " Rz 999;1;_"
                                             << ""
                                             << "^5"
                                             << " Rz 5  "
                                             << " Rz 5__" << 1;
        // Typing replaces the digit under the caret and moves on, with one signal for each of the
        // four digits.
        QTest::newRow("overwrite") << "_9999_;1;_"
                                   << "_5920_"
                                   << "^1234"
                                   << "_1234_"
                                   << "_1234_" << 4;
        // The third digit goes straight behind the comma: 33 fills the first half, 70 the second,
        // and the comma itself costs no key and no signal.
        QTest::newRow("caret skips a comma") << "_99,99_;1;_"
                                             << ""
                                             << "^3370"
                                             << "_33,70_"
                                             << "_33,70_" << 4;
        // The slash of the mask reads as a dot in both views, so expected texts are written with
        // the dot.
        QTest::newRow("caret skips the separator") << "_9/9_;1;_"
                                                   << ""
                                                   << "^05"
                                                   << "_0.5_"
                                                   << "_0.5_" << 2;
        // Of the six keys after Home only 1 and 2 count. The letters, the dot and the space
        // neither blank a position nor move the caret, or the 2 would not stand next to the 1.
        QTest::newRow("letters refused") << "_9999_;1;_"
                                         << ""
                                         << "^a1x2. "
                                         << "_12  _"
                                         << "_12___" << 2;
        // Three positions take 1, 2 and 3; the 4 and the 5 are dropped without a signal, and the
        // last digit is not overwritten.
        QTest::newRow("full field takes no more") << "_9,99_;1;_"
                                                  << ""
                                                  << "^12345"
                                                  << "_1,23_"
                                                  << "_1,23_" << 3;
        // Two steps right put the caret behind the 9. Backspace blanks that position, and the 2
        // and the 0 stay where they are instead of closing the gap.
        QTest::newRow("backspace empties the position left") << "_9999_;1;_"
                                                             << "_5920_"
                                                             << "^>>#"
                                                             << "_5 20_"
                                                             << "_5_20_" << 1;
        // After two steps right the caret has passed both 3s. Backspace empties the second one and
        // leaves the comma in place.
        QTest::newRow("backspace over a literal") << "_99,99_;1;_"
                                                  << "_33,70_"
                                                  << "^>>#"
                                                  << "_3 ,70_"
                                                  << "_3_,70_" << 1;
        // Delete blanks the position under the caret, here the 5, and like Backspace pulls nothing
        // in from the right.
        QTest::newRow("delete empties the position") << "_9999_;1;_"
                                                     << "_5920_"
                                                     << "^~"
                                                     << "_ 920_"
                                                     << "__920_" << 1;
        // Three steps right reach the last position and one left goes back to the first behind the
        // comma, where the 1 lands. The comma is no stop on the way, and moving the caret sends no
        // signal.
        QTest::newRow("left and right") << "_99,99_;1;_"
                                        << ""
                                        << "^>>><1"
                                        << "_  ,1 _"
                                        << "___,1__" << 1;
    }

    void typing() {
        QFETCH(QString, mask);
        QFETCH(QString, start);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(QString, display);
        QFETCH(int, changes);
        MaskEdit edit(mask);
        edit.setFieldText(start);
        QSignalSpy spy(&edit, &MaskEdit::changed);
        press(&edit, keys);
        QCOMPARE(edit.fieldText(), text);
        QCOMPARE(edit.text(), display);
        QCOMPARE(spy.count(), changes);
    }

    void assignment_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("assigned");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("display");
        // An empty string blanks the digit positions but keeps the literals of the mask.
        QTest::newRow("empty Cl") << "_9999_;1;_"
                                  << ""
                                  << "_    _"
                                  << "______";
        // A text shorter than the mask is filled up with empty positions.
        QTest::newRow("Rz partly filled") << " Rz 999;1;_"
                                          << " Rz 5"
                                          << " Rz 5  "
                                          << " Rz 5__";
        QTest::newRow("own text back") << "_99,99_;1;_"
                                       << "_33,70_"
                                       << "_33,70_"
                                       << "_33,70_";
        QTest::newRow("separator") << "_9/9_;1;_"
                                   << "_0.2_"
                                   << "_0.2_"
                                   << "_0.2_";
    }

    void assignment() {
        QFETCH(QString, mask);
        QFETCH(QString, assigned);
        QFETCH(QString, text);
        QFETCH(QString, display);
        MaskEdit edit(mask);
        edit.setFieldText(QStringLiteral("_1_")); // something else first
        QSignalSpy spy(&edit, &MaskEdit::changed);
        edit.setFieldText(assigned);
        QCOMPARE(edit.fieldText(), text);
        QCOMPARE(edit.text(), display);
        // The number of signals from the first assignment is left open; only the repeated one is
        // held to add none.
        const int afterFirst = int(spy.count());
        edit.setFieldText(text); // the same text again: no event
        QCOMPARE(spy.count(), afterFirst);
        QCOMPARE(edit.fieldText(), text);
    }

    // Esc brings back the text the field had when it received the focus.
    void escapeRestoresTextAtFocusIn() {
        QWidget window;
        // A second element takes the focus first, so that the field has a real focus-in while it
        // holds _5920_.
        auto *before = new QLineEdit(&window);
        auto *edit = new MaskEdit(QStringLiteral("_9999_;1;_"), &window);
        edit->move(0, 30);
        edit->setFieldText(QStringLiteral("_5920_"));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus();
        edit->setFocus();
        QVERIFY(edit->hasFocus());
        edit->setFieldText(QStringLiteral("_1111_")); // changed after focusing: not restored
        QSignalSpy spy(edit, &MaskEdit::changed);
        press(edit, QStringLiteral("^7!"));
        QCOMPARE(edit->fieldText(), QStringLiteral("_5920_"));
        // One signal for the 7, which gives _7111_, and one for Esc, which brings back _5920_.
        QCOMPARE(spy.count(), 2);
    }

    // Focus that goes to a menu, a popup or another window and comes back is
    // no new start; moving to another element of the window and back is.
    void escapeAfterFocusLeftForAWhile_data() {
        // Each row types 7 over _5920_, leaves, comes back, types 1 and presses Esc. Getting
        // _5920_ means the first focus-in still counts; _7920_ means the return took the text of
        // that moment as the new start.
        QTest::addColumn<QString>("away");
        QTest::addColumn<QString>("restored");
        QTest::newRow("menu of the window") << "menu"
                                            << "_5920_";
        QTest::newRow("context menu of the field") << "context"
                                                   << "_5920_";
        QTest::newRow("another window") << "window"
                                        << "_5920_";
        QTest::newRow("another element") << "tab"
                                         << "_7920_";
        QTest::newRow("a click on another element") << "click"
                                                    << "_7920_";
    }
    void escapeAfterFocusLeftForAWhile() {
        QFETCH(QString, away);
        QFETCH(QString, restored);
        QWidget window;
        auto *bar = new QMenuBar(&window);
        QMenu *menu = bar->addMenu(QStringLiteral("Файл"));
        menu->addAction(QStringLiteral("Открыть..."));
        auto *before = new QLineEdit(&window);
        before->move(0, 30);
        auto *edit = new MaskEdit(QStringLiteral("_9999_;1;_"), &window);
        edit->move(0, 60);
        edit->setFieldText(QStringLiteral("_5920_"));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus();
        // Tab follows the order in which the widgets were created, so it leads from this line edit
        // to the field.
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(edit->hasFocus());
        press(edit, QStringLiteral("^7"));
        QCOMPARE(edit->fieldText(), QStringLiteral("_7920_"));

        if (away == QLatin1String("menu") || away == QLatin1String("context")) {
            QMenu *popup = menu;
            if (away == QLatin1String("menu")) {
                // Opens the menu from the bar without blocking, so it can be closed further down.
                bar->setActiveAction(menu->menuAction());
            } else {
                // The field's own menu runs modally: close it from inside.
                QTimer::singleShot(0, edit, [] {
                    if (QWidget *w = QApplication::activePopupWidget())
                        QTest::keyClick(w, Qt::Key_Escape);
                });
                QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                        edit->mapToGlobal(QPoint(5, 5)));
                QApplication::sendEvent(edit, &event);
                // The event above returns only when the context menu has closed, so there is no
                // popup left to close.
                popup = nullptr;
                // The offscreen platform leaves no window active after a
                // popup of its own; a desktop gives the activation back.
                window.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&window));
            }
            if (popup) {
                QTRY_VERIFY(popup->isVisible());
                // The first Esc closes the menu, the second takes the keyboard away from the menu
                // bar so that the focus can return to the field.
                QTest::keyClick(popup, Qt::Key_Escape);
                QTest::keyClick(bar, Qt::Key_Escape);
            }
        } else if (away == QLatin1String("window")) {
            // This window lives only in this branch; the first one is active again before it is
            // destroyed.
            QWidget other;
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            QVERIFY(!edit->hasFocus());
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
        } else if (away == QLatin1String("tab")) {
            // Both ways go by keyboard here, the branch below does the same with mouse clicks.
            QTest::keyClick(edit, Qt::Key_Backtab, Qt::ShiftModifier);
            QVERIFY(before->hasFocus());
            QTest::keyClick(before, Qt::Key_Tab);
        } else {
            QTest::mouseClick(before, Qt::LeftButton);
            QVERIFY(before->hasFocus());
            QTest::mouseClick(edit, Qt::LeftButton);
        }
        // The focus may come back only after further events have been handled, hence the waiting
        // check.
        QTRY_VERIFY(edit->hasFocus());
        // Home and one step right reach the 9, so _7920_ becomes _7120_ in every row and only the
        // result of Esc tells them apart.
        press(edit, QStringLiteral("^>1"));
        QCOMPARE(edit->fieldText(), QStringLiteral("_7120_"));
        press(edit, QStringLiteral("!"));
        QCOMPARE(edit->fieldText(), restored);
    }

    // A passport loaded or started by a command (the field is not focused
    // then) is the new start: Esc never brings back the previous passport's
    // value.
    void escapeAfterACommandKeepsItsText() {
        QWidget window;
        auto *edit = new MaskEdit(QStringLiteral("_9999_;1;_"), &window);
        edit->setFieldText(QStringLiteral("_5920_"));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus(Qt::TabFocusReason);
        // The second window takes the activation, so the field is without focus when the new text
        // is assigned. In escapeRestoresTextAtFocusIn the field has the focus at that moment, and
        // there the assigned text does not become the start.
        QWidget dialog;
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        edit->setFieldText(QStringLiteral("_6000_"));
        dialog.close();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY(edit->hasFocus());
        // The 1 gives _1000_, and Esc must go back to the assigned _6000_, not to the _5920_ of
        // the first focus-in.
        press(edit, QStringLiteral("^1!"));
        QCOMPARE(edit->fieldText(), QStringLiteral("_6000_"));
    }

    void pasteTakesDigitsOnly_data() {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("changes");
        // The 1 and the 2 replace the 3 and the 2 of _3260_; the letter and the dash take up no
        // position. The paste as a whole sends one signal, unlike typed digits.
        QTest::newRow("letters and a dash") << "a1-2"
                                            << "_1260_" << 1;
        QTest::newRow("NUL and control characters")
            << QString(QChar(u'\0') + QStringLiteral("1\x01\t\r\n2\x7f")) << "_1260_" << 1;
        // With no digit to take, the field keeps its text and sends nothing.
        QTest::newRow("only a NUL") << QString(QChar(u'\0')) << "_3260_" << 0;
    }
    void pasteTakesDigitsOnly() {
        QFETCH(QString, clip);
        QFETCH(QString, text);
        QFETCH(int, changes);
        MaskEdit edit(QStringLiteral("_9999_;1;_"));
        edit.setFieldText(QStringLiteral("_3260_"));
        QSignalSpy spy(&edit, &MaskEdit::changed);
        QGuiApplication::clipboard()->setText(clip);
        // Pasting starts at the caret, so it is put on the first digit to make the result
        // predictable.
        QTest::keyClick(&edit, Qt::Key_Home);
        QTest::keySequence(&edit, QKeySequence::Paste);
        QCOMPARE(edit.fieldText(), text);
        QCOMPARE(spy.count(), changes);
    }

    // Alt or Meta with a digit or a letter is the window's command, never a
    // digit of the field; Esc with nothing to bring back is the window's too.
    void chordsAndIdleEscapeGoToTheWindow_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("typed");
        QTest::newRow("Alt+digit") << int(Qt::Key_5) << int(Qt::AltModifier) << "5";
        // The key code is that of the capital letter, as Qt reports letter keys, while the text
        // holds the small one.
        QTest::newRow("Alt+Cyrillic") << 0x424 << int(Qt::AltModifier) << "ф";
        QTest::newRow("Meta+digit") << int(Qt::Key_5) << int(Qt::MetaModifier) << "5";
        QTest::newRow("Esc, text as at focus-in") << int(Qt::Key_Escape) << 0 << "\x1b";
    }
    void chordsAndIdleEscapeGoToTheWindow() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, typed);
        QWidget window;
        auto *edit = new MaskEdit(QStringLiteral("_9999_;1;_"), &window);
        edit->setFieldText(QStringLiteral("_5920_"));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Home);
        QSignalSpy spy(edit, &MaskEdit::changed);
        // The event is built by hand because the test has to look at its accepted flag afterwards,
        // which QTest::keyClick does not hand back. A key event starts out accepted, so finding it
        // not accepted shows that the field ignored it and left it to the window.
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), typed);
        QApplication::sendEvent(edit, &press);
        QVERIFY(!press.isAccepted());
        QCOMPARE(edit->fieldText(), QStringLiteral("_5920_"));
        QCOMPARE(spy.count(), 0);
    }

    // No way into the line edit beneath bypasses the mask.
    void otherEditsRefused() {
        MaskEdit edit(QStringLiteral("_9999_;1;_"));
        edit.setFieldText(QStringLiteral("_5920_"));
        QSignalSpy spy(&edit, &MaskEdit::changed);
        // These are ways QLineEdit itself offers to change its text: a direct insert, undo, and
        // the shortcuts that delete more than one character.
        edit.insert(QStringLiteral("ab"));
        QTest::keySequence(&edit, QKeySequence::Undo);
        QTest::keyClick(&edit, Qt::Key_K, Qt::ControlModifier);
        QTest::keySequence(&edit, QKeySequence::DeleteEndOfWord);
        // Both views are compared, since an edit that slipped through could change the shown text
        // and leave the field's own text as it was.
        QCOMPARE(edit.text(), QStringLiteral("_5920_"));
        QCOMPARE(edit.fieldText(), QStringLiteral("_5920_"));
        QCOMPARE(spy.count(), 0);
    }
};

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMaskEdit)
#include "tst_maskedit.moc"
