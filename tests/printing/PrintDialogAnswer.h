#pragma once

#include "tests/support/ModalAnswer.h"

#include <functional>
#include <optional>
#include <QAbstractPrintDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPrintDialog>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>

namespace km5::test {

// What the print dialog offered when it came up, as the user saw it.
struct PrintDialogSeen {
    bool shown = false;
    int copiesOffered = 0;
    bool pageRangeOffered = true; // a range, the current page or a selection
    QString fileOffered;          // the file for printing to a file
    QString printerOffered;       // the printer shown first
    QString fileEntry;            // the print-to-file entry: absent, enabled or disabled
    QStringList rangeChoices;     // the choices of pages left, after the printer was chosen
};

// How the user answers it.
struct PrintDialogAnswer {
    int copies = 1; // > 0 confirms with that many copies, 0 cancels
    // The printer picked first ("" the print-to-file entry); a dialog that
    // does not offer it is closed. Unset: the printer offered.
    std::optional<QString> queue;
    QString file;               // typed as the file for printing to a file
    std::function<void()> then; // arms whatever comes after the dialog
};

// Answers the next print dialog as a user would, and records into *seen
// what it offered (a window that is no print dialog is closed).
inline void answerPrintDialog(const PrintDialogAnswer &answer, PrintDialogSeen *seen) {
    whenModal([=](QWidget *w) {
        auto *dialog = qobject_cast<QPrintDialog *>(w);
        auto *printers = w->findChild<QComboBox *>(QStringLiteral("printers"));
        auto *spin = w->findChild<QSpinBox *>(QStringLiteral("copies"));
        // The print-to-file entry: shown disabled beside an installed printer.
        const QString fileText = QCoreApplication::translate("QPrintDialog", "Print to File (PDF)");
        const int fileIndex = printers ? printers->findText(fileText) : -1;
        const int index = !answer.queue             ? -1
                          : answer.queue->isEmpty() ? fileIndex
                          : printers                ? printers->findText(*answer.queue)
                                                    : -1;
        if (!dialog || (answer.queue && (!spin || index < 0))) {
            w->close();
            return;
        }
        seen->shown = true;
        seen->copiesOffered = spin ? spin->value() : -1;
        if (auto *file = w->findChild<QLineEdit *>(QStringLiteral("filename")))
            seen->fileOffered = file->text();
        seen->pageRangeOffered = dialog->testOption(QAbstractPrintDialog::PrintPageRange) ||
                                 dialog->testOption(QAbstractPrintDialog::PrintSelection) ||
                                 dialog->testOption(QAbstractPrintDialog::PrintCurrentPage);
        if (printers) {
            auto *model = qobject_cast<QStandardItemModel *>(printers->model());
            seen->fileEntry = fileIndex < 0 || !model               ? QStringLiteral("absent")
                              : model->item(fileIndex)->isEnabled() ? QStringLiteral("enabled")
                                                                    : QStringLiteral("disabled");
            seen->printerOffered = printers->currentText();
        }
        if (answer.queue)
            printers->setCurrentIndex(index);
        if (!answer.file.isEmpty())
            w->findChild<QLineEdit *>(QStringLiteral("filename"))->setText(answer.file);
        // The choices of pages, after the printer was chosen.
        seen->rangeChoices.clear();
        for (const char *name : {"printRange", "pagesRadioButton", "printCurrentPage",
                                 "printSelection", "pageSetCombo"})
            if (auto *choice = w->findChild<QWidget *>(QString::fromLatin1(name));
                choice && choice->isEnabledTo(w) && !choice->isHidden())
                seen->rangeChoices << QString::fromLatin1(name);
        const bool confirm = answer.copies > 0 && spin;
        if (confirm)
            spin->setValue(answer.copies);
        if (answer.then)
            answer.then();
        if (confirm)
            dialog->accept();
        else
            dialog->reject();
    });
}

} // namespace km5::test
