// A page drawn for the screen through SmoothPage holds as much ink as poppler
// shows of the same drawing in a PDF file at the same size, whatever the
// drawing is made of: a picture scaled by samples loses its thin lines, a
// frame line thinner than a pixel fades, where a viewer keeps both.

#include "assets/Assets.h"
#include "printing/SmoothPage.h"
#include "tests/printing/PdfTools.h"

#include <functional>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

using namespace km5;
using namespace km5::test;

namespace {

// A drawing at 600 dpi on a page of 2480 x 1748 pixels, as a printer page
// gets it: the passport's picture stretched, an arc stroked as wide as one of
// its pixels (about 6 page pixels), frame lines filled 1 page pixel wide.
using Drawing = std::function<void(QPainter &)>;
constexpr QSize Page(2480, 1748);

Drawing picture() {
    return [](QPainter &p) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRect(100, 100, 2280, 1190), blockDrawing().toImage());
    };
}

Drawing thinPath() {
    return [](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing, false);
        QPainterPath arc;
        arc.moveTo(200, 300);
        arc.arcTo(QRectF(200, -900, 2080, 2400), 180, 180);
        p.setPen(QPen(Qt::black, 6));
        p.drawPath(arc);
    };
}

Drawing thinStrips() {
    return [](QPainter &p) {
        for (int y = 100; y < 1700; y += 160)
            p.fillRect(QRect(100, y, 2280, 1), Qt::black);
        for (int x = 100; x < 2400; x += 230)
            p.fillRect(QRect(x, 100, 1, 1500), Qt::black);
    };
}

// The ink on an image, in pixels of full black.
double ink(const QImage &image) {
    double n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (255 - qGray(image.pixel(x, y))) / 255.0;
    return n;
}

} // namespace

Q_DECLARE_METATYPE(Drawing)

class TestSmoothPage : public QObject {
    Q_OBJECT
private slots:
    void asAViewerShowsIt_data() {
        QTest::addColumn<Drawing>("drawing");
        QTest::addColumn<double>("scale");
        for (double scale : {0.06, 0.15, 0.4}) {
            QTest::addRow("picture at %g", scale) << picture() << scale;
            QTest::addRow("thin path at %g", scale) << thinPath() << scale;
            QTest::addRow("thin strips at %g", scale) << thinStrips() << scale;
        }
    }
    void asAViewerShowsIt() {
        QFETCH(Drawing, drawing);
        QFETCH(double, scale);
        QVERIFY2(PdfTools::available(), "poppler-utils are not installed");
        const QSize shownSize(qRound(Page.width() * scale), qRound(Page.height() * scale));

        // In a PDF file, shown by poppler at that size.
        const QString file = m_dir.filePath(QStringLiteral("page.pdf"));
        {
            QPdfWriter pdf(file);
            pdf.setResolution(600);
            pdf.setPageSize(QPageSize(QSizeF(Page) * 72.0 / 600, QPageSize::Point));
            pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
            QPainter p(&pdf);
            drawing(p);
        }
        const QImage viewed = PdfTools::grayPage(file, shownSize);
        QCOMPARE(viewed.size(), shownSize);

        // On the screen through the smooth page.
        QImage shown(shownSize, QImage::Format_RGB32);
        shown.fill(Qt::white);
        {
            QPainter screen(&shown);
            screen.scale(scale, scale);
            SmoothPage page(screen, 1.0);
            QPainter p(&page);
            drawing(p);
        }
        const double inkShown = ink(shown), inkViewed = ink(viewed);
        QVERIFY2(inkViewed > 20, qPrintable(QString::number(inkViewed)));
        QVERIFY2(inkShown > inkViewed * 0.75 && inkShown < inkViewed * 1.33,
                 qPrintable(QStringLiteral("%1 pixels of ink shown, %2 in the viewer")
                                .arg(inkShown)
                                .arg(inkViewed)));
    }

private:
    QTemporaryDir m_dir;
};

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    TestSmoothPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_smoothpage.moc"
