#pragma once

#include <QFont>

class QWidget;

namespace km5 {

// The forms are laid out in pixels of a screen of a given resolution (the
// layout's ppi); on this screen every length is scaled by its logical dpi
// over that resolution, truncated as the old forms did, and the form's font,
// Arial Cyr, is given by its character height in layout pixels, so that Qt
// scales its point size with the screen just as the layout is scaled.
class FormMetrics {
public:
    FormMetrics() = default; // scale 1, until the form knows its screen
    FormMetrics(const QWidget &form, int layoutPpi);

    double scale() const { return m_scale; }
    // Screen pixels of a length in the layout.
    int scaled(int layoutPixels) const;
    // Arial Cyr of a character height in layout pixels.
    QFont font(int layoutHeight) const;

private:
    int m_ppi = 120;
    double m_scale = 1.0;
};

} // namespace km5
