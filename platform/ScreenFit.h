#pragma once

class QWidget;

namespace km5 {

// Keeps a top-level window, its frame included, inside the available
// geometry of its screen: a window larger than that room shrinks (not below
// its minimum size) and then moves in. A window that fits stays where it is.
void fitIntoScreen(QWidget *window);

// For a dialog of Qt's own (a file dialog, the print preview), called where
// it is about to be shown; once is enough, later calls do nothing. At every
// showing the dialog is fitted into its screen as the program's own windows
// are, and again whenever it grows while shown; a file dialog's columns of size, type and date are
// widened to their texts whenever a folder's list is read; a tool bar wider than the screen is
// broken into rows, so no command is left in the tool bar's overflow.
void fitWhenShown(QWidget *dialog);

} // namespace km5
