#include "tests/support/TypeText.h"

#include <QtTest>

namespace km5::test {

void typeText(QWidget *widget, const QString &text) {
    for (const char32_t codePoint : text.toUcs4()) {
        const QString one = QString::fromUcs4(&codePoint, 1);
        // A printable ASCII character keeps its own key code, so shortcuts
        // and key handlers see what a real keyboard sends.
        const Qt::Key key = codePoint >= 0x20 && codePoint < 0x7f
                                ? Qt::Key(QChar(char16_t(codePoint)).toUpper().unicode())
                                : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Press, widget, key, one, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, key, one, Qt::NoModifier);
    }
}

} // namespace km5::test
