#pragma once

#include <QStyle>

class QAbstractButton;

namespace km5 {

// Gives button the style's standard icon when the button first shows, not
// when it is made. The first standard icon a program asks for reads the whole
// icon theme; the dialogs made at start-up and shown only later need theirs
// only then, and the main window paints sooner.
void setStandardIconOnShow(QAbstractButton *button, QStyle::StandardPixmap icon);

} // namespace km5
