#include "printing/SystemPrinter.h"

#include "platform/PlatformError.h"
#include "printing/ArchivalPdf.h"

#include <cmath>
#include <cups/cups.h>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinterInfo>
#include <QStringList>
#include <QTemporaryFile>
#include <utility>
#include <vector>

namespace km5 {

namespace {

// Resolutions beyond these are not a printer's.
constexpr int LowestResolution = 72;
constexpr int HighestResolution = 9600;

// The default resolution a CUPS queue reports ("printer-resolution-default",
// which the scheduler takes from a PPD's DefaultResolution); 0 when none.
int reportedResolution(const QString &printerName) {
    cups_dest_t *dest =
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, printerName.toUtf8().constData(), nullptr);
    if (!dest)
        return 0;
    int dpi = 0;
    if (cups_dinfo_t *info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        if (ipp_attribute_t *resolution =
                cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution")) {
            int y = 0;
            ipp_res_t units = IPP_RES_PER_INCH;
            const int x = ippGetResolution(resolution, 0, &y, &units);
            dpi = units == IPP_RES_PER_CM ? int(std::lround(x * 2.54)) : x;
        }
        cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return dpi >= LowestResolution && dpi <= HighestResolution ? dpi : 0;
}

// The CUPS options of Qt's CUPS engine (name/value pairs sent with the job).
// Qt keeps the key private; its value has been the same since Qt 5.
const auto CupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

} // namespace

Printer::~Printer() = default;

SystemPrinter::SystemPrinter() : m_printer(QPrinter::HighResolution) {
    // Qt starts every printer on A4 and keeps it when the printer has A4 too:
    // the default printer brings its own paper and margins, as a chosen one does.
    if (m_printer.outputFormat() == QPrinter::NativeFormat && !m_printer.printerName().isEmpty())
        setPaper(m_printer, defaultPaper(m_printer.printerName()));
    m_printer.setResolution(pageResolution(m_printer));
    m_printer.setFullPage(false);
}

int SystemPrinter::pageResolution(const QPrinter &printer) {
    if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName().isEmpty())
        return PdfResolution;
    const int dpi = reportedResolution(printer.printerName());
    return dpi > 0 ? dpi : PdfResolution;
}

QPageSize SystemPrinter::defaultPaper(const QString &printerName) {
    const QPageSize paper = printerName.isEmpty()
                                ? QPageSize()
                                : QPrinterInfo::printerInfo(printerName).defaultPageSize();
    return paper.isValid() ? paper : QPageSize(QPageSize::A4);
}

void SystemPrinter::setPaper(QPrinter &printer, const QPageSize &paper) {
    printer.setPageSize(paper);
    // Qt keeps the margins of the paper before wherever they fit in the new
    // one's printable area, so the page would start where the last printer's
    // did: a queue's own margins are its printable area; a queue that names
    // no papers (a raw one) and a PDF file have the margins Qt gives a page
    // of its own.
    const QPageLayout layout = printer.pageLayout();
    const bool queue =
        printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty();
    if (queue && !QPrinterInfo::printerInfo(printer.printerName()).supportedPageSizes().isEmpty())
        printer.setPageMargins(layout.minimumMargins(), layout.units());
    else
        printer.setPageMargins(OwnMargins, QPageLayout::Point);
}

SystemPrinter::~SystemPrinter() {
    if (m_painter)
        abortDoc();
}

void SystemPrinter::setTitle(const QString &title) {
    m_printer.setDocName(title);
}

QPainter &SystemPrinter::beginDoc() {
    // Every page is PDF/A-1b. Qt's CUPS engine writes its own plain PDF and
    // hands it to CUPS as the page ends: a CUPS job is drawn on a PDF page of
    // the queue's page instead, finished, and spooled from here.
    m_printer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    QPrinter *page = &m_printer;
    if (m_printer.outputFormat() == QPrinter::NativeFormat &&
        m_printer.outputFileName().isEmpty()) {
        QTemporaryFile job(QDir::tempPath() + QStringLiteral("/km5-job-XXXXXX"));
        job.setAutoRemove(false);
        if (!job.open())
            throw PlatformError(QStringLiteral("Не удалось начать задание печати на принтере ") +
                                m_printer.printerName());
        m_spoolFile = job.fileName();
        if (!m_pdfPage)
            m_pdfPage = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_spoolPage = m_pdfPage.get();
        m_spoolPage->setOutputFormat(QPrinter::PdfFormat);
        m_spoolPage->setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
        m_spoolPage->setResolution(m_printer.resolution());
        m_spoolPage->setFullPage(m_printer.fullPage());
        m_spoolPage->setPageLayout(m_printer.pageLayout());
        m_spoolPage->setDocName(m_printer.docName());
        m_spoolPage->setOutputFileName(m_spoolFile);
        page = m_spoolPage;
    }
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(page)) {
        if (m_spoolPage) {
            m_spoolPage = nullptr;
            m_pdfPage.reset(); // a page that failed to begin is not used again
            QFile::remove(std::exchange(m_spoolFile, QString()));
        } else if (!m_printer.outputFileName().isEmpty()) {
            throw PlatformError(QStringLiteral("Не удалось открыть файл ") +
                                m_printer.outputFileName());
        }
        throw PlatformError(QStringLiteral("Не удалось начать задание печати на принтере ") +
                            m_printer.printerName());
    }
    m_painter = std::move(painter);
    return *m_painter;
}

void SystemPrinter::endDoc() {
    if (!m_painter)
        return;
    m_painter->end();
    m_painter.reset();
    // A file that cannot be finished still goes as Qt wrote it, and the
    // command says so.
    if (!m_spoolPage) {
        // A file the user chose.
        m_archival = finishArchivalPdfFile(m_printer.outputFileName(), m_info, m_finish);
        return;
    }
    m_spoolPage = nullptr;
    struct Removed {
        QString file;
        ~Removed() { QFile::remove(file); }
    } removed{std::exchange(m_spoolFile, QString())};
    m_archival = finishArchivalPdfFile(removed.file, m_info, m_finish);
    spool(removed.file);
}

void SystemPrinter::spool(const QString &file) {
    // The options Qt's CUPS engine sends with a job, and those the print
    // dialog put on the engine.
    std::vector<std::pair<QByteArray, QByteArray>> options;
    const QPageLayout layout = m_printer.pageLayout();
    options.emplace_back("media", layout.pageSize().key().toLocal8Bit());
    if (m_printer.copyCount() > 1) {
        options.emplace_back("copies", QByteArray::number(m_printer.copyCount()));
        if (m_printer.collateCopies())
            options.emplace_back("Collate", "True");
    }
    switch (m_printer.duplex()) {
    case QPrinter::DuplexNone:
        options.emplace_back("sides", "one-sided");
        break;
    case QPrinter::DuplexAuto:
        options.emplace_back("sides", layout.orientation() == QPageLayout::Portrait
                                          ? "two-sided-long-edge"
                                          : "two-sided-short-edge");
        break;
    case QPrinter::DuplexLongSide:
        options.emplace_back("sides", "two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        options.emplace_back("sides", "two-sided-short-edge");
        break;
    }
    if (layout.orientation() == QPageLayout::Landscape)
        options.emplace_back("landscape", "");
    const QStringList engineOptions = m_printer.printEngine()->property(CupsOptions).toStringList();
    for (qsizetype i = 0; i + 1 < engineOptions.size(); i += 2)
        options.emplace_back(engineOptions[i].toLocal8Bit(), engineOptions[i + 1].toLocal8Bit());
    cups_option_t *cupsOptions = nullptr;
    int count = 0;
    for (const auto &[name, value] : options)
        count = cupsAddOption(name.constData(), value.constData(), count, &cupsOptions);
    // A queue's instance ("queue/instance") prints on its queue.
    const QByteArray queue = m_printer.printerName().section(QLatin1Char('/'), 0, 0).toLocal8Bit();
    const int job =
        cupsPrintFile(queue.constData(), QFile::encodeName(file).constData(),
                      m_printer.docName().toLocal8Bit().constData(), count, cupsOptions);
    cupsFreeOptions(count, cupsOptions);
    if (job <= 0 || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
        throw PlatformError(QStringLiteral("Диспетчер печати не принял задание ") +
                            m_printer.docName() + QStringLiteral(": ") +
                            QString::fromUtf8(cupsLastErrorString()));
}

void SystemPrinter::abortDoc() {
    if (!m_painter)
        return;
    // Qt's PDF engine cannot abort: ending the page writes the file, which is
    // removed; a CUPS job's file is never spooled.
    QPrinter &page = m_spoolPage ? *m_spoolPage : m_printer;
    if (!page.abort())
        m_painter->end();
    m_painter.reset();
    const QString file =
        m_spoolPage ? std::exchange(m_spoolFile, QString()) : m_printer.outputFileName();
    if (m_spoolPage)
        m_pdfPage.reset(); // an aborted page is not used again
    m_spoolPage = nullptr;
    if (!file.isEmpty())
        QFile::remove(file);
}

} // namespace km5
