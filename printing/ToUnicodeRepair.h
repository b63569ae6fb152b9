#pragma once

#include <optional>
#include <QByteArray>

namespace km5 {

// A font's ToUnicode CMap written again, one glyph a line: Qt's PDF engine
// builds the map by asking the font for every character from U+0000 upwards
// and keeping the first that gives the glyph, so a blank (whose glyph a tab
// shares) reads back as a control character; such a glyph maps to U+0020,
// and the .notdef glyph to nothing. Nothing when the map cannot be read.
std::optional<QByteArray> repairedToUnicode(const QByteArray &cmap);

} // namespace km5
