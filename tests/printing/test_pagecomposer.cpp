#include "platform/AppServices.h"
#include "platform/PlatformError.h"
#include "printing/PageComposer.h"
#include "tests/printing/TestFields.h"
#include "tests/support/PlatformErrors.h"

#include <algorithm>
#include <QFontMetrics>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace km5;
using namespace km5::test;

namespace {

const QRgb White = qRgb(255, 255, 255);
const QRgb Black = qRgb(0, 0, 0);
const QRgb Grey = qRgb(128, 128, 128); // the page outside every panel image
const QRgb Blue = qRgb(0, 0, 255);
const QRgb Red = qRgb(255, 0, 0);

// The drawing's size, left half blue, right half red: smoothing would blend them.
QImage testPicture() {
    QImage picture(layout::PictureWidth, layout::PictureHeight, QImage::Format_RGB32);
    picture.fill(Blue);
    QPainter(&picture).fillRect(QRect(267, 0, 268, layout::PictureHeight), Red);
    return picture;
}

QImage greyPage(int width, int height) {
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(Grey);
    return page;
}

int countPixels(const QImage &image, const QRect &area, const std::function<bool(QRgb)> &test) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += test(image.pixel(x, y) | 0xff000000) ? 1 : 0;
    return n;
}

int ink(const QImage &image, const QRect &area) {
    return countPixels(image, area, [](QRgb c) { return c != White; });
}

// A glyph may reach a pixel or two past its cell's advance, as on the old
// platform, where the opaque box was the text's extent too.
QRect withOverhang(const QRect &cell) {
    return cell.adjusted(-2, 0, 2, 0);
}

// Pixels of area outside every one of cells for which test holds.
int countOutside(const QImage &image, const QRect &area, const QList<QRect> &cells,
                 const std::function<bool(QRgb)> &test) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (std::none_of(cells.begin(), cells.end(),
                             [&](const QRect &c) { return c.contains(x, y); }))
                n += test(image.pixel(x, y) | 0xff000000) ? 1 : 0;
    return n;
}

QRect textCell(const QImage &image, const char *name, double S, const QString &text) {
    const ElementSpec &e = element(name);
    const QFontMetrics metrics(PageComposer::printFont(e.font, S), &image);
    return QRect(int(e.left * S), int(e.top * S), metrics.horizontalAdvance(text),
                 metrics.height());
}

// Counts the panel images alive at once through the images' own release hook.
struct ImageCensus {
    static inline int alive = 0, most = 0;
    static inline QList<QSize> sizes;
    static void release(void *data) {
        delete[] static_cast<uchar *>(data);
        --alive;
    }
    static QImage allocate(int w, int h) {
        sizes.append(QSize(w, h));
        auto *data = new uchar[std::size_t(w) * h * 4];
        most = std::max(most, ++alive);
        return QImage(data, w, h, w * 4, QImage::Format_RGB32, release, data);
    }
};

const double PortraitM = 0.8 * 2338 / 617;

} // namespace

class TestPageComposer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        AppServices::setExeName(m_dir.filePath(QStringLiteral("km5")));
    }

    void pageValues_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("MX");
        QTest::addColumn<double>("MY");
        QTest::addColumn<double>("M");
        QTest::addColumn<int>("L");
        QTest::addColumn<int>("T");
        QTest::newRow("portrait") << 2338 << 3365 << 3.0314424635 << 3.3861635220 << 3.0314424635
                                  << 233 << 477;
        QTest::newRow("landscape")
            << 3365 << 2338 << 4.3630470016 << 2.3527044025 << 2.3527044025 << 956 << 233;
    }
    void pageValues() {
        QFETCH(int, width);
        QFETCH(int, height);
        const PageValues v = PageComposer::pageValues(width, height);
        QFETCH(double, MX);
        QFETCH(double, MY);
        QFETCH(double, M);
        QCOMPARE_LT(std::abs(v.MX - MX), 1e-9);
        QCOMPARE_LT(std::abs(v.MY - MY), 1e-9);
        QCOMPARE_LT(std::abs(v.M - M), 1e-9);
        QTEST(v.L, "L");
        QTEST(v.T, "T");
    }

    // The four images in one column at L, 4 pixels apart, each framed on
    // columns 2 and Width - 3 and rows 2 and Height - 3 with white outside.
    void panelPlacement_data() {
        QTest::addColumn<QSize>("page");
        QTest::addColumn<int>("L");
        QTest::addColumn<int>("T");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("heights");
        QTest::newRow("portrait") << QSize(2338, 3365) << 233 << 477 << 1870
                                  << QList<int>{706, 603, 891, 190};
        QTest::newRow("landscape")
            << QSize(3365, 2338) << 956 << 233 << 1451 << QList<int>{548, 468, 691, 148};
    }
    void panelPlacement() {
        QFETCH(QSize, page);
        QFETCH(int, L);
        QFETCH(int, T);
        QFETCH(int, width);
        QFETCH(QList<int>, heights);
        TestFields fields;
        QImage image = greyPage(page.width(), page.height());
        QPainter painter(&image);
        const PageValues v = PageComposer(&fields, testPicture()).composePage(painter);
        painter.end();

        int top = T;
        for (int i = 0; i < 4; ++i) {
            const QRect expected(L, top, width, heights[i]);
            QCOMPARE(v.Rect[i], expected);
            const int W = width, H = heights[i];
            auto at = [&](int x, int y) { return image.pixel(L + x, top + y) | 0xff000000; };
            // Frame lines complete and black, the two outer rings white.
            QCOMPARE(countPixels(image, QRect(L + 2, top + 2, W - 4, 1),
                                 [](QRgb c) { return c == Black; }),
                     W - 4);
            QCOMPARE(countPixels(image, QRect(L + 2, top + H - 3, W - 4, 1),
                                 [](QRgb c) { return c == Black; }),
                     W - 4);
            QCOMPARE(countPixels(image, QRect(L + 2, top + 2, 1, H - 4),
                                 [](QRgb c) { return c == Black; }),
                     H - 4);
            QCOMPARE(countPixels(image, QRect(L + W - 3, top + 2, 1, H - 4),
                                 [](QRgb c) { return c == Black; }),
                     H - 4);
            for (const QRect ring : {QRect(0, 0, W, 2), QRect(0, H - 2, W, 2), QRect(0, 0, 2, H),
                                     QRect(W - 2, 0, 2, H)})
                QCOMPARE(ink(image, ring.translated(L, top)), 0);
            QCOMPARE(at(3, 3), White);
            // Nothing of the image beyond its rectangle.
            QCOMPARE(at(-1, 0), Grey);
            QCOMPARE(at(W, H - 1), Grey);
            QCOMPARE(at(0, -1), Grey);
            // Exactly 4 page rows between consecutive images, and after the last.
            for (int gap = 0; gap < 4; ++gap)
                QCOMPARE(at(W / 2, H + gap), Grey);
            top += H + 4;
        }
    }

    // The picture stretched without smoothing to (145, 12)-(1772, 866), then the
    // centred number label from its own Left at (842, 463) on a white box.
    void pictureAndNumberLabel() {
        TestFields fields;
        const PageComposer composer(&fields, testPicture());
        QImage map;
        composer.PrintPicture(map, PortraitM);
        QCOMPARE(map.size(), QSize(1870, 891));

        const QRect R(QPoint(145, 12), QPoint(1771, 865));
        const QString number = fields.elementText(element("KM_5NumberLabel"));
        QCOMPARE(number, QStringLiteral("№ _______"));
        const QRect cell = textCell(map, "KM_5NumberLabel", PortraitM, number);
        QCOMPARE(cell.topLeft(), QPoint(842, 463));
        QCOMPARE(
            cell.height(),
            QFontMetrics(PageComposer::printFont(element("KM_5NumberLabel").font, PortraitM), &map)
                .height());

        auto pictureColour = [](QRgb c) { return c == Blue || c == Red; };
        QCOMPARE(
            countOutside(map, R, {withOverhang(cell)}, [&](QRgb c) { return !pictureColour(c); }),
            0);
        QCOMPARE(countPixels(map, cell, pictureColour), 0);
        QVERIFY(ink(map, cell) > 50); // the number's glyphs
        QCOMPARE(map.pixel(842, 463) | 0xff000000, White);
        QCOMPARE(map.pixel(841, 463) | 0xff000000, Blue);
        // White just outside R, inside the frame.
        QCOMPARE(ink(map, QRect(144, 12, 1, R.height())), 0);
        QCOMPARE(ink(map, QRect(1772, 12, 1, R.height())), 0);
        QCOMPARE(ink(map, QRect(145, 11, R.width(), 1)), 0);
        QCOMPARE(ink(map, QRect(145, 866, R.width(), 1)), 0);
        // Left half of the picture blue, right half red, scaled.
        QCOMPARE(map.pixel(145 + 400, 400) | 0xff000000, Blue);
        QCOMPARE(map.pixel(1771 - 400, 400) | 0xff000000, Red);
    }

    // Every label, the two "<<" included, and every edit print at
    // (Trunc(Left * S), Trunc(Top * S)); an empty text leaves no mark at all.
    void texts_data() {
        QTest::addColumn<bool>("empty");
        QTest::newRow("texts at start") << false;
        QTest::newRow("all texts empty") << true;
    }
    void texts() {
        QFETCH(bool, empty);
        TestFields fields;
        fields.allEmpty = empty;
        const PageComposer composer(&fields, testPicture());
        const std::pair<PanelId, void (PageComposer::*)(QImage &, double) const> panels[] = {
            {PanelId::Title, &PageComposer::PrintProtocol},
            {PanelId::Tecnical, &PageComposer::PrintTecnicalData},
            {PanelId::Image, &PageComposer::PrintPicture},
            {PanelId::Sign, &PageComposer::PrintFooter}};
        for (const auto &[id, method] : panels) {
            QImage map;
            (composer.*method)(map, PortraitM);
            const QRect inside(3, 3, map.width() - 6, map.height() - 6);
            QList<QRect> cells;
            for (const ElementSpec *e : panelChildren(id)) {
                if (e->kind == ElementKind::Image)
                    continue;
                const QString text = PlainPassport().elementText(*e);
                const QRect cell = textCell(map, e->name, PortraitM, text);
                QCOMPARE(cell.topLeft(), QPoint(int(e->left * PortraitM), int(e->top * PortraitM)));
                if (!empty && !text.trimmed().isEmpty())
                    QVERIFY2(ink(map, cell.intersected(inside)) > 0, e->name);
                cells.append(withOverhang(cell));
            }
            if (empty && id != PanelId::Image)
                QCOMPARE(ink(map, inside), 0);
            if (empty && id == PanelId::Image) {
                const QRect R(QPoint(145, 12), QPoint(1771, 865));
                QCOMPARE(countPixels(map, R, [](QRgb c) { return c == Blue || c == Red; }),
                         R.width() * R.height());
            }
            if (!empty && id != PanelId::Image) // nothing drawn outside the cells
                QCOMPARE(countOutside(map, inside, cells, [](QRgb c) { return c != White; }), 0);
        }
    }

    // The texts are read element by element, with pending events handled in
    // between: an edit changed while the panel is being drawn prints its new text.
    void liveTexts_data() {
        QTest::addColumn<bool>("changeWhileDrawing");
        QTest::newRow("unchanged") << false;
        QTest::newRow("changed after the first element") << true;
    }
    void liveTexts() {
        QFETCH(bool, changeWhileDrawing);
        TestFields fields;
        bool posted = false;
        fields.onRead = [&](const ElementSpec &e) {
            if (changeWhileDrawing && !posted && e.qname() == QLatin1String("NameDocumentLabel")) {
                posted = true;
                QTimer::singleShot(0, [&] { fields.set("PoveritelFirmEdit", QString()); });
            }
        };
        QImage map;
        PageComposer(&fields, testPicture()).PrintProtocol(map, PortraitM);
        const QRect cell =
            textCell(map, "PoveritelFirmEdit", PortraitM, QStringLiteral("Квадрион"));
        QCOMPARE(ink(map, cell) == 0, changeWhileDrawing);
    }

    void fonts_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("S");
        QTest::addColumn<int>("pixels");
        QTest::newRow("12 px at M: 21 pt, not 36 px") << 12 << PortraitM << 35;
        QTest::newRow("13 px at M: 24 pt") << 13 << PortraitM << 40;
        QTest::newRow("14 px at M: 24 pt") << 14 << PortraitM << 40;
        QTest::newRow("15 px at M: 27 pt") << 15 << PortraitM << 45;
        QTest::newRow("12 px at 1: 7 pt") << 12 << 1.0 << 12;
        QTest::newRow("13 px at 1: 8 pt") << 13 << 1.0 << 13;
        QTest::newRow("12 px landscape: 16 pt") << 12 << 2.3527044025 << 27;
    }
    void fonts() {
        QFETCH(int, height);
        QFETCH(double, S);
        QTEST(PageComposer::printFontPixels(height, S), "pixels");
        const QFont font = PageComposer::printFont(FontSpec{height, true}, S);
        QTEST(font.pixelSize(), "pixels");
        QVERIFY(font.bold());
    }

    void errors_data() {
        QTest::addColumn<int>("pageWidth");
        QTest::addColumn<double>("S");
        QTest::addColumn<QString>("message");
        QTest::newRow("printable width beyond 16 bits") << 40000 << 0.0 << "Range check error";
        QTest::newRow("panel width beyond 16 bits") << 0 << 60.0 << "Range check error";
    }
    void errors() {
        QFETCH(int, pageWidth);
        QFETCH(double, S);
        TestFields fields;
        const PageComposer composer(&fields, testPicture());
        QImage map;
        const QString message = errorOf([&] {
            if (pageWidth)
                PageComposer::pageValues(pageWidth, 100);
            else
                composer.PrintProtocol(map, S);
        });
        QTEST(message, "message");
    }

    // The drawing panel's image cannot be had: the page stops there.
    void outOfResources() {
        TestFields fields;
        PageComposer composer(&fields, testPicture());
        composer.setImageAllocator(
            [](int w, int h) { return h == 891 ? QImage() : QImage(w, h, QImage::Format_RGB32); });
        QImage page = greyPage(2338, 3365);
        QPainter painter(&page);
        QCOMPARE(errorOf([&] { composer.composePage(painter); }), "Out of system resources");
        painter.end();
        QCOMPARE(page.pixel(233, 1187) | 0xff000000, White); // TecnicalPanel drawn
        QCOMPARE(page.pixel(233, 1794) | 0xff000000, Grey);  // ImagePanel not
        QCOMPARE(page.pixel(233, 2689) | 0xff000000, Grey);  // nor SignPanel
    }

    // Each panel image is released before the next one is made.
    void oneImageAtATime() {
        TestFields fields;
        PageComposer composer(&fields, testPicture());
        composer.setImageAllocator(ImageCensus::allocate);
        QImage page = greyPage(2338, 3365);
        QPainter painter(&page);
        composer.composePage(painter);
        painter.end();
        QCOMPARE(ImageCensus::sizes,
                 (QList<QSize>{{1870, 706}, {1870, 603}, {1870, 891}, {1870, 190}}));
        QCOMPARE(ImageCensus::most, 1);
        QCOMPARE(ImageCensus::alive, 0);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestPageComposer)
#include "test_pagecomposer.moc"
