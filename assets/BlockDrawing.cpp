#include "assets/BlockDrawing.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace km5 {

namespace {

QFont drawingFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::NoAntialias); // black on white only
    return font;
}

// Places text so that its ink starts at column left and row top: on the
// pixel grid by the font's own rendering, as paths by the outline's bounds.
void drawInkedText(QPainter &p, DrawingOutput output, const QFont &font, const QString &text,
                   int left, int top) {
    if (output == DrawingOutput::Bitmap) {
        const QRect ink = QFontMetrics(font).tightBoundingRect(text);
        p.setFont(font);
        p.drawText(left - ink.left(), top - ink.top(), text);
        return;
    }
    QPainterPath outline;
    outline.addText(0, 0, font, text);
    const QRectF ink = outline.boundingRect();
    p.fillPath(outline.translated(left - ink.left(), top - ink.top()), Qt::black);
}

// Half disc, straight edge on top along row 41 from column 63 to 443,
// lowest point of the arc on row 229, and the millimetre scale hanging from
// the middle of the edge.
void drawLines(QPainter &p) {
    p.drawLine(63, 41, 443, 41);
    p.drawArc(QRect(63, 41 - 188, 380, 376), 180 * 16, 180 * 16);
    for (int i = 0; i <= 40; ++i) {
        const int x = 173 + 4 * i;
        p.drawLine(x, 41, x, 41 + (i % 10 == 0 ? 22 : 7));
    }
}

} // namespace

void drawBlock(QPainter &p, DrawingOutput output) {
    p.save();
    p.setBrush(Qt::NoBrush);
    if (output == DrawingOutput::Bitmap) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(Qt::black, 1));
        drawLines(p);
    } else {
        // A 1-pixel line at x covers the square from x to x + 1: the stroke
        // runs along its middle, and its square caps reach the end squares' edges.
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.save();
        p.translate(0.5, 0.5);
        drawLines(p);
        p.restore();
    }
    const QFont font = drawingFont();
    const char *numbers[] = {"20", "10", "0", "10", "20"};
    for (int i = 0; i < 5; ++i) {
        const QString n = QString::fromLatin1(numbers[i]);
        const int width = QFontMetrics(font).tightBoundingRect(n).width();
        drawInkedText(p, output, font, n, 173 + 40 * i - width / 2, 68);
    }
    // The type's name spans columns 239 to 273: widen the letter spacing to fit.
    const QString name = QStringLiteral("КМ-5");
    QFont nameFont = font;
    const int natural = QFontMetrics(nameFont).tightBoundingRect(name).width();
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, (35 - natural) / 3.0);
    drawInkedText(p, output, nameFont, name, 239, 118);
    p.restore();
}

} // namespace km5
