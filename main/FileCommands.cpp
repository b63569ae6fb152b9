#include "main/FileCommands.h"

#include "document/DateText.h"
#include "document/FieldCatalogue.h"
#include "document/NumberLedger.h"
#include "document/PassportFields.h"
#include "document/PassportFile.h"
#include "document/PassportHost.h"
#include "document/RecentFiles.h"
#include "document/SettingsFile.h"
#include "platform/AppServices.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/Int16.h"
#include "platform/MessageDlg.h"
#include "platform/NativeFileName.h"
#include "platform/ScreenFit.h"

#include <cmath>
#include <cstdlib>
#include <QFileDialog>

#include <sys/stat.h>

namespace km5 {

namespace {

const QString KmFilter = QStringLiteral("*.km5");

// A file in the sense of the file commands: an existing file, not a folder.
bool fileExists(const QString &path) {
    struct stat info {};
    return ::stat(nativePath(path).constData(), &info) == 0 && !S_ISDIR(info.st_mode);
}

} // namespace

FileCommands::FileCommands(PassportFields &fields, PassportHost &host, QWidget *window)
    : m_fields(fields), m_host(host), m_window(window) {}

QString FileCommands::noFileCaption() {
    return QStringLiteral("ПАСПОТР КМ-5");
}

// Each dialog is built on its first use and kept from then on, with the
// folder, name and view it was left with. Built at start, the three cost a
// quarter of the time before the window first showed (Qt's standard icons
// decoded for each).
QFileDialog *FileCommands::fileDialog(QFileDialog **dialog, const char *name, const QString &title,
                                      bool save) {
    if (*dialog)
        return *dialog;
    auto *made = new QFileDialog(m_window, title);
    made->setObjectName(QString::fromUtf8(name));
    made->setOption(QFileDialog::DontUseNativeDialog);
    made->setOption(QFileDialog::DontConfirmOverwrite);
    made->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    made->setFileMode(QFileDialog::AnyFile);
    made->setNameFilter(KmFilter);
    // Files of the old system are named like A123.KM5.
    made->setFilter(made->filter() & ~QDir::CaseSensitive);
    *dialog = made;
    return made;
}

void FileCommands::loadPassport(const QString &path) {
    // Taken before reading: a save by another workstation in between is
    // then asked about on the next write rather than overwritten unseen.
    FileSnapshot before = FileSnapshot::take(path);
    km5::LoadFromFile(m_fields, path);
    m_currentOnDisk = std::move(before);
    addRecentFile(path);
}

void FileCommands::openRecent(const QString &n) {
    if (!fileExists(n)) {
        removeRecentFile(n);
        MessageDlg(QStringLiteral("Файл ") + n +
                       QStringLiteral(" не существует и убран из списка последних файлов."),
                   MessageKind::Error, m_window);
        return;
    }
    openChosen(n);
}

QString FileCommands::runFileDialog(QFileDialog *dialog, const QString &name) {
    dialog->setDirectory(fileDialogFolder());
    dialog->selectFile(name);
    fitWhenShown(dialog);
    if (dialog->exec() != QDialog::Accepted)
        return {};
    const QString chosen = dialog->selectedFiles().value(0);
    // The dialog knows UTF-8 names only; a passport of the old system whose
    // Windows-1251 name reads as the one chosen is that very file.
    rememberFolderOf(chosen);
    return chosen;
}

void FileCommands::doOpen() {
    const QString n = runFileDialog(fileDialog(&m_openDialog, "OpenDialog", QString(), false),
                                    ExtractFileName(m_openName));
    if (!n.isEmpty())
        openChosen(n);
}

void FileCommands::openChosen(const QString &n) {
    m_openName = n;
    if (!fileExists(n)) {
        MessageDlg(QStringLiteral("Файл ") + n + QStringLiteral(" не существует."),
                   MessageKind::Error, m_window);
        return;
    }
    // Reading a passport never fails on its own: a binary, oversized or
    // unreadable file would leave every field as it was under that file's
    // name, as if it had been opened. Say so instead and change nothing.
    if (!IniFile(n).isReadable()) {
        MessageDlg(QStringLiteral("Файл ") + n +
                       QStringLiteral(" не читается или не является файлом паспорта."),
                   MessageKind::Error, m_window);
        return;
    }
    const QString caption = m_host.currentCaption();
    if (n == caption) {
        if (!MessageDlg(QStringLiteral("Файл ") + n +
                            QStringLiteral(" уже загружен. Загрузить файл снова?"),
                        MessageKind::Custom, m_window))
            return;
    } else if (caption != noFileCaption()) {
        if (!MessageDlg(
                QStringLiteral("При загрузке нового файла \n") + n +
                    QStringLiteral("\nданные в редакторе будут потеряны.\n Загрузить файл?"),
                MessageKind::Custom, m_window))
            return;
    }
    loadPassport(n);
    m_host.setCurrentCaption(n);
}

void FileCommands::doWrite() {
    const QString caption = m_host.currentCaption();
    const QString proposed =
        caption == noFileCaption() ? QStringLiteral("noname.km5") : ExtractFileName(caption);
    const QString chosen = runFileDialog(
        fileDialog(&m_saveDialog, "SaveDialog", QStringLiteral("Записать файл (как)"), true),
        proposed);
    if (chosen.isEmpty())
        return;
    // The old system's files often end in ".KM5": that is the passport
    // extension too, and changing its case would write a second file beside
    // the one chosen.
    const QString n = chosen.endsWith(QLatin1String(".km5"), Qt::CaseInsensitive)
                          ? chosen
                          : ChangeFileExt(chosen, QStringLiteral(".km5"));
    const auto mayOverwrite = [&n, this] {
        return MessageDlg(QStringLiteral("Файл ") + n +
                              QStringLiteral(" уже существует. Переписать данные в этот файл?"),
                          MessageKind::Custom, m_window);
    };
    const bool exists = fileExists(n);
    if (exists && n == caption) {
        if (!changedElsewhereMayBeOverwritten(n))
            return;
        writeCurrentFile(n);
        MessageDlg(QStringLiteral("Обновлен файл ") + n, MessageKind::Information, m_window);
    } else if (!exists) {
        // The current file, gone since it was read or written: another
        // workstation deleted it, or renamed it and its number lives on there.
        if (m_currentOnDisk.path() == n && m_currentOnDisk.existed() &&
            !MessageDlg(QStringLiteral("Файл ") + n +
                            QStringLiteral(" удалён или переименован на другом рабочем месте "
                                           "после загрузки. Записать его снова?"),
                        MessageKind::Custom, m_window))
            return;
        // A file of that name made meanwhile is asked about as if it had
        // been there before.
        if (createCurrentFile(n))
            MessageDlg(QStringLiteral("Создан файл ") + n, MessageKind::Information, m_window);
        else if (mayOverwrite())
            writeCurrentFile(n);
    } else if (mayOverwrite()) {
        writeCurrentFile(n);
    }
}

// Writes the passport to n, which becomes the current file, as it is now on
// disk.
void FileCommands::writeCurrentFile(const QString &n) {
    km5::SaveToFile(m_fields, n);
    becameCurrent(n);
}

// The first file that holds the number New passport reserved goes into the
// journal of numbers; a number edited away from the reserved one is the
// user's own and is not recorded as that reservation.
void FileCommands::recordFirstWrite(const QString &n) {
    if (!m_reservedNumber || m_fields.elementText(element("NumberProtocolEdit")) != m_reservedText)
        return;
    const int number = *m_reservedNumber;
    m_reservedNumber.reset();
    recordPassportSaved(number, n);
    tellLedgerNotice();
}

void FileCommands::tellLedgerNotice() {
    if (const QString notice = takeLedgerNotice(); !notice.isEmpty())
        MessageDlg(notice, MessageKind::Error, m_window);
}

// writeCurrentFile for a name that must be new; false, with nothing written,
// when the name is taken.
bool FileCommands::createCurrentFile(const QString &n) {
    if (!SaveToNewFile(m_fields, n))
        return false;
    becameCurrent(n);
    return true;
}

// n, just written, is the current file as it is now on disk.
void FileCommands::becameCurrent(const QString &n) {
    // Taken at once: the journal's line may wait for the settings file's lock.
    m_currentOnDisk = FileSnapshot::take(n);
    m_host.setCurrentCaption(n);
    addRecentFile(n);
    recordFirstWrite(n);
}

// The current file saved by another workstation since this window read or
// wrote it is overwritten only when the user says so.
bool FileCommands::changedElsewhereMayBeOverwritten(const QString &n) {
    if (m_currentOnDisk.path() != n || m_currentOnDisk.matchesDisk())
        return true;
    return MessageDlg(
        QStringLiteral("Файл ") + n +
            QStringLiteral(" изменён на другом рабочем месте после загрузки. Переписать его?"),
        MessageKind::Custom, m_window);
}

void FileCommands::doDelete() {
    const QString n = runFileDialog(
        fileDialog(&m_deleteDialog, "DeleteDialog", QStringLiteral("Убить файл !!!"), true),
        ExtractFileName(m_deleteName));
    if (n.isEmpty())
        return;
    m_deleteName = n;
    if (!MessageDlg(QStringLiteral("Вы действительно хотите убить файл ") + n +
                        QStringLiteral(" ???"),
                    MessageKind::Custom, m_window))
        return;
    if (deleteRegularFile(n))
        MessageDlg(QStringLiteral("Файл ") + n + QStringLiteral(" успешно уничтожен."),
                   MessageKind::Information, m_window);
    else
        MessageDlg(QStringLiteral("Файл ") + n + QStringLiteral(" не существует или не стирается."),
                   MessageKind::Error, m_window);
}

// ---------------------------------------------------------------- new passport, template

void FileCommands::doNew() {
    const QDate today = AppServices::today();
    const QString date = FormatDateText(today.day(), today.month(), today.year(), true);
    // The question shows the number as the file holds it now; another
    // workstation may take it while the question is open, so the number is
    // reserved only after Yes, and that reserved number is the passport's.
    const QString shown = passportNumberText(checkedAdd16(readNewPassportCount(), 1));
    if (!MessageDlg(QStringLiteral("Создать новый ПАСПОРТ КМ-5 ?\nс номером - ") + shown +
                        QStringLiteral("\nи датой - ") + date,
                    MessageKind::Custom, m_window))
        return;
    // A number that could not be reserved never reaches the fields.
    const int number = reserveNewPassportNumber();
    const QString text = passportNumberText(number);
    m_reservedNumber = number;
    m_reservedText = text;
    m_fields.setElementText(element("HeaderDataEdit"), date);
    m_fields.setElementText(element("NumberProtocolEdit"), text);
    tellLedgerNotice();
    if (text != shown)
        MessageDlg(
            QStringLiteral("Номер ") + shown +
                QStringLiteral(" уже выдан на другом рабочем месте. Паспорту присвоен номер ") +
                text + u'.',
            MessageKind::Information, m_window);
    if (!MessageDlg(QStringLiteral("Загрузить настройки из шаблона?"), MessageKind::Custom,
                    m_window))
        return;
    loadTemplate(m_fields);
    m_fields.setElementText(element("HeaderDataEdit"), date);
    m_fields.setElementText(element("NumberProtocolEdit"), text);
}

void FileCommands::doSamples() {
    if (!MessageDlg(QStringLiteral("Запомнить все поля ПАСПОРТА в качестве шаблона?"),
                    MessageKind::Custom, m_window))
        return;
    storeTemplate(m_fields); // keeps the count the file holds at that moment
}

} // namespace km5
