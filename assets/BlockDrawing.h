#pragma once

#include <QSize>

class QPainter;

namespace km5 {

// The drawing of the block in its own units: one unit is a pixel of its
// bitmap, the picture shown on the screen.
constexpr QSize BlockDrawingSize(535, 279);

enum class DrawingOutput {
    // On the pixel grid: 1-pixel lines without smoothing and glyphs as the
    // font renders them at 12 pixels, black on white only (the bitmap).
    Bitmap,
    // As vector paths for a printer or PDF page, at any scale: each line a
    // stroke one unit wide over the very squares the bitmap's pixels cover,
    // each figure the outline of its glyphs with its ink where the bitmap's is.
    Paths,
};

// Draws the block in black into the rectangle (0, 0) to BlockDrawingSize of
// the painter's coordinates, over what is there (the bitmap is drawn on white).
void drawBlock(QPainter &p, DrawingOutput output);

} // namespace km5
