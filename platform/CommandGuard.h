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

} // namespace km5
