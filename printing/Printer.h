#pragma once

#include "printing/ArchivalPdf.h"

#include <QString>

class QPainter;
class QPrinter;

namespace km5 {

// The printer object of the run: the settings the dialogs edit, and one open
// job at a time with its one page. The print command knows only this, so tests
// can put a recorder in the place of the system's spooler.
class Printer {
public:
    virtual ~Printer();

    // The printer, paper, orientation and copies the dialogs show and change.
    virtual QPrinter &settings() = 0;
    // True exactly while a job is open (from beginDoc to endDoc or abortDoc).
    virtual bool printing() const = 0;
    // The name the next job is listed under in the spooler.
    virtual void setTitle(const QString &title) = 0;
    // What the next job's PDF says about itself; a printer that writes no
    // PDF of its own ignores it.
    virtual void setDocumentInfo(const PdfDocumentInfo &) {}
    // Starts a job and its page; the painter draws on the page's printable
    // area in device pixels. Raises PlatformError when no job can be opened.
    virtual QPainter &beginDoc() = 0;
    // Ends the page and the job and hands the job to the spooler. Raises
    // PlatformError when the spooler refuses it; no job is open then.
    virtual void endDoc() = 0;
    // Ends the open job without handing its page to anyone.
    virtual void abortDoc() = 0;
    // False when the job endDoc last handed over went as Qt wrote it, its
    // PDF not finished as PDF/A; a printer that writes no PDF of its own
    // says true.
    virtual bool lastJobArchival() const { return true; }
};

} // namespace km5
