#pragma once

#include "platform/FileSnapshot.h"

#include <optional>
#include <QString>

class QFileDialog;
class QWidget;

namespace km5 {

class PassportFields;
class PassportHost;

// The file commands of the main window: Open, Write (as), Delete, New
// passport and Approve template, with their file dialogs and questions. They
// read and fill the passport through its fields and take the host's caption
// as the current file (noFileCaption while there is none); their dialogs and
// messages come over `window`. Fields and host outlive the commands.
class FileCommands {
public:
    FileCommands(PassportFields &fields, PassportHost &host, QWidget *window);

    // The caption before any file is opened or written.
    static QString noFileCaption(); // "ПАСПОТР КМ-5"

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

    // The passport of that file read into the fields, the file remembered as
    // read; the caption is left to the caller.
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

    PassportFields &m_fields;
    PassportHost &m_host;
    QWidget *const m_window;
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
