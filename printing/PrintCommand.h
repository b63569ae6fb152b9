#pragma once

#include "document/PassportFields.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QString>

class QFileDialog;
class QPrinter;
class QWidget;

namespace km5 {

class Printer;

// "Печать", "Предварительный просмотр", "Сохранить в PDF..." and "Уст.
// принтера": one print job per copy, the page a copy prints on the screen or
// in a PDF file, each composed from the live window's elements.
class PrintCommand {
public:
    // The system's printer and the drawing from the program's resources.
    PrintCommand(QWidget *window, const PassportFields *fields, std::function<QString()> caption);
    // Another printer (tests record the jobs) and picture.
    PrintCommand(QWidget *window, const PassportFields *fields, std::function<QString()> caption,
                 std::unique_ptr<Printer> printer, const QImage &picture);
    ~PrintCommand();

    void PrintClick();
    void PreviewClick();
    void SavePdfClick();
    void SetPrinterClick();

    // Writes the page a copy prints as a one-page PDF file: the whole file or,
    // on any error, nothing (an earlier file of that name stays as it was).
    // Raises "Unable to write to <path>" when the file cannot be written.
    void writePdf(const QString &path);
    // True while a job is open or a page is being composed for the screen or
    // a file; no other printing command starts then.
    bool busy() const;

    Printer &printer() { return *m_printer; }
    // The job title of a copy: the caption's file-name part and "  Копия:001",
    // as much of it as the spooler takes.
    static QString jobTitle(const QString &caption, int copy);
    // Where copy `copy` of `copies` goes when they are written to `file`:
    // numbered names, so no copy overwrites another.
    static QString copyFileName(const QString &file, int copy, int copies);

private:
    // What the printer-setup dialog chose.
    struct Setup {
        QString printerName; // empty: a PDF file
        QPageSize pageSize;
        QPageLayout::Orientation orientation;
    };
    void printCopy(int copy);
    void applyPendingSetup();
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
    std::function<QString()> m_caption;
    std::unique_ptr<Printer> m_printer;
    QImage m_picture;
    int m_copies = 1;
    std::optional<Setup> m_pendingSetup;
    // Papers chosen in "Уст. принтера" other than the printer's own, by
    // printer ("" a PDF file); they last while the program runs.
    std::map<QString, QPageSize> m_chosenPapers;
    bool m_composing = false;
    QFileDialog *m_pdfDialog = nullptr;
};

} // namespace km5
