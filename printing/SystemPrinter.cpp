#include "printing/SystemPrinter.h"

#include "platform/PlatformError.h"

#include <cmath>
#include <cups/cups.h>
#include <QFile>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinterInfo>
#include <QStringList>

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

SystemPrinter::~SystemPrinter() {
    if (m_painter)
        abortDoc();
}

void SystemPrinter::setTitle(const QString &title) {
    m_printer.setDocName(title);
}

QPainter &SystemPrinter::beginDoc() {
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(&m_printer)) {
        if (!m_printer.outputFileName().isEmpty())
            throw PlatformError(QStringLiteral("Не удалось открыть файл ") +
                                m_printer.outputFileName());
        throw PlatformError(QStringLiteral("Не удалось начать задание печати на принтере ") +
                            m_printer.printerName());
    }
    m_painter = std::move(painter);
    return *m_painter;
}

void SystemPrinter::endDoc() {
    if (!m_painter)
        return;
    const bool spooled =
        m_printer.outputFormat() == QPrinter::NativeFormat && m_printer.outputFileName().isEmpty();
    m_painter->end();
    m_painter.reset();
    // Qt hands the page to CUPS when the painter ends and drops the answer;
    // libcups keeps it as the calling thread's last error.
    if (spooled && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
        throw PlatformError(QStringLiteral("Диспетчер печати не принял задание ") +
                            m_printer.docName() + QStringLiteral(": ") +
                            QString::fromUtf8(cupsLastErrorString()));
}

void SystemPrinter::abortDoc() {
    if (!m_painter)
        return;
    const QString file = m_printer.outputFileName();
    if (!m_printer.abort()) {
        // Qt's PDF and CUPS engines cannot abort: ending the page hands it
        // over. A CUPS server refuses a job of zero copies, so the half-drawn
        // page is never queued; a half-written file is removed below.
        QPrintEngine *engine = m_printer.printEngine();
        const QVariant saved = engine->property(CupsOptions);
        if (file.isEmpty())
            engine->setProperty(CupsOptions, saved.toStringList() << QStringLiteral("copies")
                                                                  << QStringLiteral("0"));
        m_painter->end();
        if (file.isEmpty())
            engine->setProperty(CupsOptions, saved.toStringList());
    }
    m_painter.reset();
    if (!file.isEmpty())
        QFile::remove(file);
}

} // namespace km5
