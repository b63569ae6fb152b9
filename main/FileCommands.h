#pragma once

#include "platform/FileSnapshot.h"

#include <optional>
#include <QString>

class QFileDialog;

namespace km5 {

class TMainForm;

// The file commands of the main window: Open, Write (as), Delete, New
// passport and Approve template, with their file dialogs and questions. The
// window keeps the passport's fields; these commands read and fill them
// through it and take its caption as the current file.
class FileCommands {
public:
    explicit FileCommands(TMainForm *form);

    void doNew();
    void doOpen();
    // Open without the file dialog, on a name given from outside.
    void openChosen(const QString &n);
    void doWrite();
    void doDelete();
    void doSamples();
    // One of the last files: opened as Open does; one that is gone leaves
    // the list with a message.
    void openRecent(const QString &n);

    // LoadFromFile on the current file, remembering it as read.
    void loadPassport(const QString &path);

private:
    QString runFileDialog(QFileDialog *dialog, const QString &name);
    QFileDialog *fileDialog(QFileDialog **dialog, const char *name, const QString &title,
                            bool save);
    void writeCurrentFile(const QString &n);
    bool createCurrentFile(const QString &n);
    void becameCurrent(const QString &n);
    bool changedElsewhereMayBeOverwritten(const QString &n);
    void recordFirstWrite(const QString &n);
    void tellLedgerNotice();

    TMainForm *const m_form;
    QFileDialog *m_openDialog = nullptr;
    QFileDialog *m_saveDialog = nullptr;
    QFileDialog *m_deleteDialog = nullptr;
    QString m_openName;   // the open dialog's name from its previous use
    QString m_deleteName; // the delete dialog's
    // The current file as this window last read or wrote it, to see whether
    // another workstation has saved it since.
    FileSnapshot m_currentOnDisk;
    // The number New passport last reserved, until a file first holds it.
    std::optional<int> m_reservedNumber;
    QString m_reservedText;
};

} // namespace km5
