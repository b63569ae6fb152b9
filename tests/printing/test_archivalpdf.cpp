// The PDF files the program writes: archival (PDF/A-1b) with the passport's
// document information, text that reads back as drawn, and the drawing as
// paths where the stretched bitmap was.

#include "assets/Assets.h"
#include "assets/BlockDrawing.h"
#include "platform/AppServices.h"
#include "printing/ArchivalPdf.h"
#include "printing/PageComposer.h"
#include "printing/PassportPdfInfo.h"
#include "printing/PrintCommand.h"
#include "printing/SystemPrinter.h"
#include "tests/printing/ArchivalChecks.h"
#include "tests/printing/CaptionHost.h"
#include "tests/printing/FrameChecks.h"
#include "tests/printing/PdfTools.h"
#include "tests/printing/TestFields.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

using namespace km5;
using namespace km5::test;

namespace {

void drawPaths(QPainter &p) {
    drawBlock(p, DrawingOutput::Paths);
}

// A lab's passport: long names with blanks, quotes and Cyrillic letters.
void fillRealistic(TestFields &fields) {
    fields.set("PoveritelFirmEdit", QStringLiteral("ФБУ «Тест-С.-Петербург»"));
    fields.set("OwnerFirmEdit", QStringLiteral("ООО «Центр метрологии» и партнёры"));
    fields.set("NumberProtocolEdit", QStringLiteral("№ 1234"));
    fields.set("KM_5NumberEdit", QStringLiteral("№ 5678-А"));
    fields.set("TownEdit", QStringLiteral("г. Нижний Новгород"));
}

// The page through the system's printer into a PDF file, as Print to a file does.
void printToFile(const PassportFields &fields, const QString &file, int dpi,
                 PageComposer::PictureDrawing drawing) {
    SystemPrinter printer;
    QPrinter &settings = printer.settings();
    settings.setOutputFormat(QPrinter::PdfFormat);
    settings.setResolution(dpi);
    settings.setPageSize(QPageSize(QPageSize::A4));
    settings.setOutputFileName(file);
    printer.setDocumentInfo(passportDocumentInfo(fields));
    PageComposer(&fields, blockDrawing().toImage(), std::move(drawing))
        .composePage(printer.beginDoc());
    printer.endDoc();
}

// The part `area` of the page, rendered at `dpi`.
QImage render(const QString &pdf, int dpi, const QRect &area) {
    const QByteArray ppm = PdfTools::output(
        QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
         QStringLiteral("-aaVector"), QStringLiteral("no"), QStringLiteral("-x"),
         QString::number(area.x()), QStringLiteral("-y"), QString::number(area.y()),
         QStringLiteral("-W"), QString::number(area.width()), QStringLiteral("-H"),
         QString::number(area.height()), pdf});
    return QImage::fromData(ppm);
}

// The bounding box of the dark pixels inside `area`.
QRect inkBox(const QImage &page, const QRect &area) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(page.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The rows of the dark run that crosses row `near` in column x.
std::pair<int, int> inkRun(const QImage &page, int x, int near) {
    int top = near, bottom = near;
    while (top > 0 && qGray(page.pixel(x, top - 1)) < 128)
        --top;
    while (bottom + 1 < page.height() && qGray(page.pixel(x, bottom + 1)) < 128)
        ++bottom;
    return {top, bottom};
}

} // namespace

class TestArchivalPdf : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        AppServices::setExeName(m_dir.filePath(QStringLiteral("km5")));
    }

    // Every way the program writes a PDF file, for a lab's passport and for
    // one without a laboratory, owner or block number.
    void archival_data() {
        QTest::addColumn<bool>("exported");
        QTest::addColumn<bool>("realistic");
        QTest::addColumn<bool>("controls");
        QTest::newRow("Save to PDF") << true << true << false;
        QTest::newRow("Print to a file") << false << true << false;
        QTest::newRow("Save to PDF, no names") << true << false << false;
        QTest::newRow("Print to a file, no names") << false << false << false;
        // Old files keep the control characters pasted into them (a line
        // break from a word processor is a vertical tab); XML has no place
        // for them, so the metadata shows a blank for each.
        QTest::newRow("Save to PDF, control characters") << true << true << true;
        QTest::newRow("Print to a file, control characters") << false << true << true;
    }
    void archival() {
        QFETCH(bool, exported);
        QFETCH(bool, realistic);
        QFETCH(bool, controls);
        TestFields fields;
        ExpectedInfo info{
            QStringLiteral("ПАСПОРТ КМ-5 № 0000"), {}, {}, {}, QStringLiteral("km5 " KM5_VERSION)};
        if (realistic) {
            fillRealistic(fields);
            info.title = QStringLiteral("ПАСПОРТ КМ-5 № 1234");
            info.author = QStringLiteral("ФБУ «Тест-С.-Петербург»");
            info.subject = QStringLiteral("ООО «Центр метрологии» и партнёры");
            info.keywords = QStringLiteral("5678-А");
            if (controls) {
                fields.set("PoveritelFirmEdit", QStringLiteral("ФБУ\x0b«Тест»\x01"));
                fields.set("OwnerFirmEdit", QStringLiteral("ООО\tЦентр\x1f & <Ко>"));
                fields.set("KM_5NumberEdit", QStringLiteral("№ 56\x7f"
                                                            "78"));
                info.author = QStringLiteral("ФБУ «Тест»");
                info.subject = QStringLiteral("ООО Центр  & <Ко>");
                info.keywords = QStringLiteral("56 78");
            }
        } else {
            // The block number left as the blank form line it starts as.
            QCOMPARE(fields.elementText(element("KM_5NumberEdit")), QStringLiteral("№ _______"));
            for (const char *name : {"PoveritelFirmEdit", "OwnerFirmEdit"})
                fields.set(name, QString());
        }
        const QString file =
            m_dir.filePath(QStringLiteral("%1-%2.pdf").arg(exported).arg(realistic));
        if (exported) {
            QWidget window;
            // The program's own command: the system's printer and the drawing.
            const CaptionHost host(QStringLiteral("/lab/A1.km5"));
            PrintCommand(&window, &fields, &host).writePdf(file);
        } else {
            printToFile(fields, file, 600, drawPaths);
        }
        const QString text = drawnTexts(fields);
        QVERIFY(text.count(QLatin1Char(' ')) > 20);
        // A control character is drawn as a blank and reads back as one.
        checkArchivalPdf(file, info, text);
        if (controls)
            QVERIFY(!PdfTools::run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")})
                         .contains(QLatin1Char('\t')));
    }

    // Bytes not of the shape Qt writes are refused, never half-rewritten.
    void refusesOtherBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a PDF") << QByteArray("hello\nstartxref\n5\n%%EOF\n");
        const QByteArray pdf = qtPdf();
        QTest::newRow("cut in half") << pdf.left(pdf.size() / 2);
        QTest::newRow("cut before its end") << pdf.left(pdf.size() - 30);
        QByteArray wrongXref = pdf;
        wrongXref.replace(wrongXref.lastIndexOf("startxref\n") + 10, 1, "9");
        QTest::newRow("cross-reference elsewhere") << wrongXref;
        QByteArray moved = pdf;
        moved.insert(pdf.indexOf(" 0 obj") - 2, "  ");
        QTest::newRow("objects moved") << moved;
    }
    void refusesOtherBytes() {
        QFETCH(QByteArray, bytes);
        QVERIFY(!finishArchivalPdf(bytes, PdfDocumentInfo{}).has_value());
    }

    // The system's printer finishes the file of each job it writes; where
    // that declines, the file is still written, as Qt's plain PDF, and the
    // printer says the job was not archival.
    void printerSaysWhenNotArchival_data() {
        QTest::addColumn<bool>("declines");
        QTest::newRow("finished") << false;
        QTest::newRow("finishing declines") << true;
    }
    void printerSaysWhenNotArchival() {
        QFETCH(bool, declines);
        TestFields fields;
        const QString file = m_dir.filePath(QStringLiteral("job-%1.pdf").arg(declines));
        SystemPrinter printer;
        if (declines)
            printer.setPdfFinisher([](const QByteArray &, const PdfDocumentInfo &) {
                return std::optional<QByteArray>();
            });
        printer.settings().setOutputFormat(QPrinter::PdfFormat);
        printer.settings().setOutputFileName(file);
        printer.setDocumentInfo(passportDocumentInfo(fields));
        PageComposer(&fields, {}).composePage(printer.beginDoc());
        printer.endDoc();
        QCOMPARE(printer.lastJobArchival(), !declines);
        QVERIFY2(PdfTools::available(), "poppler-utils are not installed");
        QCOMPARE(PdfTools::pageCount(file), 1);
        // Only a finished file carries the passport's title in its XMP.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().contains("km5 " KM5_VERSION), !declines);
    }

    // A file left as it was when it cannot be finished.
    void unfinishedFileStays() {
        const QString file = m_dir.filePath(QStringLiteral("other.pdf"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a pdf");
        f.close();
        QVERIFY(!finishArchivalPdfFile(file, PdfDocumentInfo{}));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("not a pdf"));
        QVERIFY(!finishArchivalPdfFile(m_dir.filePath(QStringLiteral("missing.pdf")), {}));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("missing.pdf"))));
    }

    // The drawing as paths lands where the bitmap stretched over the image
    // element's rectangle (as a raster page has it) puts its pixels: its ink's
    // box, the straight edge and the scale's long ticks within one printer
    // pixel, on pages printed at each resolution and rendered by poppler at
    // it; and the file holds no image.
    void drawingWhereTheBitmapWas_data() {
        QTest::addColumn<int>("dpi");
        for (const int dpi : {300, 600, 1200})
            QTest::addRow("%d dpi", dpi) << dpi;
    }
    void drawingWhereTheBitmapWas() {
        QFETCH(int, dpi);
        TestFields fields;
        const QString vector = m_dir.filePath(QStringLiteral("paths-%1.pdf").arg(dpi));
        printToFile(fields, vector, dpi, drawPaths);
        QVERIFY2(PdfTools::available(), "poppler-utils are not installed");
        QCOMPARE(PdfTools::imageCount(vector), 0);

        // Where the image element is on the page: the panels as the composer
        // placed them on a page of this resolution.
        QPrinter settings(QPrinter::HighResolution);
        settings.setResolution(dpi);
        settings.setPageSize(QPageSize(QPageSize::A4));
        const QRect printable = settings.pageLayout().paintRectPixels(dpi);
        QBuffer scratch;
        scratch.open(QIODevice::WriteOnly);
        QPdfWriter probe(&scratch);
        probe.setResolution(dpi);
        probe.setPageLayout(settings.pageLayout());
        QPainter painter(&probe);
        const PageValues placed = PageComposer(&fields, {}).composePage(painter);
        painter.end();
        const ElementSpec *image = nullptr;
        for (const ElementSpec *e : panelChildren(PanelId::Image))
            if (e->kind == ElementKind::Image)
                image = e;
        QVERIFY(image);
        const auto panels = printedPanels();
        const auto imagePanel = std::find_if(panels.begin(), panels.end(), [](const PanelSpec &p) {
            return p.id == PanelId::Image;
        });
        const QPoint origin = printable.topLeft() +
                              placed.Rect[imagePanel - panels.begin()].topLeft() +
                              QPoint(int(image->left * placed.M), int(image->top * placed.M));
        const QSize size(int(image->width * placed.M), int(image->height * placed.M));

        // The picture and a margin of 3 pixels (the panel's frame lies
        // farther out from 300 dpi on): rendered from the file, and the
        // bitmap stretched there without smoothing.
        const int margin = 3;
        const QRect around(origin - QPoint(margin, margin), size + QSize(2 * margin, 2 * margin));
        const QRect rect(QPoint(margin, margin), size);
        const QImage paths = render(vector, dpi, around);
        QVERIFY(paths.size() == around.size());
        QImage pixels(around.size(), QImage::Format_RGB32);
        pixels.fill(Qt::white);
        {
            QPainter stretch(&pixels);
            stretch.setRenderHint(QPainter::SmoothPixmapTransform, false);
            stretch.drawImage(rect, blockDrawing().toImage());
        }
        const QRect inkPaths = inkBox(paths, paths.rect()),
                    inkPixels = inkBox(pixels, pixels.rect());
        QVERIFY(!inkPixels.isEmpty());
        QVERIFY2(rect.contains(inkPaths), "the drawing leaves its rectangle");
        const auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
        const auto text = [](const QRect &r) {
            return QStringLiteral("%1,%2 to %3,%4")
                .arg(r.left())
                .arg(r.top())
                .arg(r.right())
                .arg(r.bottom());
        };
        QVERIFY2(
            near(inkPaths.left(), inkPixels.left()) && near(inkPaths.right(), inkPixels.right()) &&
                near(inkPaths.top(), inkPixels.top()) &&
                near(inkPaths.bottom(), inkPixels.bottom()),
            qPrintable(QStringLiteral("paths %1, bitmap %2").arg(text(inkPaths), text(inkPixels))));
        // Columns and rows of the drawing's own pixels: the edge (row 41) and
        // the long ticks (columns 173 + 40 i, rows 41 to 63).
        const double sx = double(rect.width()) / BlockDrawingSize.width();
        const double sy = double(rect.height()) / BlockDrawingSize.height();
        const auto at = [&](double x, double y) {
            return QPoint(rect.left() + int((x + 0.5) * sx), rect.top() + int((y + 0.5) * sy));
        };
        for (const double x : {80.0, 120.0, 400.0, 430.0}) {
            const QPoint p = at(x, 41);
            const auto a = inkRun(paths, p.x(), p.y()), b = inkRun(pixels, p.x(), p.y());
            QVERIFY2(near(a.first, b.first) && near(a.second, b.second),
                     qPrintable(QStringLiteral("edge at %1: %2-%3 against %4-%5")
                                    .arg(x)
                                    .arg(a.first)
                                    .arg(a.second)
                                    .arg(b.first)
                                    .arg(b.second)));
        }
        const auto rowRun = [](const QImage &page, QPoint p) {
            int left = p.x(), right = p.x();
            while (left > 0 && qGray(page.pixel(left - 1, p.y())) < 128)
                --left;
            while (right + 1 < page.width() && qGray(page.pixel(right + 1, p.y())) < 128)
                ++right;
            return std::pair(left, right);
        };
        for (int i = 0; i < 5; ++i) {
            const QPoint p = at(173 + 40 * i, 55);
            const auto a = rowRun(paths, p), b = rowRun(pixels, p);
            QVERIFY2(qGray(pixels.pixel(p)) < 128 && near(a.first, b.first) &&
                         near(a.second, b.second),
                     qPrintable(QStringLiteral("tick %1: %2-%3 against %4-%5")
                                    .arg(i)
                                    .arg(a.first)
                                    .arg(a.second)
                                    .arg(b.first)
                                    .arg(b.second)));
        }
    }

    // The frames on the pixels the page arithmetic gives, rendered at the
    // resolution the page was printed for by poppler and by Ghostscript
    // without anti-aliasing; and the file "Сохранить в PDF..." writes.
    void framesUnderBothRasterisers_data() {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<bool>("exported");
        for (const int dpi : {300, 600, 1200})
            QTest::addRow("printed at %d dpi", dpi) << dpi << false;
        QTest::newRow("Save to PDF") << 600 << true;
    }
    void framesUnderBothRasterisers() {
        QFETCH(int, dpi);
        QFETCH(bool, exported);
        QVERIFY2(PdfTools::available(), "poppler-utils are not installed");
        QVERIFY2(ghostscriptAvailable(), "Ghostscript is not installed (package ghostscript)");
        TestFields fields;
        fillRealistic(fields);
        const QString file =
            m_dir.filePath(QStringLiteral("frames-%1-%2.pdf").arg(dpi).arg(exported));
        if (exported) {
            QWidget window;
            const CaptionHost host(QStringLiteral("/lab/A1.km5"));
            PrintCommand(&window, &fields, &host).writePdf(file);
        } else {
            printToFile(fields, file, dpi, drawPaths);
        }
        QPrinter settings(QPrinter::HighResolution);
        settings.setResolution(dpi);
        settings.setPageSize(QPageSize(QPageSize::A4));
        const QRect printable = settings.pageLayout().paintRectPixels(dpi);
        QImage page(printable.size(), QImage::Format_RGB32);
        QPainter painter(&page);
        const PageValues v = PageComposer(&fields, {}).composePage(painter);
        const QString faults = framesOffTheirPixels(file, dpi, printable.topLeft(), v);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

private:
    // A page as Qt's engine writes it in PDF/A-1b, before it is finished.
    static QByteArray qtPdf() {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter pdf(&buffer);
            pdf.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
            QPainter p(&pdf);
            p.drawText(100, 100, QStringLiteral("ООО «Центр метрологии»"));
        }
        return buffer.data();
    }

    QTemporaryDir m_dir;
};

int main(int argc, char **argv) {
    // No spooler of the machine's own: pages go to PDF files only.
    qputenv("CUPS_SERVER", "/nonexistent/km5-test-cups.sock");
    QApplication app(argc, argv);
    TestArchivalPdf test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_archivalpdf.moc"
