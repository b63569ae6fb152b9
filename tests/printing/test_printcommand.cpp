#include "platform/AppServices.h"
#include "platform/BatchProgress.h"
#include "platform/PlatformError.h"
#include "printing/ArchivalPdf.h"
#include "printing/PageComposer.h"
#include "printing/PrintCommand.h"
#include "printing/Printer.h"
#include "printing/PrinterSetupDialog.h"
#include "printing/SystemPrinter.h"
#include "tests/printing/CaptionHost.h"
#include "tests/printing/PdfTools.h"
#include "tests/printing/PrintDialogAnswer.h"
#include "tests/printing/TestFields.h"
#include "tests/support/BoxSpy.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/PlatformErrors.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProgressDialog>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace km5;
using namespace km5::test;

namespace {

// Compared letter for letter with the box text, so a change of wording in the command has to be
// made here too.
const QString BusyText = QStringLiteral("Формируется предыдущее задание печати. Дождитесь "
                                        "отправки задания Диспетчеру печати (Print Manager).");

// The name is the caption's file-name part: "A123.km5" for "/home/lab/PASP/A123.km5".
QString sentText(const QString &name) {
    return QStringLiteral("Задание на печать документа ") + name +
           QStringLiteral(" отправлено Диспетчеру печати (Print Manager).");
}

// What reached the spooler: one record per job, its page drawn in memory.
struct Job {
    QString title;
    QString file;
    int copyCount = 0;
    // ended and aborted both start false and are set only by endDoc() and abortDoc(), so a job
    // left open shows up with neither.
    bool ended = false;
    bool aborted = false;
    // Filled by endDoc() only; an aborted job keeps a null image here.
    QImage page;
};

class RecordingPrinter : public Printer {
public:
    RecordingPrinter() : m_settings(QPrinter::HighResolution) {
        m_settings.setOutputFormat(QPrinter::PdfFormat);
    }
    QPrinter &settings() override { return m_settings; }
    bool printing() const override { return m_painter.isActive(); }
    void setTitle(const QString &title) override { m_title = title; }
    QPainter &beginDoc() override {
        jobs.append(
            Job{m_title, m_settings.outputFileName(), m_settings.copyCount(), false, false, {}});
        m_page = QImage(1169, 1653, QImage::Format_RGB32); // A4 at about 141 dpi
        m_page.fill(Qt::white);
        m_painter.begin(&m_page);
        return m_painter;
    }
    void endDoc() override {
        m_painter.end();
        jobs.last().ended = true;
        jobs.last().page = m_page;
    }
    void abortDoc() override {
        m_painter.end();
        jobs.last().aborted = true;
    }
    bool lastJobArchival() const override { return archival; }

    QList<Job> jobs;
    bool archival = true; // what every job's PDF came out as

private:
    QPrinter m_settings;
    QString m_title;
    QImage m_page;
    // Declared after m_page so that it is destroyed first: a painter must not outlive the image it
    // draws on.
    QPainter m_painter;
};

using DialogSeen = PrintDialogSeen;

// Answers the next print dialog: copies > 0 accepts with that many copies,
// 0 cancels; then() arms whatever comes after it.
void answerPrintDialog(int copies, DialogSeen *seen, std::function<void()> then = {}) {
    km5::test::answerPrintDialog(
        PrintDialogAnswer{copies, std::nullopt, QString(), std::move(then)}, seen);
}

using km5::test::BoxSpy;

// Counts pixels of exactly pure blue, the colour picture() is filled with, so the result is the
// area the drawing takes on the page. The mask drops the top byte, which is no part of the colour
// in Format_RGB32. A null image, as an aborted job has, gives 0. The rows are read as 32-bit
// pixels, so the image must have a 32-bit format.
int bluePixels(const QImage &page) {
    int n = 0;
    for (int y = 0; y < page.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x)
            n += (line[x] & 0xffffff) == 0x0000ff ? 1 : 0;
    }
    return n;
}

// A file that is missing or cannot be opened gives the same empty result as an empty one; tests
// that care about the difference check for existence separately.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The texts of the passport that show on paper, without blanks.
QStringList shownTexts(const PassportFields &fields) {
    // Follows the same panel and element tables the page is built from. Images carry no text and
    // blank fields leave nothing to find on paper, so both are left out, and the rest is compacted
    // to be independent of spacing.
    QStringList texts;
    for (const PanelSpec &p : printedPanels())
        for (const ElementSpec *e : panelChildren(p.id))
            if (e->kind != ElementKind::Image && !fields.elementText(*e).trimmed().isEmpty())
                texts << PdfTools::compact(fields.elementText(*e));
    return texts;
}

// One flat colour that bluePixels() can count, so a test can tell that the drawing reached the
// page and about how large it came out.
QImage picture() {
    QImage p(535, 279, QImage::Format_RGB32);
    p.fill(Qt::blue);
    return p;
}

} // namespace

class TestPrintCommand : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Set once, before the first command is created, to a path inside the temporary folder.
        AppServices::setExeName(m_dir.filePath(QStringLiteral("km5")));
    }

    void init() {
        m_printer = new RecordingPrinter;
        m_printer->settings().setOutputFileName(m_dir.filePath(QStringLiteral("passport.pdf")));
        m_host.caption = QStringLiteral("/home/lab/PASP/A123.km5");
        m_command = std::make_unique<PrintCommand>(&m_window, &m_fields, &m_host,
                                                   std::unique_ptr<Printer>(m_printer), picture());
    }
    void cleanup() {
        QVERIFY(!m_printer->printing());
        m_command.reset();
    }

    void jobTitle_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("copy");
        QTest::addColumn<QString>("title");
        // Only the part after the last slash is used, followed by two spaces and the copy number
        // padded to three digits, so copy 2 becomes "Копия:002". Three digits are a minimum: 1234
        // is written in full.
        QTest::newRow("path") << "/home/lab/PASP/A123.km5" << 2 << "A123.km5  Копия:002";
        QTest::newRow("no file yet") << "ПАСПОТР КМ-5" << 1 << "ПАСПОТР КМ-5  Копия:001";
        QTest::newRow("four digits") << "A.km5" << 1234 << "A.km5  Копия:1234";
        // The file name has 30 characters, so of the two spaces before the copy stamp just one
        // fits into 31. The stamp is lost entirely, and the expected title ends in that single
        // blank.
        QTest::newRow("cut to 31")
            << "/p/Паспорт_образца_КМ-5_№1234.km5" << 3 << "Паспорт_образца_КМ-5_№1234.km5 ";
    }
    void jobTitle() {
        QFETCH(QString, caption);
        QFETCH(int, copy);
        QTEST(PrintCommand::jobTitle(caption, copy), "title");
    }

    void copyFileName_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("copy");
        QTest::addColumn<int>("copies");
        QTest::addColumn<QString>("name");
        // The number appears only when there is more than one copy, so an ordinary print goes to
        // the very file the user chose.
        QTest::newRow("one copy keeps the name") << "/t/p.pdf" << 1 << 1 << "/t/p.pdf";
        QTest::newRow("numbered before the extension") << "/t/p.pdf" << 2 << 3 << "/t/p-002.pdf";
        QTest::newRow("no extension") << "/t/p" << 1 << 2 << "/t/p-001";
        // A dot counts as the start of an extension only inside the file name and not as its first
        // character. Otherwise "/t.d/p" would be split in the folder part, and "/t/.p" would turn
        // into "/t/-001.p".
        QTest::newRow("dot in the folder only") << "/t.d/p" << 2 << 2 << "/t.d/p-002";
        QTest::newRow("hidden file") << "/t/.p" << 1 << 2 << "/t/.p-001";
    }
    void copyFileName() {
        QFETCH(QString, file);
        QFETCH(int, copy);
        QFETCH(int, copies);
        QTEST(PrintCommand::copyFileName(file, copy, copies), "name");
    }

    // One one-page job per copy, each holding one copy, named by the caption's
    // file-name part and the copy stamp; then one final message.
    void copies_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("copies");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("three copies")
            << "/home/lab/PASP/A123.km5" << 3
            << QStringList{"A123.km5  Копия:001", "A123.km5  Копия:002", "A123.km5  Копия:003"}
            << QStringList{"passport-001.pdf", "passport-002.pdf", "passport-003.pdf"};
        QTest::newRow("title over 31 characters")
            << "/p/Паспорт_образца_КМ-5_№1234.km5" << 1
            << QStringList{"Паспорт_образца_КМ-5_№1234.km5 "} << QStringList{"passport.pdf"};
    }
    void copies() {
        QFETCH(QString, caption);
        QFETCH(int, copies);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, files);
        m_host.caption = caption;
        DialogSeen dialog;
        QList<SeenBox> boxes(1);
        answerPrintDialog(copies, &dialog, [&] { answerMessageBoxes({QMessageBox::Ok}, &boxes); });
        m_command->PrintClick();

        QVERIFY(dialog.shown);
        QCOMPARE(dialog.copiesOffered, 1);
        QVERIFY(!dialog.pageRangeOffered);
        QCOMPARE(m_printer->jobs.size(), copies);
        for (int i = 0; i < copies; ++i) {
            const Job &job = m_printer->jobs[i];
            QCOMPARE(job.title, titles[i]);
            QCOMPARE(job.file, m_dir.filePath(files[i]));
            QCOMPARE(job.copyCount, 1);
            QVERIFY(job.ended && !job.aborted);
            QVERIFY(bluePixels(job.page) > 300000); // the drawing, 813 x 427 on this page
        }
        QVERIFY(boxes[0].shown);
        QCOMPARE(boxes[0].text, sentText(caption.section(QLatin1Char('/'), -1)));
        QCOMPARE(boxes[0].icon, QMessageBox::Information);
        QCOMPARE(m_printer->settings().outputFileName(), m_dir.filePath("passport.pdf"));

        // The next dialog offers the number confirmed last.
        DialogSeen again;
        answerPrintDialog(0, &again);
        m_command->PrintClick();
        QCOMPARE(again.copiesOffered, copies);
    }

    // Printed to a file, the dialog proposes the passport's own name with
    // ".pdf" beside it, as "Сохранить в PDF..." does, not Qt's print.pdf; a
    // file the user chose stays offered.
    void printToFileProposesThePassportsName_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("offered");
        QTest::newRow("passport file") << QString() << "/home/lab/PASP/A123.km5"
                                       << "/home/lab/PASP/A123.pdf";
        QTest::newRow("no file yet")
            << QString() << "ПАСПОТР КМ-5" << m_dir.filePath(QStringLiteral("noname.pdf"));
        QTest::newRow("a file chosen before")
            << m_dir.filePath(QStringLiteral("passport.pdf")) << "/home/lab/PASP/A123.km5"
            << m_dir.filePath(QStringLiteral("passport.pdf"));
    }
    void printToFileProposesThePassportsName() {
        QFETCH(QString, chosen);
        QFETCH(QString, caption);
        QFETCH(QString, offered);
        QPrinter &settings = m_printer->settings();
        settings.setOutputFileName(chosen);
        settings.setOutputFormat(QPrinter::PdfFormat);
        m_host.caption = caption;
        DialogSeen dialog;
        answerPrintDialog(0, &dialog);
        m_command->PrintClick();
        QVERIFY(dialog.shown);
        QCOMPARE(dialog.fileOffered, offered);
        if (!chosen.isEmpty())
            return;
        // Accepted as proposed, the next passport gets its own name.
        QTemporaryDir out;
        m_host.caption = out.filePath(QStringLiteral("Б7.km5"));
        DialogSeen accepted;
        answerPrintDialog(1, &accepted, [&] { answerMessageBoxes({QMessageBox::Ok}); });
        m_command->PrintClick();
        QCOMPARE(accepted.fileOffered, out.filePath(QStringLiteral("Б7.pdf")));
        QCOMPARE(m_printer->jobs.size(), 1);
        QCOMPARE(m_printer->jobs[0].file, out.filePath(QStringLiteral("Б7.pdf")));
        m_host.caption = out.filePath(QStringLiteral("В8.km5"));
        DialogSeen next;
        answerPrintDialog(0, &next);
        m_command->PrintClick();
        QCOMPARE(next.fileOffered, out.filePath(QStringLiteral("В8.pdf")));
    }

    void cancelPrintsNothingAndSaysNothing() {
        // Notes any message box that appears; the empty list at the end proves that cancelling is
        // silent.
        BoxSpy spy;
        DialogSeen dialog;
        answerPrintDialog(0, &dialog);
        m_command->PrintClick();
        QVERIFY(dialog.shown);
        QVERIFY(m_printer->jobs.isEmpty());
        QVERIFY(spy.texts.isEmpty());
    }

    // Print chosen while a copy is being composed: the busy message once, and
    // the running job goes on to the end.
    void busyWhileComposing() {
        bool posted = false;
        m_fields.onRead = [&](const ElementSpec &) {
            if (!posted) {
                posted = true;
                // The click is queued, not called from within the field read, so it arrives the
                // way a user's click would: when the running command lets events through between
                // parts of the page. The flag keeps it to one click although the hook runs for
                // each field read.
                QTimer::singleShot(0, [this] { m_command->PrintClick(); });
            }
        };
        DialogSeen dialog;
        QList<SeenBox> boxes(2);
        answerPrintDialog(1, &dialog, [&] {
            // Two answers in order of appearance: first the busy message from the click in the
            // middle, then the final message of the job that was already running.
            answerMessageBoxes({QMessageBox::Ok, QMessageBox::Ok}, &boxes);
        });
        m_command->PrintClick();
        m_fields.onRead = {};

        QCOMPARE(boxes[0].text, BusyText);
        QCOMPARE(boxes[0].icon, QMessageBox::Information);
        QCOMPARE(boxes[1].text, sentText(QStringLiteral("A123.km5")));
        // The refused click must not have reached the printer, so there is one job and not two.
        QCOMPARE(m_printer->jobs.size(), 1);
        QVERIFY(m_printer->jobs[0].ended && !m_printer->jobs[0].aborted);
    }

    // A file saved under another name while copy 1 is composed: the later
    // copies and the final message use the caption as it is when they start.
    void captionReadAfresh() {
        bool changed = false;
        m_fields.onRead = [&](const ElementSpec &) {
            if (!changed) {
                changed = true;
                QTimer::singleShot(0,
                                   [this] { m_host.caption = QStringLiteral("/home/lab/B9.km5"); });
            }
        };
        DialogSeen dialog;
        QList<SeenBox> boxes(1);
        answerPrintDialog(2, &dialog, [&] { answerMessageBoxes({QMessageBox::Ok}, &boxes); });
        m_command->PrintClick();
        m_fields.onRead = {};

        QCOMPARE(m_printer->jobs.size(), 2);
        QCOMPARE(m_printer->jobs[0].title, QStringLiteral("A123.km5  Копия:001"));
        QCOMPARE(m_printer->jobs[1].title, QStringLiteral("B9.km5  Копия:002"));
        QCOMPARE(boxes[0].text, sentText(QStringLiteral("B9.km5")));
    }

    // An error in copy 2 of 3 ends the command there, the job is aborted, no
    // job stays open and the next Print works.
    void errorMidCopy() {
        m_fields.onRead = [&](const ElementSpec &e) {
            // beginDoc() adds the job before the page is composed, so a size of 2 means copy 2 is
            // being drawn. Copy 1 reads the same element at size 1 and passes.
            if (m_printer->jobs.size() == 2 && e.qname() == QLatin1String("Label14"))
                throw PlatformError::rangeCheck();
        };
        {
            // The spy lives in its own block so that it is gone before the second half of the test
            // arms an answer for a message box.
            BoxSpy spy;
            DialogSeen dialog;
            answerPrintDialog(3, &dialog);
            QCOMPARE(errorOf([&] { m_command->PrintClick(); }), "Range check error");
            QVERIFY(spy.texts.isEmpty()); // no final message
        }
        m_fields.onRead = {};
        QVERIFY(!m_printer->printing());
        // Three copies were asked for; two jobs show that copy 3 was not started after the error.
        QCOMPARE(m_printer->jobs.size(), 2);
        QVERIFY(m_printer->jobs[0].ended);
        QVERIFY(m_printer->jobs[1].aborted && !m_printer->jobs[1].ended);

        DialogSeen dialog;
        QList<SeenBox> boxes(1);
        answerPrintDialog(1, &dialog, [&] { answerMessageBoxes({QMessageBox::Ok}, &boxes); });
        m_command->PrintClick();
        // The recorder still holds the two jobs of the failed run, so the new one is number 3.
        QCOMPARE(m_printer->jobs.size(), 3);
        QVERIFY(m_printer->jobs[2].ended);
        QCOMPARE(boxes[0].text, sentText(QStringLiteral("A123.km5")));
    }

    // The preview shows the one page a copy prints, on the page set up.
    void preview_data() {
        QTest::addColumn<QPageLayout::Orientation>("orientation");
        QTest::newRow("portrait") << QPageLayout::Portrait;
        QTest::newRow("landscape") << QPageLayout::Landscape;
    }
    void preview() {
        QFETCH(QPageLayout::Orientation, orientation);
        QPrinter &settings = m_printer->settings();
        settings.setPageOrientation(orientation);
        bool shown = false;
        int pages = -1;
        QPageLayout::Orientation seenOrientation{};
        QSize paintRect;
        int visiblePrintActions = -1;
        int visibleOrientations = -1;
        whenModal([&](QWidget *w) {
            auto *dialog = qobject_cast<QPrintPreviewDialog *>(w);
            auto *view = dialog ? dialog->findChild<QPrintPreviewWidget *>() : nullptr;
            if (!view) {
                w->close();
                return;
            }
            shown = true;
            pages = view->pageCount();
            seenOrientation = view->orientation();
            const QPrinter *printer = dialog->printer();
            paintRect = printer->pageLayout().paintRectPixels(printer->resolution()).size();
            // Printing and the page are the program's own commands; the
            // orientation is set in the printer set-up.
            visiblePrintActions = 0;
            visibleOrientations = 0;
            const auto visible = [dialog](const char *text) {
                int n = 0;
                for (QAction *a : dialog->findChildren<QAction *>())
                    n += a->text() == QCoreApplication::translate("QPrintPreviewDialog", text) &&
                         a->isVisible();
                return n;
            };
            visiblePrintActions = visible("Print") + visible("Page setup");
            visibleOrientations = visible("Portrait") + visible("Landscape");
            dialog->reject();
        });
        m_fields.reads = 0;
        m_command->PreviewClick();
        QVERIFY(shown);
        QCOMPARE(pages, 1);
        QCOMPARE(seenOrientation, orientation);
        QCOMPARE(paintRect, settings.pageLayout().paintRectPixels(settings.resolution()).size());
        QCOMPARE(visiblePrintActions, 2);
        QCOMPARE(visibleOrientations, 0);
        QVERIFY(m_fields.reads > 40); // the page was composed from the fields
        QVERIFY(m_printer->jobs.isEmpty());
    }

    // At every zoom the preview shows the page as a PDF viewer shows the
    // same page at the same size: the drawing's thin lines and small figures
    // whole, about as many pixels of its panel inked (darker than 3/4 of
    // white) as in the PDF; drawn by samples it kept under half of them.
    void previewAsThePdfShows_data() {
        QTest::addColumn<double>("zoom");
        QTest::newRow("opening zoom") << 0.0;
        QTest::newRow("20 %") << 0.2;
    }
    void previewAsThePdfShows() {
        QFETCH(double, zoom);
        const CaptionHost host(QStringLiteral("/p/A1.km5"));
        PrintCommand command(&m_window, &m_fields, &host);
        const QString pdf = m_dir.filePath(QStringLiteral("shown.pdf"));
        command.writePdf(pdf);
        QImage shown;
        bool zoomed = false;
        std::function<void()> step;
        whenModal([&](QWidget *w) {
            auto *view = w->findChild<QPrintPreviewWidget *>();
            auto *graphics = view ? view->findChild<QGraphicsView *>() : nullptr;
            if (!graphics) {
                w->close();
                return;
            }
            // The first view at a zoom asks for the page at that zoom, and
            // the page is looked at once it is there. Run from a timer, not
            // from within the delivery of posted events, so the request is
            // delivered here; and never while a page is being composed.
            step = [&, w, view, graphics] {
                if (command.busy()) {
                    QTimer::singleShot(1, w, step);
                    return;
                }
                if (!zoomed) {
                    zoomed = true;
                    if (zoom > 0)
                        view->setZoomFactor(zoom);
                    graphics->viewport()->grab();
                    QCoreApplication::sendPostedEvents();
                    QTimer::singleShot(1, w, step);
                    return;
                }
                shown = graphics->viewport()->grab().toImage().convertToFormat(
                    QImage::Format_Grayscale8);
                w->close();
            };
            QTimer::singleShot(1, w, step);
        });
        command.PreviewClick();
        // The paper is the white on the view's grey.
        QRect paper;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) == qRgb(255, 255, 255))
                    paper |= QRect(x, y, 1, 1);
        QVERIFY(paper.width() > 100);
        const QImage page = shown.copy(paper);
        const QImage printed = PdfTools::grayPage(pdf, paper.size());
        QCOMPARE(printed.size(), page.size());

        // The drawing's panel, inside its frame.
        const QPrinter &settings = command.printer().settings();
        const int dpi = settings.resolution();
        const QRect paint = settings.pageLayout().paintRectPixels(dpi);
        const double scale =
            double(paper.width()) / settings.pageLayout().fullRectPixels(dpi).width();
        PageValues v;
        {
            QImage sized(paint.size(), QImage::Format_RGB32);
            QPainter painter(&sized);
            v = PageComposer(&m_fields, QImage()).composePage(painter);
        }
        const QRectF panel = QRectF(v.Rect[2].translated(paint.topLeft()));
        const QRect drawing = QRectF(panel.x() * scale, panel.y() * scale, panel.width() * scale,
                                     panel.height() * scale)
                                  .toAlignedRect()
                                  .adjusted(3, 3, -3, -3);
        const auto ink = [&](const QImage &image) {
            int n = 0;
            for (int y = drawing.top(); y <= drawing.bottom(); ++y)
                for (int x = drawing.left(); x <= drawing.right(); ++x)
                    n += qGray(image.pixel(x, y)) < 192;
            return n;
        };
        const int inkShown = ink(page), inkPrinted = ink(printed);
        QVERIFY2(inkPrinted > 50, qPrintable(QString::number(inkPrinted)));
        QVERIFY2(inkShown > inkPrinted * 0.8 && inkShown < inkPrinted * 1.25,
                 qPrintable(QStringLiteral("%1 ink pixels shown, %2 in the PDF")
                                .arg(inkShown)
                                .arg(inkPrinted)));
    }

    // The preview's "Печать" closes it and runs Print: its dialog, one job
    // per copy. "Параметры страницы" opens the printer set-up, and the
    // preview then shows the page on the paper chosen.
    void previewPrintsThroughTheProgramsCommands() {
        const auto previewAction = [](QWidget *w, const char *text) -> QAction * {
            for (QAction *a : w->findChildren<QAction *>())
                if (a->text() == QCoreApplication::translate("QPrintPreviewDialog", text))
                    return a;
            return nullptr;
        };
        DialogSeen printDialog;
        bool previewSeen = false;
        whenModal([&](QWidget *w) {
            QAction *print = previewAction(w, "Print");
            if (!qobject_cast<QPrintPreviewDialog *>(w) || !print) {
                w->close();
                return;
            }
            previewSeen = true;
            answerPrintDialog(2, &printDialog, [] { answerMessageBoxes({QMessageBox::Ok}); });
            print->trigger();
        });
        m_command->PreviewClick();
        QVERIFY(previewSeen);
        QVERIFY(printDialog.shown);
        QCOMPARE(m_printer->jobs.size(), 2);
        QVERIFY(!QApplication::activeModalWidget());

        // The set-up closes the preview, which opens again once it is done.
        QString setupTitle;
        int previews = 0;
        std::function<void(QWidget *)> answer = [&](QWidget *w) {
            auto *preview = qobject_cast<QPrintPreviewDialog *>(w);
            QAction *setup = preview ? previewAction(w, "Page setup") : nullptr;
            if (!setup) {
                w->close();
                return;
            }
            if (++previews == 2) {
                preview->reject();
                return;
            }
            whenModal([&](QWidget *s) {
                setupTitle = s->windowTitle();
                s->close();
                whenModal(answer);
            });
            setup->trigger();
        };
        whenModal(answer);
        m_command->PreviewClick();
        QCOMPARE(setupTitle, QStringLiteral("Настройка принтера")); // the program's, not Qt's
        QCOMPARE(previews, 2);
        QCOMPARE(m_printer->jobs.size(), 2);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Print chosen while the preview's page is composed is refused; an error
    // in the page closes the preview and reaches the error handler.
    void previewBusyAndError() {
        bool posted = false;
        // One page run serves both checks: the first field read queues the Print click, and
        // reading Label14 later in the same page throws. The busy message has to come up between
        // the two.
        m_fields.onRead = [&](const ElementSpec &e) {
            if (!posted) {
                posted = true;
                QTimer::singleShot(0, [this] { m_command->PrintClick(); });
            }
            if (e.qname() == QLatin1String("Label14"))
                throw PlatformError::rangeCheck();
        };
        QList<SeenBox> boxes(1);
        // Armed before the preview opens, because no print dialog comes first here to arm it from.
        answerMessageBoxes({QMessageBox::Ok}, &boxes);
        QCOMPARE(errorOf([&] { m_command->PreviewClick(); }), "Range check error");
        m_fields.onRead = {};
        QCOMPARE(boxes[0].text, BusyText);
        QVERIFY(m_printer->jobs.isEmpty());
        QVERIFY(!m_command->busy());
        // An error that left the preview open would block the application behind a modal window
        // nobody has answered.
        QVERIFY(!QApplication::activeModalWidget());
    }

    // One page as vector text, in the file the user names, the passport's
    // name with ".pdf" proposed.
    void savePdf_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("passport file") << "/home/lab/PASP/A123.km5"
                                       << "A123.pdf"
                                       << "A123.pdf"
                                       << "A123.pdf";
        QTest::newRow("no file yet, no extension typed") << "ПАСПОТР КМ-5"
                                                         << "noname.pdf"
                                                         << "Паспорт"
                                                         << "Паспорт.pdf";
    }
    void savePdf() {
        QFETCH(QString, caption);
        QFETCH(QString, typed);
        m_host.caption = caption;
        QTemporaryDir out;
        FileDialogSeen dialog;
        answerFileDialog(out.filePath(typed), &dialog);
        QFETCH(QString, written);
        {
            // Where it wrote, as Write says it.
            BoxSpy spy;
            m_command->SavePdfClick();
            QCOMPARE(spy.texts,
                     QStringList{QStringLiteral("Создан файл ") + out.filePath(written)});
        }
        QVERIFY(dialog.shown);
        QCOMPARE(dialog.title, QStringLiteral("Сохранить в PDF"));
        QCOMPARE(dialog.filter, QStringLiteral("*.pdf"));
        QTEST(dialog.name, "proposed");
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{written});
        const QString file = out.filePath(written);
        QVERIFY2(PdfTools::available(), "poppler-utils are not installed");
        QCOMPARE(PdfTools::pageCount(file), 1);
        const QString text = PdfTools::text(file);
        for (const QString &t : shownTexts(m_fields))
            QVERIFY2(text.contains(t), qPrintable(t));
        QCOMPARE(PdfTools::imageCount(file), 1);
        QVERIFY(m_printer->jobs.isEmpty());

        // The very page a copy printed to a PDF file holds.
        SystemPrinter printed;
        printed.settings().setOutputFormat(QPrinter::PdfFormat);
        printed.settings().setResolution(SystemPrinter::pageResolution(printed.settings()));
        printed.settings().setPageLayout(m_printer->settings().pageLayout());
        const QString copy = out.filePath(QStringLiteral("printed.pdf"));
        printed.settings().setOutputFileName(copy);
        PageComposer(&m_fields, picture()).composePage(printed.beginDoc());
        printed.endDoc();
        const auto render = [](const QString &pdf) {
            return PdfTools::output(QStringLiteral("pdftoppm"),
                                    {QStringLiteral("-r"), QStringLiteral("40"), pdf});
        };
        const QByteArray exported = render(file);
        QVERIFY(exported.size() > 100000);
        QCOMPARE(exported, render(copy));
    }

    // Where the PDF/A finishing declines (bytes not of the shape expected),
    // the page still goes out as Qt's plain PDF, and every route says that
    // file is not PDF/A: the box after Save to PDF and after Print, and the
    // summary of the selection's commands, naming the passports.
    void notArchivalIsSaid() {
        const QString NotPdfA =
            QStringLiteral("Файл не в формате PDF/A: сохранён обычный PDF, не архивный.");
        const QString JobNotPdfA =
            QStringLiteral("Задание передано не в формате PDF/A: обычным PDF, не архивным.");
        int asked = 0;
        m_command->setPdfFinisher([&](const QByteArray &, const PdfDocumentInfo &) {
            ++asked;
            return std::optional<QByteArray>();
        });
        QTemporaryDir out;
        const QString single = out.filePath(QStringLiteral("A123.pdf"));
        FileDialogSeen dialog;
        answerFileDialog(single, &dialog);
        {
            BoxSpy spy;
            m_command->SavePdfClick();
            QCOMPARE(spy.texts, QStringList{QStringLiteral("Создан файл ") + single +
                                            QStringLiteral("\n") + NotPdfA});
        }
        QCOMPARE(asked, 1);
        QVERIFY2(PdfTools::available(), "poppler-utils are not installed");
        QCOMPARE(PdfTools::pageCount(single), 1); // Qt's own file, whole

        const QStringList paths = writePassports(out, {"a", "b"});
        QList<SeenBox> summary(1);
        whenModal([&](QWidget *w) {
            auto *folder = qobject_cast<QFileDialog *>(w);
            if (!folder) {
                w->close();
                return;
            }
            answerMessageBoxes({QMessageBox::Ok}, &summary, 20000);
            folder->setDirectory(out.path());
            static_cast<QDialog *>(folder)->accept();
        });
        m_command->SavePdfFilesClick(paths, &m_window);
        QCOMPARE(summary[0].text,
                 QStringLiteral("Сохранено файлов PDF в папке ") + out.path() +
                     QStringLiteral(": 2.\nСохранены не в формате PDF/A (обычным PDF, не "
                                    "архивным):\na.pdf\nb.pdf"));
        QCOMPARE(PdfTools::pageCount(out.filePath(QStringLiteral("b.pdf"))), 1);

        // The printer's jobs: it finishes their files itself.
        m_printer->archival = false;
        DialogSeen seen;
        QList<SeenBox> sent(1);
        answerPrintDialog(2, &seen, [&] { answerMessageBoxes({QMessageBox::Ok}, &sent); });
        m_command->PrintClick();
        QCOMPARE(sent[0].text,
                 sentText(QStringLiteral("A123.km5")) + QStringLiteral("\n") + JobNotPdfA);
        QCOMPARE(m_printer->jobs.size(), 2);
        QList<SeenBox> printed(1);
        answerPrintDialog(1, &seen, [&] { answerMessageBoxes({QMessageBox::Ok}, &printed); });
        m_command->PrintFilesClick(paths, &m_window);
        QCOMPARE(printed[0].text,
                 QStringLiteral("Задания на печать отправлены Диспетчеру печати (Print Manager). "
                                "Паспортов: 2.\nОтправлены не в формате PDF/A (обычным PDF, не "
                                "архивным):\na.km5\nb.km5"));
        QCOMPARE(m_printer->jobs.size(), 4);
        QVERIFY(m_printer->jobs.last().ended);

        // Finished as it should be, nothing is said.
        m_printer->archival = true;
        BoxSpy spy;
        answerPrintDialog(1, &seen);
        m_command->PrintClick();
        QCOMPARE(spy.texts, QStringList{sentText(QStringLiteral("A123.km5"))});
    }

    // An existing file is replaced only when the user says so.
    void savePdfOverExistingFile_data() {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("kept") << QMessageBox::No;
        QTest::newRow("replaced") << QMessageBox::Yes;
    }
    void savePdfOverExistingFile() {
        QFETCH(QMessageBox::StandardButton, answer);
        const QString file = m_dir.filePath(QStringLiteral("old.pdf"));
        {
            // The block closes the file before the command runs, so "old" is on disk by then and
            // no handle is left open.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        FileDialogSeen dialog;
        const bool replaced = answer == QMessageBox::Yes;
        QList<SeenBox> boxes(replaced ? 2 : 1);
        // Saying No ends the command after the question, while Yes brings the "file created"
        // message as a second box. The answers and the list of seen boxes need the same length.
        const QList<QMessageBox::StandardButton> answers =
            replaced ? QList{answer, QMessageBox::Ok} : QList{answer};
        answerFileDialog(file, &dialog, [&] { answerMessageBoxes(answers, &boxes); });
        m_command->SavePdfClick();
        QVERIFY(boxes[0].shown);
        QCOMPARE(boxes[0].text,
                 QStringLiteral("Файл ") + file + QStringLiteral(" уже существует. Заменить его?"));
        if (replaced)
            QCOMPARE(boxes[1].text, QStringLiteral("Создан файл ") + file);
        const QByteArray bytes = readAll(file);
        QCOMPARE(bytes.startsWith("%PDF-"), answer == QMessageBox::Yes);
        QCOMPARE(bytes == "old", answer == QMessageBox::No);
        // The temporary folder serves the whole run, so the file is removed to leave nothing for
        // other tests.
        QFile::remove(file);
    }

    // A file that cannot be written, or a page that fails half-way: the
    // error, and no file of half a page left anywhere.
    void savePdfFailures_data() {
        QTest::addColumn<bool>("folderMissing");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such folder") << true << "Unable to write to %1";
        QTest::newRow("error in the page") << false << "Range check error";
    }
    void savePdfFailures() {
        // Both rows keep an old A.pdf in the folder. In one the target lies in a folder that does
        // not exist; in the other the target is the old file itself and the page fails on the way.
        QFETCH(bool, folderMissing);
        QFETCH(QString, message);
        QTemporaryDir out;
        const QString old = out.filePath(QStringLiteral("A.pdf"));
        {
            QFile f(old);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        const QString file = folderMissing ? out.filePath(QStringLiteral("missing/A.pdf")) : old;
        if (!folderMissing)
            m_fields.onRead = [](const ElementSpec &e) {
                if (e.qname() == QLatin1String("Label14"))
                    throw PlatformError::rangeCheck();
            };
        // Only the message of the first row has a place for the path, which is not known until the
        // temporary folder exists.
        if (message.contains(QLatin1String("%1")))
            message = message.arg(file);
        // writePdf() is called directly, so no file dialog or question about replacing stands
        // between the test and the error.
        QCOMPARE(errorOf([&] { m_command->writePdf(file); }), message);
        m_fields.onRead = {};
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"A.pdf"});
        // The old contents must survive a page that fails half-way, so the target may be replaced
        // only once the page is finished.
        QCOMPARE(readAll(old), QByteArray("old"));
        // The busy mark has to be cleared on the way out of an error too, or each later Print
        // would be refused.
        QVERIFY(!m_command->busy());
    }

    // The printer, its paper and orientation, kept for later prints.
    void printerSetup_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void printerSetup() {
        QFETCH(bool, confirm);
        bool shown = false;
        whenModal([&](QWidget *w) {
            auto *dialog = qobject_cast<PrinterSetupDialog *>(w);
            if (!dialog) {
                w->close();
                return;
            }
            shown = true;
            auto *papers = dialog->findChild<QComboBox *>(QStringLiteral("papers"));
            // Found by the name Qt gives the paper size rather than by position, so the order of
            // the list does not matter.
            papers->setCurrentIndex(papers->findText(QPageSize(QPageSize::A5).name()));
            dialog->findChild<QRadioButton *>(QStringLiteral("landscape"))->click();
            // The paper and orientation are changed in both rows; on cancel none of it may have
            // reached the printer, which still has A4 portrait below.
            confirm ? dialog->accept() : dialog->reject();
        });
        m_command->SetPrinterClick();
        QVERIFY(shown);
        const QPageLayout layout = m_printer->settings().pageLayout();
        QCOMPARE(layout.orientation(), confirm ? QPageLayout::Landscape : QPageLayout::Portrait);
        QCOMPARE(layout.pageSize().id(), confirm ? QPageSize::A5 : QPageSize::A4);
        QCOMPARE(m_printer->settings().outputFormat(), QPrinter::PdfFormat);
    }

    // "Печать выбранных": one dialog, then per passport and copy one job named
    // by that file; a file that cannot be read is listed, the rest printed.
    void printFiles() {
        QTemporaryDir dir;
        // "gone.km5" is added to the list but never written, so it is the one path that cannot be
        // read.
        const QStringList paths = writePassports(dir, {"a", "b"}) << dir.filePath("gone.km5");
        DialogSeen dialog;
        QList<SeenBox> boxes(1);
        answerPrintDialog(2, &dialog, [&] { answerMessageBoxes({QMessageBox::Ok}, &boxes); });
        m_command->PrintFilesClick(paths, &m_window);
        QVERIFY(dialog.shown);
        QStringList titles, files;
        for (const Job &job : m_printer->jobs) {
            QVERIFY(job.ended && job.copyCount == 1);
            titles << job.title;
            files << job.file;
        }
        QCOMPARE(titles, (QStringList{"a.km5  Копия:001", "a.km5  Копия:002", "b.km5  Копия:001",
                                      "b.km5  Копия:002"}));
        // The output names must differ across passports as well as across copies; numbering by
        // copy alone would give two names for four jobs and overwrite two of them.
        QCOMPARE(QSet<QString>(files.begin(), files.end()).size(), 4); // no copy over another
        const QList<Job> &jobs = m_printer->jobs;
        // Copies of one passport must match to the pixel, and the page of the next passport must
        // differ, which shows that its own fields were loaded.
        QCOMPARE(jobs[0].page, jobs[1].page);
        QVERIFY(jobs[1].page != jobs[2].page); // each its own passport
        // One unreadable file is enough to turn the closing message from information into an
        // error, although two passports were printed.
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes[0].text, QStringLiteral("Задания на печать отправлены Диспетчеру печати "
                                               "(Print Manager). Паспортов: 2.\nНе напечатаны:\n"
                                               "gone.km5: файл не читается или не паспорт"));
        QCOMPARE(m_printer->settings().outputFileName(), m_dir.filePath("passport.pdf"));

        BoxSpy spy;
        DialogSeen cancelled;
        answerPrintDialog(0, &cancelled);
        m_command->PrintFilesClick(paths, &m_window);
        // The batch command remembers the confirmed number of copies as well. The job count stays
        // at 4, the result of the first run.
        QCOMPARE(cancelled.copiesOffered, 2);
        QCOMPARE(m_printer->jobs.size(), 4);
        QVERIFY(spy.texts.isEmpty());
    }

    // "Сохранить выбранные в PDF...": a folder, one file a passport, the
    // existing ones asked about before anything is written.
    void savePdfFiles_data() {
        QTest::addColumn<QList<QMessageBox::StandardButton>>("answers");
        QTest::addColumn<bool>("aReplaced");
        QTest::addColumn<bool>("bReplaced");
        QTest::addColumn<bool>("written");
        using B = QMessageBox;
        // Two answers for two existing files and the closing message: the first covers a.pdf and
        // b.pdf together, the second confirms the end. c.pdf does not exist yet, so nothing is
        // asked about it.
        QTest::newRow("yes to all asks once")
            << QList<B::StandardButton>{B::YesToAll, B::Ok} << true << true << true;
        QTest::newRow("no, then yes")
            << QList<B::StandardButton>{B::No, B::Yes, B::Ok} << false << true << true;
        // There is a single answer because no closing message follows a cancel, and even c.pdf,
        // which was not in question, is not written.
        QTest::newRow("cancel writes nothing")
            << QList<B::StandardButton>{B::Cancel} << false << false << false;
    }
    void savePdfFiles() {
        QFETCH(QList<QMessageBox::StandardButton>, answers);
        QFETCH(bool, aReplaced);
        QFETCH(bool, bReplaced);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QStringList paths = writePassports(dir, {"a", "b", "c"}) << dir.filePath("gone.km5");
        QVERIFY(QDir(dir.path()).mkdir("out"));
        const QString out = dir.filePath("out");
        writeFile(out + "/a.pdf", "old");
        writeFile(out + "/b.pdf", "old");
        QList<SeenBox> boxes(answers.size());
        bool folderAsked = false;
        whenModal([&](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (!dialog) {
                w->close();
                return;
            }
            folderAsked = dialog->fileMode() == QFileDialog::Directory;
            // Armed before the dialog is accepted, since the questions about existing files follow
            // at once.
            answerMessageBoxes(answers, &boxes, 20000);
            dialog->setDirectory(out);
            // accept() is protected in QFileDialog but public in QDialog. The cast makes the call
            // possible, and being virtual it still runs the file dialog's own version.
            static_cast<QDialog *>(dialog)->accept();
        });
        m_command->SavePdfFilesClick(paths, &m_window);
        QVERIFY(folderAsked);
        QCOMPARE(boxes[0].text, QStringLiteral("Файл ") + out +
                                    QStringLiteral("/a.pdf уже существует. Заменить его?"));
        QVERIFY(boxes[0].buttons.contains(QMessageBox::YesToAll));
        QCOMPARE(readAll(out + "/a.pdf") != "old", aReplaced);
        QCOMPARE(readAll(out + "/b.pdf") != "old", bReplaced);
        QCOMPARE(QFileInfo::exists(out + "/c.pdf"), written);
        QVERIFY(!QFileInfo::exists(out + "/gone.pdf"));
        if (!written)
            return;
        QVERIFY(readAll(out + "/c.pdf").startsWith("%PDF-"));
        QVERIFY2(PdfTools::available(), "poppler-utils are not installed");
        // "c" is the third name given to writePassports(), so its number is 3; finding it shows
        // that the file holds its own passport and not another.
        QVERIFY(PdfTools::compact(PdfTools::text(out + "/c.pdf")).contains("№3"));
        const SeenBox &last = boxes.last();
        QCOMPARE(last.icon, QMessageBox::Critical);
        QVERIFY(last.text.endsWith(
            QStringLiteral("Не сохранены:\ngone.km5: файл не читается или не паспорт")));
    }

    // Two passports whose PDF files would share one name: the second is
    // listed, not written over the first.
    void onePdfNameForTwoPassports() {
        QTemporaryDir dir;
        QStringList paths = writePassports(dir, {"A"});
        // The two names differ only in the case of the extension, so both lead to A.pdf. This
        // needs a file system that tells upper and lower case apart.
        writeFile(dir.filePath("A.KM5"), "[Header]\r\nNumber=2\r\n");
        paths << dir.filePath("A.KM5");
        QList<SeenBox> boxes(1);
        whenModal([&](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (!dialog) {
                w->close();
                return;
            }
            answerMessageBoxes({QMessageBox::Ok}, &boxes);
            dialog->setDirectory(dir.path());
            static_cast<QDialog *>(dialog)->accept();
        });
        m_command->SavePdfFilesClick(paths, &m_window);
        const QString pdf = dir.filePath("A.pdf");
        QCOMPARE(boxes[0].text, QStringLiteral("Сохранено файлов PDF в папке ") + dir.path() +
                                    QStringLiteral(": 1.\nНе сохранены:\nA.KM5: файл ") + pdf +
                                    QStringLiteral(" уже получил другой паспорт"));
        // The first passport in the list keeps the name; number 2 of the later one must not have
        // replaced it.
        QVERIFY(PdfTools::compact(PdfTools::text(pdf)).contains("№1"));
    }

    // A file that cannot be written is listed; the others are written.
    void pdfFileThatFailsIsListed() {
        QTemporaryDir dir;
        const QStringList paths = writePassports(dir, {"a", "b", "c"});
        // The two lists run in parallel, passport i going to file i. The folder "none" does not
        // exist, so only the middle one fails, with a good file on each side of it.
        const QStringList pdfs{dir.filePath("a.pdf"), dir.filePath("none/b.pdf"),
                               dir.filePath("c.pdf")};
        QCOMPARE(m_command->writePdfFiles(paths, pdfs),
                 QStringList{"b.km5: Unable to write to " + pdfs[1]});
        QVERIFY(readAll(pdfs[0]).startsWith("%PDF-"));
        QVERIFY(readAll(pdfs[2]).startsWith("%PDF-"));
        QVERIFY(!QFileInfo::exists(pdfs[1]));
    }

    // Cancel in the progress dialog stops before the next passport; what was
    // written stays, and the end says how many were left.
    void cancelInProgressLeavesTheRest() {
        QTemporaryDir dir;
        const QStringList paths = writePassports(dir, {"a", "b", "c", "d", "e", "f"});
        QStringList pdfs;
        for (const QString &p : paths)
            pdfs << PrintCommand::pdfFileName(dir.path(), p);
        bool cancelled = false;
        // Armed before BatchProgress is created, so the progress dialog is caught whenever it
        // first appears.
        whenModal([&](QWidget *w) {
            if (auto *progress = qobject_cast<QProgressDialog *>(w)) {
                cancelled = true;
                progress->cancel();
            } else {
                w->close();
            }
        });
        BatchProgress progress(&m_window, "t", "n: ", int(paths.size()));
        // The callback is asked with the index of a passport, and its result tells the batch
        // whether to go on. That is how Cancel reaches the loop.
        const QStringList failures =
            m_command->writePdfFiles(paths, pdfs, [&](int i) { return progress.step(i); });
        QVERIFY(cancelled);
        // Passports left out by a cancel are not failures and must not be listed as such.
        QVERIFY(failures.isEmpty());
        int count = 0;
        for (const QString &pdf : pdfs)
            count += QFileInfo::exists(pdf) ? 1 : 0;
        // How many files are done when the dialog appears depends on timing, so the test asks only
        // for fewer than all six and then for an unbroken run from the start.
        QVERIFY(count < paths.size());
        // The files written are the first ones.
        for (int i = 0; i < count; ++i)
            QVERIFY(QFileInfo::exists(pdfs[i]));
    }

private:
    // Passport files name.km5 with the number "№ <n>", n from 1.
    static QStringList writePassports(const QTemporaryDir &dir, const QStringList &names) {
        // Returns the paths in the order of the names, and tests rely on it: the first name gets
        // number 1, the second number 2.
        QStringList paths;
        for (int i = 0; i < names.size(); ++i) {
            paths << dir.filePath(names[i] + ".km5");
            // The byte B9 is the numero sign in Windows-1251, and the tests look for it in the PDF
            // as "№". The digits are appended separately; written in the same literal, they would
            // be read as part of the hex escape.
            writeFile(paths.last(), "[Header]\r\nNumber=\xB9" + QByteArray::number(i + 1) +
                                        "\r\nOwnerFirm=" + names[i].toLatin1() + "\r\n");
        }
        return paths;
    }
    // Bytes go out unchanged, so CR LF stays as written. An existing file is cut to nothing first.
    static void writeFile(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir m_dir;
    QWidget m_window;
    TestFields m_fields;
    CaptionHost m_host;
    RecordingPrinter *m_printer = nullptr;
    // Declared last and so destroyed first: the command refers to the window, the fields and the
    // caption above and must not outlive them.
    std::unique_ptr<PrintCommand> m_command;
};

// Order matters here: the environment is set before Qt can look for printers, and the application
// object exists before the test object, which has a QWidget as a member.
int main(int argc, char **argv) {
    // No spooler of the machine's own: the dialogs offer only a PDF file.
    qputenv("CUPS_SERVER", "/nonexistent/km5-test-cups.sock");
    QApplication app(argc, argv);
    TestPrintCommand test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_printcommand.moc"
