#include "platform/AppServices.h"
#include "platform/PlatformError.h"
#include "printing/PageComposer.h"
#include "printing/SystemPrinter.h"
#include "tests/printing/PdfTools.h"
#include "tests/printing/TestFields.h"
#include "tests/support/PlatformErrors.h"

#include <algorithm>
#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <qpa/qwindowsysteminterface.h>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace km5;
using namespace km5::test;

namespace {

// Fields of which some show one live edit's text, recorded at each read.
class LiveFields : public TestFields {
public:
    LiveFields(const QLineEdit *edit, QStringList names)
        : m_edit(edit), m_names(std::move(names)) {}
    QString elementText(const ElementSpec &element) const override {
        const QString text = TestFields::elementText(element);
        if (!m_names.contains(element.qname()))
            return text;
        seen << m_edit->text();
        return m_edit->text();
    }
    mutable QStringList seen;

private:
    const QLineEdit *m_edit;
    QStringList m_names;
};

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

const double PortraitM = 0.8 * 2338 / 617;

// The printable area of A4 as the program's printer has it at a resolution.
QSize printableA4(int dpi, QPageLayout::Orientation orientation) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(dpi);
    printer.setFullPage(false);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(orientation);
    return printer.pageLayout().paintRectPixels(dpi).size();
}

// Every text element of the passport with a text that shows, and its panel.
QList<std::pair<PanelId, const ElementSpec *>> shownTexts(const PassportFields &fields) {
    QList<std::pair<PanelId, const ElementSpec *>> texts;
    for (const PanelSpec &p : printedPanels())
        for (const ElementSpec *e : panelChildren(p.id))
            if (e->kind != ElementKind::Image && !fields.elementText(*e).trimmed().isEmpty())
                texts.append({p.id, e});
    return texts;
}

void printPanel(const PageComposer &composer, PanelId id, QImage &map, double S) {
    switch (id) {
    case PanelId::Title:
        composer.PrintProtocol(map, S);
        break;
    case PanelId::Tecnical:
        composer.PrintTecnicalData(map, S);
        break;
    case PanelId::Image:
        composer.PrintPicture(map, S);
        break;
    default:
        composer.PrintFooter(map, S);
        break;
    }
}

// Pixels that differ between two images of one size, and the largest
// difference of a colour channel among them.
std::pair<qint64, int> difference(const QImage &a, const QImage &b) {
    qint64 n = 0;
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if ((la[x] & 0xffffff) == (lb[x] & 0xffffff))
                continue;
            ++n;
            most = std::max({most, std::abs(qRed(la[x]) - qRed(lb[x])),
                             std::abs(qGreen(la[x]) - qGreen(lb[x])),
                             std::abs(qBlue(la[x]) - qBlue(lb[x]))});
        }
    }
    return {n, most};
}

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

    // What the user types while a page is composed waits until the page is
    // done: the page shows one state of the fields, and nothing typed is
    // lost. Timers (and painting) still run in between.
    void typingWhileComposing() {
        QWidget window;
        QLineEdit edit(&window);
        edit.setText(QStringLiteral("Квадрион"));
        window.show();
        QApplication::setActiveWindow(&window);
        edit.setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY(edit.hasFocus());
        // The laboratory on the title panel and the compiler on the
        // signature panel both show the edit: drawn one after the other.
        LiveFields fields(&edit, {"PoveritelFirmEdit", "PoveritelEdit"});
        bool timerRan = false, typed = false;
        fields.onRead = [&](const ElementSpec &e) {
            // Typed while the laboratory is read, before the compiler is.
            if (typed || e.qname() != QLatin1String("PoveritelFirmEdit"))
                return;
            typed = true;
            QTimer::singleShot(0, [&] { timerRan = true; });
            // Keys as the window system hands them over, queued.
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                QWindowSystemInterface::handleKeyEvent<
                    QWindowSystemInterface::AsynchronousDelivery>(
                    window.windowHandle(), type, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        };
        QImage page(printableA4(300, QPageLayout::Portrait), QImage::Format_RGB32);
        {
            QPainter painter(&page);
            PageComposer(&fields, testPicture()).composePage(painter);
        }
        QVERIFY(typed);
        QVERIFY(timerRan);
        QCOMPARE(fields.seen,
                 (QStringList{QStringLiteral("Квадрион"), QStringLiteral("Квадрион")}));
        QTRY_COMPARE(edit.text(), QStringLiteral("Квадрионx"));
    }

    // A control character of a stored value takes a blank's room on paper:
    // no box of a missing glyph, no tab's wide gap.
    void controlCharactersAsBlanks_data() {
        QTest::addColumn<QString>("character");
        for (const auto &[name, c] :
             {std::pair{"SOH", u'\x01'}, std::pair{"BEL", u'\x07'}, std::pair{"TAB", u'\t'},
              std::pair{"VT", u'\x0b'}, std::pair{"US", u'\x1f'}, std::pair{"DEL", u'\x7f'}})
            QTest::newRow(name) << QString(QChar(c));
    }
    void controlCharactersAsBlanks() {
        QFETCH(QString, character);
        const auto panelWith = [](const QString &separator) {
            TestFields fields;
            fields.set("OwnerFirmEdit",
                       QStringLiteral("ООО") + separator + QStringLiteral("Центр"));
            QImage map;
            PageComposer(&fields, testPicture()).PrintProtocol(map, PortraitM);
            return map;
        };
        const QImage blank = panelWith(QStringLiteral(" "));
        QVERIFY(blank != panelWith(QStringLiteral("_")));
        QCOMPARE(panelWith(character), blank);
        QCOMPARE(PageComposer::printedText(QStringLiteral("a") + character + QStringLiteral("b")),
                 QStringLiteral("a b"));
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

    // A panel image that cannot be had is the platform's out-of-resources error.
    void outOfResources() {
        TestFields fields;
        PageComposer composer(&fields, testPicture());
        composer.setImageAllocator([](int, int) { return QImage(); });
        QImage map;
        QCOMPARE(errorOf([&] { composer.PrintPicture(map, PortraitM); }),
                 "Out of system resources");
    }

    // The page is drawn in place: not one panel image is made for it.
    void noPanelImageForThePage() {
        TestFields fields;
        PageComposer composer(&fields, testPicture());
        int made = 0;
        composer.setImageAllocator([&](int w, int h) {
            ++made;
            return QImage(w, h, QImage::Format_RGB32);
        });
        QImage page = greyPage(2338, 3365);
        QPainter painter(&page);
        composer.composePage(painter);
        painter.end();
        QCOMPARE(made, 0);
    }

    // Each panel drawn in place on the page holds, pixel for pixel, what the
    // same panel drawn on an image of its own holds. Texts above 64 pixels
    // (every text at 600 dpi) are filled as outlines, and Qt's rasteriser
    // works in page coordinates in bands of rows: a handful of glyph-edge
    // pixels come out a few levels of 255 apart where the page's rows cut a
    // glyph elsewhere than the panel image's rows do. Everything else, the
    // frames, the picture, the white boxes and the cached glyphs of smaller
    // texts, is equal.
    void pageEqualsPanelImages_data() {
        QTest::addColumn<QSize>("page");
        QTest::addColumn<int>("pixelsPerMillion"); // differing pixels at most
        QTest::addColumn<int>("levels");           // by at most, of 255
        QTest::newRow("worked example") << QSize(2338, 3365) << 0 << 0;
        QTest::newRow("A4 at 600 dpi") << printableA4(600, QPageLayout::Portrait) << 20 << 4;
    }
    void pageEqualsPanelImages() {
        QFETCH(QSize, page);
        QFETCH(int, pixelsPerMillion);
        QFETCH(int, levels);
        TestFields fields;
        const PageComposer composer(&fields, testPicture());
        QImage image = greyPage(page.width(), page.height());
        QPainter painter(&image);
        const PageValues v = composer.composePage(painter);
        painter.end();
        for (int i = 0; i < 4; ++i) {
            QImage map;
            printPanel(composer, printedPanels()[i].id, map, v.M);
            QCOMPARE(map.size(), v.Rect[i].size());
            const auto [pixels, most] = difference(image.copy(v.Rect[i]), map);
            const qint64 allowed = qint64(map.width()) * map.height() * pixelsPerMillion / 1000000;
            QVERIFY2(pixels <= allowed && most <= levels,
                     qPrintable(QStringLiteral("panel %1: %2 pixels differ, by up to %3")
                                    .arg(i)
                                    .arg(pixels)
                                    .arg(most)));
        }
    }

    // Printed as the user prints, at every resolution and both orientations,
    // every label, edit and masked edit reaches paper: on a raster page the
    // text's cell holds ink, and in the PDF file the text is text, in
    // embedded faces, with the drawing the only picture.
    void everyTextReachesThePage_data() {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QPageLayout::Orientation>("orientation");
        for (int dpi : {300, 600, 1200})
            for (const auto &[name, orientation] : {std::pair{"portrait", QPageLayout::Portrait},
                                                    std::pair{"landscape", QPageLayout::Landscape}})
                QTest::addRow("%d dpi %s", dpi, name) << dpi << orientation;
    }
    void everyTextReachesThePage() {
        QFETCH(int, dpi);
        QFETCH(QPageLayout::Orientation, orientation);
        TestFields fields;
        const PageComposer composer(&fields, testPicture());
        const QSize page = printableA4(dpi, orientation);
        const double M = PageComposer::pageValues(page.width(), page.height()).M;
        const auto texts = shownTexts(fields);
        QVERIFY(texts.size() > 40);

        // Raster: the panels through the page's drawing, one at a time.
        for (const PanelSpec &p : printedPanels()) {
            QImage map;
            printPanel(composer, p.id, map, M);
            for (const auto &[id, e] : texts)
                if (id == p.id) {
                    const QRect cell = textCell(map, e->name, M, fields.elementText(*e));
                    QVERIFY2(ink(map, cell) > 0, e->name);
                }
        }

        // PDF: through the system's printer, as a user prints to a file.
        SystemPrinter printer;
        QPrinter &settings = printer.settings();
        settings.setOutputFormat(QPrinter::PdfFormat);
        settings.setResolution(dpi);
        settings.setPageSize(QPageSize(QPageSize::A4));
        settings.setPageOrientation(orientation);
        const QString file =
            m_dir.filePath(QStringLiteral("page-%1-%2.pdf").arg(dpi).arg(orientation));
        settings.setOutputFileName(file);
        const PageValues v = composer.composePage(printer.beginDoc());
        printer.endDoc();
        QCOMPARE(v.M, M);

        QVERIFY2(PdfTools::available(), "poppler-utils are not installed");
        const QString text = PdfTools::text(file);
        for (const auto &[id, e] : texts)
            QVERIFY2(text.contains(PdfTools::compact(fields.elementText(*e))), e->name);
        const QList<PdfTools::Font> fonts = PdfTools::fonts(file);
        QVERIFY(!fonts.isEmpty());
        for (const PdfTools::Font &font : fonts)
            QVERIFY2(font.embedded, qPrintable(font.name));
        QCOMPARE(PdfTools::imageCount(file), 1);
        // The two-colour drawing stays exact, not a lossy JPEG.
        QCOMPARE(PdfTools::imageEncodings(file), QStringList{QStringLiteral("image")});
        QVERIFY2(QFileInfo(file).size() <= 150 * 1024,
                 qPrintable(QString::number(QFileInfo(file).size())));
    }

private:
    QTemporaryDir m_dir;
};

int main(int argc, char **argv) {
    // No spooler of the machine's own: pages go to PDF files only.
    qputenv("CUPS_SERVER", "/nonexistent/km5-test-cups.sock");
    QApplication app(argc, argv);
    TestPageComposer test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_pagecomposer.moc"
