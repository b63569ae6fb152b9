#pragma once

#include "printing/Printer.h"

#include <memory>
#include <QMarginsF>
#include <QPrinter>

namespace km5 {

// The system's printer through Qt's print support: CUPS queues (the server
// comes from CUPS_SERVER or the system's client settings), or a PDF file where
// no printer is installed or the user picks one.
class SystemPrinter : public Printer {
public:
    SystemPrinter();
    ~SystemPrinter() override;

    // The resolution a page for this printer is composed at: what the
    // printer reports (its PPD or its IPP default), PdfResolution for a PDF
    // file or a printer that reports none.
    static int pageResolution(const QPrinter &printer);
    static constexpr int PdfResolution = 600;
    // The paper a printer takes unless told otherwise; A4 for a PDF file
    // (empty name) or a printer that names none.
    static QPageSize defaultPaper(const QString &printerName);
    // Puts this paper on the printer with the printer's own margins for it:
    // a CUPS queue's printable area on that paper, as its PPD or driver
    // gives it; OwnMargins for a PDF file or a queue that names no papers.
    static void setPaper(QPrinter &printer, const QPageSize &paper);
    // The margins, in points, of a page Qt makes for no printer in particular.
    static constexpr QMarginsF OwnMargins{10, 10, 10, 10};

    QPrinter &settings() override { return m_printer; }
    bool printing() const override { return m_painter != nullptr; }
    void setTitle(const QString &title) override;
    void setDocumentInfo(const PdfDocumentInfo &info) override { m_info = info; }
    QPainter &beginDoc() override;
    void endDoc() override;
    void abortDoc() override;
    bool lastJobArchival() const override { return m_archival; }
    // What finishes each job's PDF; tests put in one that declines.
    void setPdfFinisher(PdfFinisher finish) { m_finish = std::move(finish); }

private:
    // Hands a finished job file to the printer's CUPS queue with the options
    // Qt's engine would have sent; raises the spooler's refusal.
    void spool(const QString &file);

    QPrinter m_printer;
    std::unique_ptr<QPainter> m_painter;
    PdfDocumentInfo m_info;
    // The PDF page and file a job for a CUPS queue is drawn on before it is
    // finished and spooled; none when the job goes to a file the user chose.
    // The page is made once and serves every job: making a printer asks the
    // CUPS server for its default printer and that printer's attributes, ten
    // requests that each copy waited for.
    QPrinter *m_spoolPage = nullptr;
    std::unique_ptr<QPrinter> m_pdfPage;
    QString m_spoolFile;
    PdfFinisher m_finish = finishArchivalPdf;
    bool m_archival = true;
};

} // namespace km5
