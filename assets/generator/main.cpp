// Draws the program's pictures: the drawing of the block, the tool-bar glyphs
// (with greyed images for the disabled state) and the window icon. Run it
// through the km5_regenerate_assets target; its output is committed.
#include "assets/BlockDrawing.h"

#include <cstdio>
#include <functional>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

// The sixteen colours of the old glyphs.
const QColor Black(0, 0, 0), Maroon(128, 0, 0), Green(0, 128, 0), Olive(128, 128, 0),
    Navy(0, 0, 128), Purple(128, 0, 128), Teal(0, 128, 128), Silver(192, 192, 192),
    Grey(128, 128, 128), Red(255, 0, 0), Lime(0, 255, 0), Yellow(255, 255, 0), Blue(0, 0, 255),
    Fuchsia(255, 0, 255), Aqua(0, 255, 255), White(255, 255, 255);

bool save(const QImage &image, const QString &path) {
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Places text so that its inked pixels start at column left and row top.
void drawInkedText(QPainter &p, const QString &text, int left, int top) {
    // The rectangle is relative to the start of the baseline, so ink.top() is negative for ink
    // above it: with ink.top() at -7 and top at 21 the baseline lands on row 28.
    const QRect ink = QFontMetrics(p.font()).tightBoundingRect(text);
    p.drawText(left - ink.left(), top - ink.top(), text);
}

QFont drawingFont(int pixelSize) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoAntialias); // black on white only
    return font;
}

QImage blockDrawing() {
    QImage image(km5::BlockDrawingSize, QImage::Format_RGB888);
    // A new QImage holds undefined pixels, and this format has no alpha, so the white ground must
    // be laid first.
    image.fill(White);
    QPainter p(&image);
    km5::drawBlock(p, km5::DrawingOutput::Bitmap);
    return image;
}

QImage glyphCanvas() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

using Painter = std::function<void(QPainter &)>;

QImage glyph(const Painter &paint) {
    QImage image = glyphCanvas();
    QPainter p(&image);
    // Smoothing would mix in shades outside the sixteen colours and half-transparent edge pixels,
    // which greyed() would then sort by its grey threshold.
    p.setRenderHint(QPainter::Antialiasing, false);
    paint(p);
    return image;
}

// The greyed image of a disabled button: the glyph's dark pixels in grey with
// a white shade one pixel down and right, the rest transparent.
QImage greyed(const QImage &glyph) {
    QImage out = glyphCanvas();
    // Shades first, greys second: a shade can fall on a neighbouring dark pixel, and the second
    // pass must win there.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QColor c = glyph.pixelColor(x, y);
            // qGray weighs (11 r + 16 g + 5 b) / 32: Silver gives 192 and Yellow 215, so they drop
            // out, while Olive at 108 and Lime at 127 count as dark.
            if (c.alpha() == 0 || qGray(c.rgb()) > 160)
                continue;
            if (x + 1 < 16 && y + 1 < 16 && out.pixelColor(x + 1, y + 1).alpha() == 0)
                out.setPixelColor(x + 1, y + 1, White);
        }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QColor c = glyph.pixelColor(x, y);
            if (c.alpha() != 0 && qGray(c.rgb()) <= 160)
                out.setPixelColor(x, y, Grey);
        }
    return out;
}

void page(QPainter &p) {
    p.setPen(Black);
    p.setBrush(White);
    p.drawPolygon(QPolygon({{3, 1}, {9, 1}, {12, 4}, {12, 14}, {3, 14}}));
    p.drawLine(9, 1, 9, 4);
    p.drawLine(9, 4, 12, 4);
}

// Spans columns 10 to 15 and rows 0 to 6, over the page's cut corner, so it is painted after
// page().
void spark(QPainter &p) {
    p.setPen(Yellow);
    p.drawLine(13, 0, 13, 6);
    p.drawLine(10, 3, 15, 3);
    p.setPen(Olive);
    p.drawPoint(11, 1);
    p.drawPoint(15, 1);
    p.drawPoint(11, 5);
    p.drawPoint(15, 5);
}

void diskette(QPainter &p) {
    p.setPen(Black);
    p.setBrush(Navy);
    p.drawPolygon(QPolygon({{1, 1}, {14, 1}, {14, 14}, {2, 14}, {1, 13}}));
    p.setBrush(White); // label
    p.setPen(Silver);
    // An outlined rectangle covers one pixel more than its size each way: this one fills columns 3
    // to 12 and rows 2 to 7.
    p.drawRect(3, 2, 9, 5);
    p.setPen(Grey);
    p.drawLine(4, 4, 11, 4);
    p.drawLine(4, 6, 11, 6);
    p.setPen(Black); // shutter
    p.setBrush(Silver);
    p.drawRect(4, 9, 7, 5);
    p.setPen(Navy);
    p.drawLine(6, 10, 6, 13);
    p.drawLine(7, 10, 7, 13);
}

QImage newGlyph() {
    return glyph([](QPainter &p) {
        page(p);
        spark(p);
    });
}

QImage openGlyph() {
    return glyph([](QPainter &p) {
        p.setPen(Black);
        p.setBrush(Olive); // back of the folder
        p.drawPolygon(QPolygon({{0, 3}, {5, 3}, {6, 4}, {12, 4}, {12, 13}, {0, 13}}));
        p.setBrush(Yellow); // the opened front
        p.drawPolygon(QPolygon({{3, 7}, {15, 7}, {12, 13}, {0, 13}}));
        p.setPen(Black); // the arrow of opening
        p.drawLine(10, 1, 13, 1);
        p.drawLine(13, 1, 13, 4);
        p.drawPoint(14, 3);
        p.drawPoint(12, 3);
    });
}

QImage saveGlyph() {
    return glyph(diskette);
}

QImage deleteGlyph() {
    return glyph([](QPainter &p) {
        diskette(p);
        p.setPen(QPen(Red, 2));
        p.drawLine(1, 1, 14, 14);
        p.drawLine(14, 1, 1, 14);
    });
}

QImage printGlyph() {
    return glyph([](QPainter &p) {
        p.setPen(Black);
        p.setBrush(White); // paper going in
        p.drawRect(4, 1, 7, 5);
        p.setBrush(Silver); // body
        // Row 6 is shared with the paper above and row 12 with the paper below; the later
        // rectangle's edge covers the earlier one's.
        p.drawRect(0, 6, 15, 6);
        p.setPen(Grey);
        p.drawLine(1, 11, 14, 11);
        p.setPen(Lime);
        p.drawPoint(12, 8);
        p.setPen(Black);
        p.setBrush(White); // paper coming out
        p.drawRect(3, 12, 9, 3);
        p.setPen(Grey);
        p.drawLine(5, 14, 10, 14);
    });
}

QImage helpGlyph() {
    return glyph([](QPainter &p) {
        p.setPen(Olive);
        p.setBrush(Yellow);
        p.drawEllipse(0, 0, 15, 15);
        p.setPen(Red);
        // Pen and brush are both red, so drawRect fills its size plus one: (7, 11, 1, 1) is the 2
        // by 2 dot.
        p.setBrush(Red);
        // A question mark of two-pixel strokes.
        p.drawRect(5, 3, 5, 1);
        p.drawRect(4, 4, 1, 2);
        p.drawRect(10, 4, 1, 3);
        p.drawRect(8, 7, 2, 1);
        p.drawRect(7, 8, 1, 2);
        p.drawRect(7, 11, 1, 1);
    });
}

QImage windowIcon() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Black);
    p.setBrush(White);
    p.drawRect(0, 0, 31, 31);
    p.setBrush(Silver); // the half disc of the block
    // The ellipse's middle is row -10 + 28 / 2 = 4, so the straight edge lies there. Angles are in
    // sixteenths of a degree, counter-clockwise from three o'clock: 180 degrees from 180 on is the
    // lower half.
    p.drawChord(QRect(3, -10, 26, 28), 180 * 16, 180 * 16);
    p.setPen(Black);
    // Ticks at 10, 16 and 22 leave remainder 4 and reach row 8; those between stop at row 6.
    for (int x = 10; x <= 22; x += 2)
        p.drawLine(x, 4, x, x % 6 == 4 ? 8 : 6);
    p.setPen(Navy);
    p.setFont(drawingFont(10));
    QFont bold = p.font();
    bold.setBold(true);
    p.setFont(bold);
    const QString text = QStringLiteral("КМ5");
    const int width = QFontMetrics(bold).tightBoundingRect(text).width();
    // Centres the ink on column 16: a width of 20 starts at column 6.
    drawInkedText(p, text, 16 - width / 2, 21);
    return image;
}

} // namespace

// Exit code 2 means wrong arguments, 1 a folder or file that could not be written, 0 success.
int main(int argc, char *argv[]) {
    // Fonts and their metrics need the application object, so it comes before any drawing.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Creates the output folder too, as the parent of glyphs.
    if (!QDir().mkpath(out.filePath(QStringLiteral("glyphs"))))
        return 1;
    bool ok = save(blockDrawing(), out.filePath(QStringLiteral("block.png"))) &&
              save(windowIcon(), out.filePath(QStringLiteral("icon.png")));
    // The names match the last part of the paths in glyphBase() of Assets.cpp, so a new glyph
    // needs an entry in both. The delete glyph gets no greyed file, and glyphIcon() does without
    // one.
    const struct {
        const char *name;
        QImage image;
        bool greyedToo;
    } glyphs[] = {{"new", newGlyph(), true},     {"open", openGlyph(), true},
                  {"save", saveGlyph(), true},   {"delete", deleteGlyph(), false},
                  {"print", printGlyph(), true}, {"help", helpGlyph(), true}};
    for (const auto &g : glyphs) {
        const QString base = out.filePath(QStringLiteral("glyphs/") + QLatin1String(g.name));
        // save() stands before ok, so that one failed file does not keep the rest from being
        // written.
        ok = save(g.image, base + QStringLiteral(".png")) && ok;
        if (g.greyedToo)
            ok = save(greyed(g.image), base + QStringLiteral("_disabled.png")) && ok;
    }
    return ok ? 0 : 1;
}
