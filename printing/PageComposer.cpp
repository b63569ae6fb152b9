#include "printing/PageComposer.h"

#include "platform/Int16.h"
#include "platform/PlatformError.h"
#include "platform/ShortString.h"

#include <algorithm>
#include <cmath>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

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

} // namespace

PageComposer::PageComposer(const PassportFields *fields, const QImage &picture)
    : m_fields(fields), m_allocate(newPanelImage) {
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

PageValues PageComposer::composePage(QPainter &page) const {
    const QPaintDevice *device = page.device();
    PageValues v = pageValues(device->width(), device->height());

    // The panels in page order. A plain switch, not a table of member
    // pointers: GCC's bounds sanitizer misreads indexing such a table.
    auto printPanel = [this](int panel, QImage &BitMap, double S) {
        switch (panel) {
        case 0:
            PrintProtocol(BitMap, S);
            break;
        case 1:
            PrintTecnicalData(BitMap, S);
            break;
        case 2:
            PrintPicture(BitMap, S);
            break;
        default:
            PrintFooter(BitMap, S);
            break;
        }
    };
    int previousBottom = 0;
    for (std::size_t i = 0; i < v.Rect.size(); ++i) {
        QImage BitMap;
        printPanel(int(i), BitMap, v.M);
        const int top = i == 0 ? v.T : checkedAdd16(previousBottom, PanelGap);
        const int right = checkedAdd16(v.L, BitMap.width());
        const int bottom = checkedAdd16(top, BitMap.height());
        v.Rect[i] = QRect(QPoint(v.L, top), QPoint(right - 1, bottom - 1));
        previousBottom = bottom;
        // Same size as the rectangle: a copy pixel for pixel.
        page.drawImage(QPoint(v.L, top), BitMap);
    } // BitMap released here, before the next panel's image is made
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
    const int width = truncInt16(S * Panel.width);
    const int height = truncInt16(S * Panel.height);
    BitMap = m_allocate(width, height);
    if (width > 0 && height > 0) {
        if (BitMap.isNull() || BitMap.width() != width || BitMap.height() != height)
            throw PlatformError::outOfResources();
        BitMap.fill(Qt::white);
        // Outline on columns 2 and Width - 3, rows 2 and Height - 3; white inside.
        const QRect outline(FrameInset, FrameInset, width - 2 * FrameInset,
                            height - 2 * FrameInset);
        if (outline.isValid()) {
            // Only the four lines: the inside is white already, and filling
            // the whole rectangle twice more would cost two passes over an
            // image of millions of pixels.
            QPainter frame(&BitMap);
            frame.fillRect(QRect(outline.left(), outline.top(), outline.width(), 1), Qt::black);
            frame.fillRect(QRect(outline.left(), outline.bottom(), outline.width(), 1), Qt::black);
            frame.fillRect(QRect(outline.left(), outline.top(), 1, outline.height()), Qt::black);
            frame.fillRect(QRect(outline.right(), outline.top(), 1, outline.height()), Qt::black);
        }
    }
    DrawPanel(BitMap, Panel, S);
}

void PageComposer::DrawPanel(QImage &Map, const PanelSpec &Panel, double S) const {
    QPainter canvas;
    if (!Map.isNull())
        canvas.begin(&Map);
    for (const ElementSpec *C : panelChildren(Panel.id)) {
        switch (C->kind) {
        case ElementKind::Label:
        case ElementKind::Edit:
        case ElementKind::MaskEdit: {
            const QFont font = printFont(C->font, S);
            const int x = truncInt16(C->left * S);
            const int y = truncInt16(C->top * S);
            const QString text = shortString(m_fields->elementText(*C));
            if (canvas.isActive() && !text.isEmpty()) {
                // Left-aligned at (x, y) on an opaque white box covering the cell.
                const QFontMetrics metrics(font, &Map);
                canvas.fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()),
                                Qt::white);
                canvas.setFont(font);
                canvas.setPen(fontColor(C->font.color));
                canvas.drawText(x, y + metrics.ascent(), text);
            }
            break;
        }
        case ElementKind::Image: {
            const int top = truncInt16(C->top * S);
            const int left = truncInt16(C->left * S);
            const int right = checkedAdd16(left, truncInt16(C->width * S));
            const int bottom = checkedAdd16(top, truncInt16(C->height * S));
            // Stretched to the whole rectangle, no smoothing, replacing what was there.
            if (canvas.isActive() && !m_picture.isNull() && right > left && bottom > top)
                canvas.drawImage(QRect(left, top, right - left, bottom - top), m_picture);
            break;
        }
        default:
            break;
        }
        QCoreApplication::processEvents();
    }
}

int PageComposer::printFontPixels(int layoutHeight, double S) {
    // Whole points at the layout's resolution, then Trunc(P * S) points.
    const long P = std::lround(layoutHeight * 72.0 / layout::Ppi);
    const int Q = truncInt16(P * S);
    return checkedInt16(std::lround(Q * double(layout::Ppi) / 72.0));
}

QFont PageComposer::printFont(const FontSpec &font, double S) {
    QFont f(faceName());
    f.setPixelSize(std::max(1, printFontPixels(font.height, S)));
    f.setBold(font.bold);
    return f;
}

void cacheLargeGlyphs() {
    if (!qEnvironmentVariableIsSet("QT_MAX_CACHED_GLYPH_SIZE"))
        qputenv("QT_MAX_CACHED_GLYPH_SIZE", "256");
}

} // namespace km5
