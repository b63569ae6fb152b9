#pragma once

class QKeyEvent;

namespace km5 {

// A key held with Alt or Meta that carries a printable character: a command
// (an access letter, a window's shortcut), never text for an edit. A line
// edit already takes no text from Ctrl alone, and AltGr, which types the
// third level of a layout, is not such a chord.
bool isCommandChord(const QKeyEvent *event);

} // namespace km5
