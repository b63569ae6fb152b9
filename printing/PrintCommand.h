#pragma once

#include "document/PassportFields.h"
#include "document/PassportHost.h"
#include "printing/ArchivalPdf.h"
#include "printing/PrintPreview.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>

class QFileDialog;
class QPainter;
class QPrinter;
class QWidget;

namespace km5 {

class BatchOutput;
class Printer;

// "Печать", "Предварительный просмотр", "Сохранить в PDF..." and "Уст.
// принтера": one print job per copy, the page a copy prints on the screen or
// in a PDF file, each composed from the live window's elements.
class PrintCommand {
public:
    // The system's printer and the drawing from the program's resources. The
    // host's caption names the passport printed (its job title, the file
    // proposed for it).
    PrintCommand(QWidget *window, const PassportFields *fields, const PassportHost *host);
    // Another printer (tests record the jobs) and picture, and the picture
    // as paths for paper where there is one.
    PrintCommand(QWidget *window, const PassportFields *fields, const PassportHost *host,
                 std::unique_ptr<Printer> printer, const QImage &picture,
                 std::function<void(QPainter &)> drawing = {});
    ~PrintCommand();

    void PrintClick();
    void PreviewClick();
    void SavePdfClick();
    void SetPrinterClick();
    // "Печать выбранных" and "Сохранить выбранные в PDF..." of the search
    // window: the passports of these files, each as Print or Save as PDF
    // makes the editor's passport. One print dialog for all, or one folder
    // for the files; a progress dialog with Cancel for more than a few; the
    // files that failed are listed at the end, the others are done.
    void PrintFilesClick(const QStringList &paths, QWidget *parent);
    void SavePdfFilesClick(const QStringList &paths, QWidget *parent);

    // Writes the page a copy prints as a one-page PDF file: the whole file or,
    // on any error, nothing (an earlier file of that name stays as it was).
    // Raises "Unable to write to <path>" when the file cannot be written.
    // False when the file is Qt's plain PDF, its finishing as PDF/A declined.
    bool writePdf(const QString &path);
    // Each passport file to the PDF file beside it in `pdfPaths`, in order;
    // `step` is asked before each one and stops the rest when it says false.
    // Returns one line per file that failed: its name and why; the names of
    // the PDF files written as plain PDF, not PDF/A, go to notArchival.
    QStringList writePdfFiles(const QStringList &paths, const QStringList &pdfPaths,
                              const std::function<bool(int done)> &step = {},
                              QStringList *notArchival = nullptr);
    // What finishes the PDF files this command writes itself (a job's file
    // is the printer's); tests put in one that declines.
    void setPdfFinisher(PdfFinisher finish) { m_finish = std::move(finish); }
    // The PDF file a passport file gets in `folder`: its name with ".pdf".
    static QString pdfFileName(const QString &folder, const QString &passportPath);
    // True while a job is open or a page is being composed for the screen or
    // a file; no other printing command starts then.
    bool busy() const;

    Printer &printer() { return *m_printer; }
    // The scale of the page a copy prints on with the printer as set now;
    // 0 when no page can be composed on it.
    double pageScale() const;
    // The job title of a copy: the caption's file-name part and "  Копия:001",
    // as much of it as the spooler takes.
    static QString jobTitle(const QString &caption, int copy);
    // Where copy `copy` of `copies` goes when they are written to `file`:
    // numbered names, so no copy overwrites another.
    static QString copyFileName(const QString &file, int copy, int copies);

private:
    // Prints and composes each of many passports as this command does the
    // editor's, and is busy while this command is.
    friend class BatchOutput;

    // What the printer-setup dialog chose.
    struct Setup {
        QString printerName; // empty: a PDF file
        QPageSize pageSize;
        QPageLayout::Orientation orientation;
    };
    // False when the job went as plain PDF, not PDF/A.
    bool printCopy(const PassportFields &fields, const QString &caption, int copy);
    using PreviewChoice = PrintPreview::Choice;
    PreviewChoice showPreview();
    // Shows the print dialog, its file for printing to a file proposed as
    // `proposedFile`; the confirmed number of copies, or 0.
    int askCopies(QWidget *parent, const QString &proposedFile);
    // The PDF file proposed for the passport on screen: its own name with
    // ".pdf" in its folder, "noname.pdf" in the passports' folder before it
    // has a file.
    QString proposedPdfFile() const;
    bool writePdfPage(const PassportFields &fields, const QString &path);
    // The page as a finished archival PDF file, or as Qt wrote it when its
    // finishing declines (*archival false then); "Unable to write to <path>"
    // when it cannot be drawn.
    QByteArray composePdf(const PassportFields &fields, const QString &path, bool *archival);
    void applyPendingSetup();
    // The next dialog offers the file the user chose, not the numbered one of
    // the last job.
    struct KeepOutputFile {
        explicit KeepOutputFile(QPrinter &printer);
        ~KeepOutputFile();
        KeepOutputFile(const KeepOutputFile &) = delete;
        KeepOutputFile &operator=(const KeepOutputFile &) = delete;
        QPrinter &settings;
        const QString file;
    };
    // Shows the busy message when busy; true then.
    bool refuseWhenBusy();
    // A printer with the page of the printing one: its paper, orientation,
    // margins and resolution.
    void copyPage(QPrinter &to) const;
    // The printer a page goes to; empty for a PDF file.
    static QString outputName(const QPrinter &printer);
    // The paper chosen for the printer in "Уст. принтера", else its own.
    QPageSize paperFor(const QString &printerName) const;

    QWidget *m_window;
    const PassportFields *m_fields;
    const PassportHost *m_host;
    std::unique_ptr<Printer> m_printer;
    QImage m_picture;
    std::function<void(QPainter &)> m_drawing;
    int m_copies = 1;
    std::optional<Setup> m_pendingSetup;
    // Papers chosen in "Уст. принтера" other than the printer's own, by
    // printer ("" a PDF file); they last while the program runs.
    std::map<QString, QPageSize> m_chosenPapers;
    bool m_composing = false;
    QFileDialog *m_pdfDialog = nullptr;
    QString m_proposedFile; // the print dialog's file as last proposed
    PdfFinisher m_finish = finishArchivalPdf;
    std::unique_ptr<BatchOutput> m_batch;
};

} // namespace km5
