#pragma once

#include "document/PassportFields.h"

#include <functional>
#include <memory>
#include <optional>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QString>

class QWidget;

namespace km5 {

class Printer;

// "Печать" and "Уст. принтера": one print job per copy, each composed from the
// live window's elements.
class PrintCommand {
public:
    // The system's printer and the drawing from the program's resources.
    PrintCommand(QWidget *window, const PassportFields *fields, std::function<QString()> caption);
    // Another printer (tests record the jobs) and picture.
    PrintCommand(QWidget *window, const PassportFields *fields, std::function<QString()> caption,
                 std::unique_ptr<Printer> printer, const QImage &picture);
    ~PrintCommand();

    void PrintClick();
    void SetPrinterClick();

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

    QWidget *m_window;
    const PassportFields *m_fields;
    std::function<QString()> m_caption;
    std::unique_ptr<Printer> m_printer;
    QImage m_picture;
    int m_copies = 1;
    std::optional<Setup> m_pendingSetup;
};

} // namespace km5
