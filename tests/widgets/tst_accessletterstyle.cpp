#include "platform/AccessLetterStyle.h"

#include <QMenu>
#include <QtTest>

using namespace km5;

// Access letters show while Alt is held, and in a menu opened from the
// keyboard; otherwise captions read without them.
class TestAccessLetterStyle : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        m_style = new AccessLetterStyle;
        QApplication::setStyle(m_style); // the application owns it
    }

    void underlinedWhileAltIsHeld() {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(!underlined());
        QTest::keyPress(&window, Qt::Key_Alt, Qt::AltModifier);
        QVERIFY(underlined());
        // A chord keeps it (the key alone: QTest would let go of Alt too).
        QKeyEvent chord(QEvent::KeyPress, Qt::Key_F, Qt::AltModifier, QStringLiteral("f"));
        QApplication::sendEvent(&window, &chord);
        QVERIFY(underlined());
        QTest::keyRelease(&window, Qt::Key_Alt);
        QVERIFY(!underlined());
        QTest::keyPress(&window, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyClick(&window, Qt::Key_F); // Alt let go outside the window
        QVERIFY(!underlined());
    }

    void menuOpenedFromTheKeyboard() {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QMenu menu;
        menu.addAction(QStringLiteral("&Открыть..."));
        QTest::mouseClick(&window, Qt::LeftButton);
        menu.popup(window.mapToGlobal(QPoint(0, 0)));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QVERIFY(!underlined());
        QTest::keyClick(&menu, Qt::Key_Down);
        QVERIFY(underlined());
        menu.close();
        QVERIFY(!underlined());
    }

private:
    bool underlined() const { return m_style->styleHint(QStyle::SH_UnderlineShortcut) != 0; }
    AccessLetterStyle *m_style = nullptr;
};

QTEST_MAIN(TestAccessLetterStyle)
#include "tst_accessletterstyle.moc"
