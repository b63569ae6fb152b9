#pragma once

#include <functional>

class QWidget;

namespace km5 {

// The application's general handler: runs one command; an error raised inside
// it ends the command, its message is shown in the error box, what the
// command did before stays done, and the program goes on. No exception ever
// crosses Qt's event loop. Every menu item, button and event handler of the
// windows runs through this.
void runCommand(QWidget *parent, const std::function<void()> &command);

// Whether a modal window other than the widget's own window is open over
// it (one of the window's dialogs or boxes, or one that belongs to no
// window): a mouse click or a key on the widget would not reach it then.
bool blockedByModal(const QWidget *widget);

// A command of a window's menu, tool bar or buttons, run as runCommand runs
// it unless a modal window blocks the window. Mouse and keys never reach a
// blocked window, but a screen reader's "press" on its controls still does,
// and would open a second dialog behind the first.
void runWindowCommand(QWidget *window, const std::function<void()> &command);

} // namespace km5
