#pragma once

#include <functional>
#include <QString>
#include <QStringList>

class QWidget;

namespace km5 {

class PrintCommand;

// "Печать выбранных" and "Сохранить выбранные в PDF..." of the search window:
// the passports of many files, each printed or saved as the print command
// prints or saves the editor's passport, the PDF files written by a pool of
// writers while the next page is composed.
class BatchOutput {
public:
    explicit BatchOutput(PrintCommand &command);

    // One print dialog for all, or one folder for the files; a progress
    // dialog with Cancel for more than a few; the files that failed are
    // listed at the end, the others are done.
    void printFiles(const QStringList &paths, QWidget *parent);
    void savePdfFiles(const QStringList &paths, QWidget *parent);
    // Each passport file to the PDF file beside it in `pdfPaths`, in order;
    // `step` is asked before each one and stops the rest when it says false.
    // Returns one line per file that failed: its name and why; the names of
    // the PDF files written as plain PDF, not PDF/A, go to notArchival.
    QStringList writePdfFiles(const QStringList &paths, const QStringList &pdfPaths,
                              const std::function<bool(int done)> &step, QStringList *notArchival);
    // The PDF file a passport file gets in `folder`: its name with ".pdf".
    static QString pdfFileName(const QString &folder, const QString &passportPath);

private:
    PrintCommand &m_command;
    QString m_pdfFolder; // where "Сохранить выбранные в PDF..." last wrote
};

} // namespace km5
