#pragma once

#include "document/FieldCatalogue.h"
#include "document/PassportFields.h"

#include <array>
#include <functional>
#include <QFont>
#include <QImage>
#include <QRect>

class QPainter;

namespace km5 {

// The values of one page, in printer pixels of the printable area.
struct PageValues {
    double MX = 0, MY = 0, M = 0;
    int L = 0, T = 0;
    std::array<QRect, 4> Rect; // where each panel image went, TitlePanel first
};

// Redraws the four printed panels element by element at paper scale. Each
// panel gets an image of its own at the page's resolution, framed, drawn from
// the catalogue and the live texts, copied pixel for pixel onto the page and
// released before the next one is made. Pending events are handled after every
// element, so the window stays usable while a page is formed.
class PageComposer {
public:
    // Makes an empty panel image of the given size; a null image means the
    // memory could not be had. Tests put their own in.
    using ImageAllocator = std::function<QImage(int width, int height)>;

    // picture: the drawing shown by the image element (flattened onto white).
    PageComposer(const PassportFields *fields, const QImage &picture);

    // Draws the whole passport onto the page the painter is open on; the page
    // size is that of the painter's device. Raises "Range check error",
    // "Integer overflow" or "Out of system resources" and stops where it is.
    PageValues composePage(QPainter &page) const;
    // The scale and the left and top edges for a printable area.
    static PageValues pageValues(int pageWidth, int pageHeight);

    // Size BitMap to the scaled panel, frame it and draw the panel onto it.
    void PrintProtocol(QImage &BitMap, double S) const;
    void PrintTecnicalData(QImage &BitMap, double S) const;
    void PrintPicture(QImage &BitMap, double S) const;
    void PrintFooter(QImage &BitMap, double S) const;
    // Draws every label, edit, masked edit and image of Panel onto Map.
    void DrawPanel(QImage &Map, const PanelSpec &Panel, double S) const;

    // The font a text element prints in at scale S: its size in whole points
    // at 120 ppi, Trunc(P * S), set as a character height in pixels.
    static QFont printFont(const FontSpec &font, double S);
    static int printFontPixels(int layoutHeight, double S);

    void setImageAllocator(ImageAllocator allocator) { m_allocate = std::move(allocator); }

private:
    void printPanel(QImage &BitMap, PanelId id, double S) const;

    const PassportFields *m_fields;
    QImage m_picture;
    ImageAllocator m_allocate;
};

// The texts of a 600 dpi page are 70 to 95 pixels high, and Qt draws glyphs
// above its cache limit (64 pixels) as outlines every time: a page then takes
// five times as long. Raises the limit unless the user set one; it must run
// before the first text is drawn.
void cacheLargeGlyphs();

} // namespace km5
