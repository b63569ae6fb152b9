#include "printing/SystemPrinter.h"

#include "platform/PlatformError.h"

#include <cups/cups.h>
#include <QFile>
#include <QPainter>
#include <QPrintEngine>
#include <QStringList>

namespace km5 {

namespace {

// Device resolution the pages are composed at: a laser printer's own, and a
// sensible size for a PDF file (Qt's "high resolution" would be 1200 dpi).
constexpr int PrintDpi = 600;

// The CUPS options of Qt's CUPS engine (name/value pairs sent with the job).
// Qt keeps the key private; its value has been the same since Qt 5.
const auto CupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

} // namespace

Printer::~Printer() = default;

SystemPrinter::SystemPrinter() : m_printer(QPrinter::HighResolution) {
    m_printer.setResolution(PrintDpi);
    m_printer.setFullPage(false);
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
