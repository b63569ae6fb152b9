#pragma once

#include "document/FieldCatalogue.h"
#include "document/PassportFields.h"

#include <array>
#include <functional>
#include <QFont>
#include <QImage>
#include <QRect>

class QFontMetrics;
class QPaintDevice;
class QPainter;

namespace km5 {

// The values of one page, in printer pixels of the printable area.
struct PageValues {
    double MX = 0, MY = 0, M = 0;
    int L = 0, T = 0;
    std::array<QRect, 4> Rect; // where each panel went, TitlePanel first
};

// Redraws the four printed panels element by element at paper scale. Each
// panel is drawn straight onto the page's painter, moved to its place and
// clipped to its rectangle: on a printer or a PDF file the texts stay text in
// an embedded face, the frames lines and the drawing vector paths, and a raster
// page holds exactly what an image of the panel of its own would. Pending
// events other than the user's input are handled after every element, so the
// window keeps painting while a page is formed and the page shows one state
// of the fields; what is typed meanwhile is handled once the page is done.
class PageComposer {
public:
    // Makes an empty panel image of the given size; a null image means the
    // memory could not be had. Tests put their own in.
    using ImageAllocator = std::function<QImage(int width, int height)>;

    // Draws the picture as vector paths in the picture's own pixel units
    // (0, 0 to its size), for printer and PDF pages.
    using PictureDrawing = std::function<void(QPainter &)>;

    // picture: the drawing shown by the image element (flattened onto white).
    // drawing: the same picture as paths; where there is one, pages other
    // than raster images get it scaled into the image element's rectangle
    // instead of the stretched bitmap.
    PageComposer(const PassportFields *fields, const QImage &picture, PictureDrawing drawing = {});

    // Draws the whole passport onto the page the painter is open on; the page
    // size is that of the painter's device. Raises "Range check error" or
    // "Integer overflow" and stops where it is.
    PageValues composePage(QPainter &page) const;
    // The scale and the left and top edges for a printable area.
    static PageValues pageValues(int pageWidth, int pageHeight);

    // A panel on an image of its own: size BitMap to the scaled panel, frame
    // it and draw the panel onto it with the drawing the page uses. Raises
    // "Out of system resources" when the image cannot be had.
    void PrintProtocol(QImage &BitMap, double S) const;
    void PrintTecnicalData(QImage &BitMap, double S) const;
    void PrintPicture(QImage &BitMap, double S) const;
    void PrintFooter(QImage &BitMap, double S) const;
    // Draws every label, edit, masked edit and image of Panel with Map's
    // origin at the panel's top-left corner.
    void DrawPanel(QPainter &Map, const PanelSpec &Panel, double S) const;

    // The panel's size on paper: Trunc(S * Width) x Trunc(S * Height).
    static QSize panelSize(const PanelSpec &Panel, double S);
    // The font a text element prints in at scale S: its size in whole points
    // at 120 ppi, Trunc(P * S), set as a character height in pixels.
    static QFont printFont(const FontSpec &font, double S);
    static int printFontPixels(int layoutHeight, double S);
    // How much further down a point of the page lies on the pixel rows of a
    // renderer that counts them from the paper's bottom edge than on those
    // counted from its top edge, in rows (-0.5 to 0.5); 0 for anything but a
    // PDF or printer page.
    static double bottomRowOffset(const QPaintDevice *device);
    // What of a field's text reaches the page: its first 255 characters
    // (a short string), each control character (tab, SOH, BEL, ...) a blank.
    static QString printedText(const QString &text);

    // Where a label's or an edit's text starts on its panel at scale S: the
    // top-left corner of its cell.
    static QPoint textOrigin(const ElementSpec &element, double S);
    // Where a label's or an edit's text goes on its panel at scale S: from its
    // origin, as wide as the text in the print font measured on device (the
    // opaque box that covers whatever was drawn there), one line high.
    static QRect textCell(const ElementSpec &element, const QString &text, double S,
                          const QPaintDevice *device);
    // The pixel column of its panel where the room of an element's text ends
    // on paper: the left edge of the nearest element to its right whose
    // rows meet its rows, else the panel's frame. A text reaching it covers
    // that element or the frame.
    static int roomEnd(const ElementSpec &element, double S);
    // How many of the text's characters show whole on paper before its
    // room ends (see roomEnd), counted from its start; the text is printed
    // as a short string, so characters past that never show.
    static int visibleCharacters(const ElementSpec &element, const QString &text, double S,
                                 const QPaintDevice *device);

    void setImageAllocator(ImageAllocator allocator) { m_allocate = std::move(allocator); }

private:
    void printPanel(QImage &BitMap, PanelId id, double S) const;
    // White inside the panel's rectangle and the 1-pixel frame inset by 2;
    // rowsFromBottom as bottomRowOffset gives it for the page.
    static void framePanel(QPainter &Map, QSize size, double rowsFromBottom = 0);
    static QRect cellAt(QPoint origin, const QString &text, const QFontMetrics &metrics);

    const PassportFields *m_fields;
    QImage m_picture;
    PictureDrawing m_drawing;
    ImageAllocator m_allocate;
};

} // namespace km5
