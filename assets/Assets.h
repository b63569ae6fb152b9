#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace km5 {

// The pictures compiled into the program (Qt resources under ":/km5").
enum class Glyph { New, Open, Save, Delete, Print, Help };

// The drawing of the block, 535 x 279.
QPixmap blockDrawing();
// A tool-bar glyph with its greyed image for the disabled state where it has one.
QIcon glyphIcon(Glyph glyph);
// The 32 x 32 window icon.
QIcon windowIcon();

} // namespace km5
