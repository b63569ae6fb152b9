#pragma once

class QWidget;

namespace km5 {

// Keeps a top-level window, its frame included, inside the available
// geometry of its screen: a window larger than that room shrinks (not below
// its minimum size) and then moves in. A window that fits stays where it is.
void fitIntoScreen(QWidget *window);

} // namespace km5
