#include "printing/PageComposer.h"

#include "platform/Int16.h"
#include "platform/PlatformError.h"
#include "platform/ShortString.h"

#include <algorithm>
#include <cmath>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <span>

namespace km5 {

namespace {

// Share of the printable width and height the layout may fill.
constexpr double PageShare = 0.8;
// Pixels between two panel images on paper, whatever the resolution.
constexpr int PanelGap = 4;
// Inset of the 1-pixel frame from the panel image's edge.
constexpr int FrameInset = 2;

int layoutWidth() {
    return panel(PanelId::Title).width;
}

// The scroll range: the largest bottom edge of the panels.
int layoutHeight() {
    int bottom = 0;
    for (const PanelSpec &p : printedPanels())
        bottom = std::max(bottom, p.top + p.height);
    return bottom;
}

QColor fontColor(ColorRole role) {
    switch (role) {
    case ColorRole::Grey:
        return QColor(128, 128, 128);
    case ColorRole::White:
        return Qt::white;
    default:
        return Qt::black;
    }
}

// "Arial Cyr" where it is installed, else whatever the system gives for Arial
// (a metric-compatible face with Cyrillic letters on a usual Linux desktop).
QString faceName() {
    static const QString face = QFontDatabase::hasFamily(QStringLiteral("Arial Cyr"))
                                    ? QStringLiteral("Arial Cyr")
                                    : QStringLiteral("Arial");
    return face;
}

QImage newPanelImage(int width, int height) {
    return QImage(width, height, QImage::Format_RGB32);
}

// Puts the painter back as it was however the drawing of a panel ends.
class SavedState {
public:
    explicit SavedState(QPainter &painter) : m_painter(painter) { m_painter.save(); }
    ~SavedState() { m_painter.restore(); }
    SavedState(const SavedState &) = delete;
    SavedState &operator=(const SavedState &) = delete;

private:
    QPainter &m_painter;
};

} // namespace

PageComposer::PageComposer(const PassportFields *fields, const QImage &picture,
                           PictureDrawing drawing)
    : m_fields(fields), m_drawing(std::move(drawing)), m_allocate(newPanelImage) {
    // The image element shows the picture as a bitmap: anything transparent
    // in it is the paper's white.
    if (!picture.isNull()) {
        m_picture = QImage(picture.size(), QImage::Format_RGB32);
        m_picture.fill(Qt::white);
        QPainter p(&m_picture);
        p.drawImage(0, 0, picture);
    }
}

PageValues PageComposer::pageValues(int pageWidth, int pageHeight) {
    const int PageWidth = checkedInt16(pageWidth);
    const int PageHeight = checkedInt16(pageHeight);
    PageValues v;
    v.MX = PageWidth * PageShare / layoutWidth();
    v.MY = PageHeight * PageShare / layoutHeight();
    v.M = v.MX < v.MY ? v.MX : v.MY;
    v.T = truncInt16((PageHeight - v.M * layoutHeight()) * 0.5);
    v.L = truncInt16((PageWidth - v.M * layoutWidth()) * 0.5);
    return v;
}

QSize PageComposer::panelSize(const PanelSpec &Panel, double S) {
    return QSize(truncInt16(S * Panel.width), truncInt16(S * Panel.height));
}

PageValues PageComposer::composePage(QPainter &page) const {
    const QPaintDevice *device = page.device();
    PageValues v = pageValues(device->width(), device->height());
    const double rowsFromBottom = bottomRowOffset(device);
    const std::span<const PanelSpec> panels = printedPanels();
    int previousBottom = 0;
    for (std::size_t i = 0; i < v.Rect.size(); ++i) {
        const PanelSpec &Panel = panels[i];
        const QSize size = panelSize(Panel, v.M);
        const int top = i == 0 ? v.T : checkedAdd16(previousBottom, PanelGap);
        const int right = checkedAdd16(v.L, size.width());
        const int bottom = checkedAdd16(top, size.height());
        v.Rect[i] = QRect(QPoint(v.L, top), QPoint(right - 1, bottom - 1));
        previousBottom = bottom;
        // The panel drawn where its image would have been copied, and
        // nothing of it beyond that rectangle (an empty one shows nothing).
        const SavedState saved(page);
        page.translate(v.L, top);
        page.setClipRect(QRect(QPoint(0, 0), size),
                         page.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        framePanel(page, size, rowsFromBottom);
        DrawPanel(page, Panel, v.M);
    }
    return v;
}

void PageComposer::PrintProtocol(QImage &BitMap, double S) const {
    printPanel(BitMap, PanelId::Title, S);
}

void PageComposer::PrintTecnicalData(QImage &BitMap, double S) const {
    printPanel(BitMap, PanelId::Tecnical, S);
}

void PageComposer::PrintPicture(QImage &BitMap, double S) const {
    printPanel(BitMap, PanelId::Image, S);
}

void PageComposer::PrintFooter(QImage &BitMap, double S) const {
    printPanel(BitMap, PanelId::Sign, S);
}

void PageComposer::printPanel(QImage &BitMap, PanelId id, double S) const {
    const PanelSpec &Panel = panel(id);
    const QSize size = panelSize(Panel, S);
    BitMap = m_allocate(size.width(), size.height());
    if (size.isEmpty())
        return;
    if (BitMap.isNull() || BitMap.size() != size)
        throw PlatformError::outOfResources();
    QPainter canvas(&BitMap);
    framePanel(canvas, size);
    DrawPanel(canvas, Panel, S);
}

double PageComposer::bottomRowOffset(const QPaintDevice *device) {
    // Qt's PDF engine writes the paper as whole points and places the
    // printable area a whole number of pixels below its top edge, so a
    // renderer that counts the rows from the top (poppler) has every pixel
    // of the page on one of its own. Ghostscript counts them from the bottom
    // edge, over a page whose height it rounds to whole pixels: a point on
    // row y from the top lies this much further down on its rows when the
    // paper is no whole number of pixels high (A4's 842 points are 7016.67
    // pixels at 600 dpi: a third of a row).
    const auto *paged = dynamic_cast<const QPagedPaintDevice *>(device);
    if (!paged)
        return 0;
    const double rows =
        paged->pageLayout().fullRectPoints().height() * double(device->logicalDpiY()) / 72.0;
    return std::floor(rows + 0.5) - rows;
}

void PageComposer::framePanel(QPainter &Map, QSize size, double rowsFromBottom) {
    Map.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    // Outline on columns 2 and Width - 3, rows 2 and Height - 3, 1 device
    // pixel wide; the inside is white already. Drawn as four filled strips
    // rather than stroked lines: a rasteriser of the page (a printer's, or a
    // PDF viewer's) fills exactly the pixels a strip covers, where a thin
    // stroke centred on a pixel's edge may land on the pixel beside it.
    const QRect outline(FrameInset, FrameInset, size.width() - 2 * FrameInset,
                        size.height() - 2 * FrameInset);
    if (!outline.isValid())
        return;
    const SavedState saved(Map);
    Map.setRenderHint(QPainter::Antialiasing, false);
    // A horizontal strip covers only the part of its row that is also a row
    // of a renderer counting from the bottom: without anti-aliasing that one
    // (Ghostscript, and CUPS's rasteriser with it) fills every pixel a shape
    // touches, and a whole row would reach into two of its rows. Two thirds
    // of a row or more stay, inked solid by either kind of renderer.
    const double shift = std::clamp(rowsFromBottom, -0.5, 0.5);
    const auto row = [&](int y) {
        return QRectF(outline.left(), y + std::max(0.0, -shift), outline.width(),
                      1 - std::abs(shift));
    };
    Map.fillRect(row(outline.top()), Qt::black);
    Map.fillRect(row(outline.bottom()), Qt::black);
    Map.fillRect(QRect(outline.topLeft(), QSize(1, outline.height())), Qt::black);
    Map.fillRect(QRect(outline.topRight(), QSize(1, outline.height())), Qt::black);
}

void PageComposer::DrawPanel(QPainter &Map, const PanelSpec &Panel, double S) const {
    for (const ElementSpec *C : panelChildren(Panel.id)) {
        switch (C->kind) {
        case ElementKind::Label:
        case ElementKind::Edit:
        case ElementKind::MaskEdit: {
            const QFont font = printFont(C->font, S);
            const QPoint origin = textOrigin(*C, S);
            const QString text = printedText(m_fields->elementText(*C));
            if (!text.isEmpty()) {
                // Left-aligned at the origin on an opaque white box covering
                // the cell, measured on the device the text goes to.
                const QFontMetrics metrics(font, Map.device());
                Map.fillRect(cellAt(origin, text, metrics), Qt::white);
                Map.setFont(font);
                Map.setPen(fontColor(C->font.color));
                Map.drawText(origin.x(), origin.y() + metrics.ascent(), text);
            }
            break;
        }
        case ElementKind::Image: {
            const int top = truncInt16(C->top * S);
            const int left = truncInt16(C->left * S);
            const int right = checkedAdd16(left, truncInt16(C->width * S));
            const int bottom = checkedAdd16(top, truncInt16(C->height * S));
            const QRect rect(left, top, right - left, bottom - top);
            if (m_drawing && !m_picture.isNull() && !rect.isEmpty() &&
                Map.paintEngine()->type() != QPaintEngine::Raster) {
                // Paths on paper: on white, scaled from the picture's pixels
                // to the rectangle the bitmap would have been stretched to.
                const SavedState saved(Map);
                Map.fillRect(rect, Qt::white);
                Map.translate(left, top);
                Map.scale(double(rect.width()) / m_picture.width(),
                          double(rect.height()) / m_picture.height());
                m_drawing(Map);
            } else if (!m_picture.isNull() && !rect.isEmpty()) {
                // Stretched to the whole rectangle, no smoothing, replacing what was there.
                const SavedState saved(Map);
                Map.setRenderHint(QPainter::SmoothPixmapTransform, false);
                // The drawing has two colours: on a PDF page it is kept exact
                // (Flate) rather than as a JPEG.
                Map.setRenderHint(QPainter::LosslessImageRendering, true);
                Map.drawImage(rect, m_picture);
            }
            break;
        }
        default:
            break;
        }
        // The window goes on painting and its timers run while a page is
        // formed, but what the user types or clicks waits until the page is
        // done: an edit reaching a field half-way would print half the old
        // passport and half the new one.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

QString PageComposer::printedText(const QString &text) {
    QString printed = shortString(text);
    // A control character has no glyph: a face draws a box for it, or
    // nothing at all, and in a PDF file it is a character code the embedded
    // font does not have (no PDF/A then). A tab would also read back as a gap
    // between two lines. Each one takes the room of a blank instead; the
    // stored value keeps it.
    for (QChar &c : printed)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return printed;
}

int PageComposer::printFontPixels(int layoutHeight, double S) {
    // Whole points at the layout's resolution, then Trunc(P * S) points.
    const long P = std::lround(layoutHeight * 72.0 / layout::Ppi);
    const int Q = truncInt16(double(P) * S);
    return checkedInt16(std::lround(Q * double(layout::Ppi) / 72.0));
}

QFont PageComposer::printFont(const FontSpec &font, double S) {
    QFont f(faceName());
    f.setPixelSize(std::max(1, printFontPixels(font.height, S)));
    f.setBold(font.bold);
    return f;
}

QPoint PageComposer::textOrigin(const ElementSpec &element, double S) {
    return QPoint(truncInt16(element.left * S), truncInt16(element.top * S));
}

QRect PageComposer::cellAt(QPoint origin, const QString &text, const QFontMetrics &metrics) {
    return QRect(origin, QSize(metrics.horizontalAdvance(text), metrics.height()));
}

QRect PageComposer::textCell(const ElementSpec &element, const QString &text, double S,
                             const QPaintDevice *device) {
    return cellAt(textOrigin(element, S), text, QFontMetrics(printFont(element.font, S), device));
}

int PageComposer::roomEnd(const ElementSpec &element, double S) {
    // The frame's column: what reaches it is drawn over the frame.
    int end = panelSize(panel(element.panel), S).width() - FrameInset - 1;
    for (const ElementSpec *other : panelChildren(element.panel)) {
        const bool rowsMeet =
            other->top < element.top + element.height && element.top < other->top + other->height;
        if (other != &element && rowsMeet && other->left > element.left)
            end = std::min<int>(end, truncInt16(other->left * S));
    }
    return end;
}

int PageComposer::visibleCharacters(const ElementSpec &element, const QString &text, double S,
                                    const QPaintDevice *device) {
    const QString printed = printedText(text);
    const int end = roomEnd(element, S);
    const QPoint origin = textOrigin(element, S);
    const QFontMetrics metrics(printFont(element.font, S), device);
    const auto fits = [&](qsizetype n) {
        return cellAt(origin, printed.left(n), metrics).right() < end;
    };
    // The widths of the leading characters grow with their count.
    qsizetype low = 0, high = printed.size();
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (fits(mid))
            low = mid;
        else
            high = mid - 1;
    }
    return int(low);
}

} // namespace km5
