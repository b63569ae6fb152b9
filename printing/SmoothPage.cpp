#include "printing/SmoothPage.h"

#include <cmath>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

namespace km5 {

namespace {

// Set when painting begins and added to every later change of hints.
constexpr QPainter::RenderHints Smooth =
    QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing;

} // namespace

// Hands every state change and drawing on to the target painter, in the order
// a picture recording keeps them (the transform before the clip).
class SmoothPageEngine : public QPaintEngine {
public:
    // Claiming all features keeps QPainter from emulating them: shapes arrive in the drawing's own
    // units, with the transform as a separate state.
    SmoothPageEngine(QPainter &target, double displayScale)
        : QPaintEngine(QPaintEngine::AllFeatures), m_target(target), m_displayScale(displayScale) {}

    bool begin(QPaintDevice *) override {
        // Taken when painting begins, not at construction, so a transform set on the target in
        // between counts too.
        m_base = m_target.transform();
        m_target.setRenderHints(Smooth);
        return true;
    }
    // The target stays active, with the pen, clip and transform the drawing set last.
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState &changed) override {
        const DirtyFlags dirty = changed.state();
        if (dirty & DirtyPen)
            m_target.setPen(changed.pen());
        if (dirty & DirtyBrush)
            m_target.setBrush(changed.brush());
        if (dirty & DirtyBrushOrigin)
            m_target.setBrushOrigin(changed.brushOrigin());
        if (dirty & DirtyFont)
            m_target.setFont(changed.font());
        if (dirty & DirtyBackground)
            m_target.setBackground(changed.backgroundBrush());
        if (dirty & DirtyBackgroundMode)
            m_target.setBackgroundMode(changed.backgroundMode());
        if (dirty & DirtyTransform)
            m_target.setTransform(changed.transform() * m_base);
        if (dirty & DirtyClipEnabled)
            m_target.setClipping(changed.isClipEnabled());
        if (dirty & DirtyClipRegion)
            m_target.setClipRegion(changed.clipRegion(), changed.clipOperation());
        if (dirty & DirtyClipPath)
            m_target.setClipPath(changed.clipPath(), changed.clipOperation());
        if (dirty & DirtyHints)
            m_target.setRenderHints(changed.renderHints() | Smooth);
        if (dirty & DirtyCompositionMode)
            m_target.setCompositionMode(changed.compositionMode());
        if (dirty & DirtyOpacity)
            m_target.setOpacity(changed.opacity());
    }

    void drawRects(const QRectF *rects, int count) override {
        const ThinPenWidened pen(*this);
        // Leaving here when the scale is unknown also keeps screenPixel() from dividing by zero.
        if (m_displayScale <= 0 || m_target.brush().style() == Qt::NoBrush) {
            m_target.drawRects(rects, count);
            return;
        }
        // At least one screen pixel across, centred where the strip is.
        const double least = screenPixel();
        for (int i = 0; i < count; ++i) {
            QRectF r = rects[i];
            // With a least width of 4, a strip 1 wide moves its left edge by -1.5 and its right
            // edge by 1.5, which makes it 4 wide around the same centre.
            if (r.width() < least)
                r.adjust((r.width() - least) / 2, 0, (least - r.width()) / 2, 0);
            if (r.height() < least)
                r.adjust(0, (r.height() - least) / 2, 0, (least - r.height()) / 2);
            m_target.drawRect(r);
        }
    }
    void drawLines(const QLineF *lines, int count) override {
        const ThinPenWidened pen(*this);
        m_target.drawLines(lines, count);
    }
    void drawEllipse(const QRectF &rect) override {
        const ThinPenWidened pen(*this);
        m_target.drawEllipse(rect);
    }
    // Only the outline is kept from getting too thin; the fill goes on unchanged, unlike in
    // drawRects.
    void drawPath(const QPainterPath &path) override {
        const ThinPenWidened pen(*this);
        m_target.drawPath(path);
    }
    void drawPoints(const QPointF *points, int count) override {
        m_target.drawPoints(points, count);
    }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override {
        const ThinPenWidened pen(*this);
        // The fill rule matters where an outline crosses itself; a polyline is neither closed nor
        // filled.
        switch (mode) {
        case PolylineMode:
            m_target.drawPolyline(points, count);
            break;
        case ConvexMode:
            m_target.drawConvexPolygon(points, count);
            break;
        case WindingMode:
            m_target.drawPolygon(points, count, Qt::WindingFill);
            break;
        case OddEvenMode:
            m_target.drawPolygon(points, count, Qt::OddEvenFill);
            break;
        }
    }
    // Pixmaps rely on the smoothing hint alone; averaging down is done only in drawImage.
    void drawPixmap(const QRectF &rect, const QPixmap &pixmap, const QRectF &source) override {
        m_target.drawPixmap(rect, pixmap, source);
    }
    void drawTiledPixmap(const QRectF &rect, const QPixmap &pixmap, const QPointF &at) override {
        m_target.drawTiledPixmap(rect, pixmap, at);
    }
    void drawImage(const QRectF &rect, const QImage &image, const QRectF &source,
                   Qt::ImageConversionFlags flags) override {
        const double scale = m_displayScale * scaleOf(m_target.transform());
        // Rounded up, so a picture covering part of a pixel still gets a whole one. At a scale of
        // 0.2, a 1000 by 500 rectangle is shown on 200 by 100 pixels.
        const QSize shown(int(std::ceil(rect.width() * scale)),
                          int(std::ceil(rect.height() * scale)));
        // Averaging needs a source larger than the shown size in both directions; otherwise the
        // target scales the picture itself.
        if (m_displayScale <= 0 || shown.isEmpty() || shown.width() >= source.width() ||
            shown.height() >= source.height()) {
            m_target.drawImage(rect, image, source, flags);
            return;
        }
        // Averaged down to the screen's pixels, where scaling by samples
        // would break thin lines up.
        const QImage averaged = image.copy(source.toAlignedRect())
                                    .scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Shown pixel for pixel: smoothing it again would only blur it.
        m_target.setRenderHint(QPainter::SmoothPixmapTransform, false);
        m_target.drawImage(rect, averaged, QRectF(averaged.rect()), flags);
        // Plain true restores the former value, since this hint is kept on for the whole drawing.
        m_target.setRenderHint(QPainter::SmoothPixmapTransform, true);
    }
    // The item's font can differ from the painter's. The old one is put back because updateState
    // sends a font only when it changes, so later text would otherwise get this one.
    void drawTextItem(const QPointF &at, const QTextItem &item) override {
        const QFont font = m_target.font();
        m_target.setFont(item.font());
        m_target.drawText(at, item.text());
        m_target.setFont(font);
    }

private:
    // The length a unit step along x gets, which holds under rotation too: a quarter turn with
    // scale 2 has m11 = 0 and m12 = 2, giving 2. The one factor is used for both directions.
    static double scaleOf(const QTransform &t) { return std::hypot(t.m11(), t.m12()); }
    // One screen pixel, in the drawing's units.
    double screenPixel() const { return 1 / (m_displayScale * scaleOf(m_target.transform())); }

    // A stroke thinner than half a screen pixel drawn that wide while it
    // lives, so that it never fades away (a viewer keeps such lines too).
    class ThinPenWidened {
    public:
        // Reads the target's pen, so it is created at the start of a draw call, after the state
        // has been passed on. With a screen pixel of 4 units the least width is 2: a pen of 1
        // becomes 2, one of 3 stays.
        explicit ThinPenWidened(SmoothPageEngine &engine)
            : m_target(engine.m_target), m_pen(engine.m_target.pen()) {
            // A pen of width 0 counts as cosmetic as well; such pens keep their width on the
            // device at any scale.
            if (engine.m_displayScale <= 0 || m_pen.style() == Qt::NoPen || m_pen.isCosmetic())
                return;
            const double least = engine.screenPixel() / 2;
            if (m_pen.widthF() >= least)
                return;
            QPen wider = m_pen;
            wider.setWidthF(least);
            m_target.setPen(wider);
            m_widened = true;
        }
        // Puts the drawing's own pen back, as updateState will not send it again until it changes.
        ~ThinPenWidened() {
            if (m_widened)
                m_target.setPen(m_pen);
        }
        ThinPenWidened(const ThinPenWidened &) = delete;
        ThinPenWidened &operator=(const ThinPenWidened &) = delete;

    private:
        QPainter &m_target;
        QPen m_pen;
        bool m_widened = false;
    };

    QPainter &m_target;
    double m_displayScale;
    // The target's own transform, under the drawing's.
    QTransform m_base;
};

SmoothPage::SmoothPage(QPainter &target, double displayScale)
    : m_target(target), m_engine(std::make_unique<SmoothPageEngine>(target, displayScale)) {}

// Defaulted here, where SmoothPageEngine is a complete type, as the unique_ptr needs that to
// delete it.
SmoothPage::~SmoothPage() = default;

// QPainter asks for this when it begins on the page; the page keeps ownership, and the same engine
// serves each painting.
QPaintEngine *SmoothPage::paintEngine() const {
    return m_engine.get();
}

int SmoothPage::metric(PaintDeviceMetric metric) const {
    const QPaintDevice &device = *m_target.device();
    switch (metric) {
    case PdmWidth:
        return device.width();
    case PdmHeight:
        return device.height();
    case PdmWidthMM:
        return device.widthMM();
    case PdmHeightMM:
        return device.heightMM();
    case PdmNumColors:
        return device.colorCount();
    case PdmDepth:
        return device.depth();
    case PdmDpiX:
        return device.logicalDpiX();
    case PdmDpiY:
        return device.logicalDpiY();
    case PdmPhysicalDpiX:
        return device.physicalDpiX();
    case PdmPhysicalDpiY:
        return device.physicalDpiY();
    case PdmDevicePixelRatio:
        return int(device.devicePixelRatio());
    case PdmDevicePixelRatioScaled:
        // A fixed-point form of the ratio, which keeps a fraction such as 1.5 that the
        // whole-number metric above cuts to 1.
        return int(device.devicePixelRatioF() * QPaintDevice::devicePixelRatioFScale());
    }
    return QPaintDevice::metric(metric);
}

} // namespace km5
