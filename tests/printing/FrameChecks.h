#pragma once

#include "printing/PageComposer.h"
#include "tests/printing/PdfTools.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPoint>
#include <QRect>
#include <QStringList>

namespace km5::test {

// The two rasterisers a page meets: poppler (viewers, pdftoppm, CUPS's
// pdftoraster) with anti-aliasing as it is by default, and Ghostscript
// without any, as CUPS's gstoraster runs it for most printers.
enum class Rasteriser { Poppler, Ghostscript };

inline const char *rasteriserName(Rasteriser r) {
    return r == Rasteriser::Poppler ? "poppler" : "Ghostscript";
}

inline bool ghostscriptAvailable() {
    return !QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty();
}

// The first page rendered at dpi in grey, whole (through a file beside the
// PDF: a page at 1200 dpi is 140 MB).
inline QImage renderedPage(const QString &pdf, int dpi, Rasteriser r) {
    const QString base = pdf + QStringLiteral("-%1-%2").arg(int(r)).arg(dpi);
    const QString pgm = base + QStringLiteral(".pgm");
    if (r == Rasteriser::Poppler)
        PdfTools::output(QStringLiteral("pdftoppm"),
                         {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
                          QStringLiteral("-singlefile"), pdf, base});
    else
        PdfTools::output(
            QStringLiteral("gs"),
            {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
             QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=pgmraw"),
             QStringLiteral("-r%1").arg(dpi), QStringLiteral("-dTextAlphaBits=1"),
             QStringLiteral("-dGraphicsAlphaBits=1"), QStringLiteral("-dFirstPage=1"),
             QStringLiteral("-dLastPage=1"), QStringLiteral("-sOutputFile=") + pgm, pdf});
    QImageReader reader(pgm, "PGM");
    reader.setAllocationLimit(1024);
    const QImage page = reader.read().convertToFormat(QImage::Format_Grayscale8);
    QFile::remove(pgm);
    return page;
}

// Where the panels' frames are not on the pixels the page arithmetic gives
// (1-pixel lines inset by 2 from each panel's rectangle, the gaps between the
// panels white), with the page rendered at dpi by r and the printable area at
// origin; empty when all are.
inline QString framesOffTheirPixels(const QString &pdf, int dpi, QPoint origin, const PageValues &v,
                                    Rasteriser r) {
    const QImage page = renderedPage(pdf, dpi, r);
    if (page.isNull())
        return QStringLiteral("%1 rendered nothing").arg(QLatin1String(rasteriserName(r)));
    QStringList faults;
    const auto expect = [&](QPoint at, bool ink, const char *what, int panel) {
        const int grey = page.valid(at) ? qGray(page.pixel(at)) : -1;
        if (grey < 0 || (ink ? grey > 96 : grey < 160))
            faults << QStringLiteral("%1: panel %2 %3 (%4, %5): grey %6")
                          .arg(QLatin1String(rasteriserName(r)))
                          .arg(panel)
                          .arg(QString::fromLatin1(what))
                          .arg(at.x())
                          .arg(at.y())
                          .arg(grey);
    };
    for (int i = 0; i < int(v.Rect.size()); ++i) {
        const QRect rect = v.Rect[i].translated(origin);
        // A column through the middle: the top and bottom lines, and the
        // rows just outside and inside them.
        const int x = rect.center().x();
        expect({x, rect.top() + 1}, false, "above the top line", i);
        expect({x, rect.top() + 2}, true, "top line", i);
        expect({x, rect.top() + 3}, false, "below the top line", i);
        expect({x, rect.bottom() - 3}, false, "above the bottom line", i);
        expect({x, rect.bottom() - 2}, true, "bottom line", i);
        expect({x, rect.bottom() - 1}, false, "below the bottom line", i);
        // The gap to the next panel: white all through.
        if (i + 1 < int(v.Rect.size())) {
            const QRect next = v.Rect[i + 1].translated(origin);
            for (int y = rect.bottom() + 1; y < next.top(); ++y)
                expect({x, y}, false, "gap", i);
        }
        const int y = rect.center().y();
        expect({rect.left() + 1, y}, false, "left of the left line", i);
        expect({rect.left() + 2, y}, true, "left line", i);
        expect({rect.left() + 3, y}, false, "right of the left line", i);
        expect({rect.right() - 3, y}, false, "left of the right line", i);
        expect({rect.right() - 2, y}, true, "right line", i);
        expect({rect.right() - 1, y}, false, "right of the right line", i);
    }
    return faults.join(QStringLiteral("; "));
}

// The same under both rasterisers.
inline QString framesOffTheirPixels(const QString &pdf, int dpi, QPoint origin,
                                    const PageValues &v) {
    QStringList faults;
    for (const Rasteriser r : {Rasteriser::Poppler, Rasteriser::Ghostscript})
        if (const QString f = framesOffTheirPixels(pdf, dpi, origin, v, r); !f.isEmpty())
            faults << f;
    return faults.join(QStringLiteral("; "));
}

} // namespace km5::test
