#pragma once

#include <QString>

class QWidget;

namespace km5::test {

// Types text into widget one character (code point) at a time, as a keyboard
// with that layout would. Unlike QTest::keyClicks it takes any Unicode
// character: Cyrillic letters, emoji.
void typeText(QWidget *widget, const QString &text);

} // namespace km5::test
