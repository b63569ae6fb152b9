#include "printing/BatchOutput.h"

#include "document/PassportFile.h"
#include "platform/AppServices.h"
#include "platform/BatchProgress.h"
#include "platform/FileNames.h"
#include "platform/FileReplacement.h"
#include "platform/IniDocument.h"
#include "platform/IniFile.h"
#include "platform/MessageDlg.h"
#include "platform/PlatformError.h"
#include "platform/ScreenFit.h"
#include "printing/Composing.h"
#include "printing/PrintCommand.h"
#include "printing/Printer.h"

#include <algorithm>
#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrinter>
#include <QThreadPool>
#include <utility>
#include <vector>

namespace km5 {

namespace {

const QString UnreadableText = QStringLiteral(": файл не читается или не паспорт");

// Files written at once while the pages are composed.
constexpr int PdfWriters = 4;

// The passport a file holds, as the editor shows it once the file is opened
// in a fresh window (the fields' mirrors run as the window's do); false for a
// file that cannot be read whole.
bool readPassportFile(const QString &path, EditorPassport &fields) {
    if (!isRegularFile(path))
        return false;
    // Read once; a file that is unreadable, binary or too large reads as
    // empty, and a file with none of the passport's sections is none.
    const IniDocument document = IniFile(path).load();
    if (!document.hasSection(QStringLiteral("Header")) &&
        !document.hasSection(QStringLiteral("CommonData")) &&
        !document.hasSection(QStringLiteral("Sign")))
        return false;
    readPassport(document, fields);
    return true;
}

// A file that is there already, asked about once: Yes, Yes to all, No (this
// file is left out) or Cancel (nothing is written).
enum class Replace { Yes, All, No, Cancel };
Replace askReplace(const QString &path, QWidget *parent) {
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText);
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(ExtractFileName(AppServices::exeName()));
    box.setText(QStringLiteral("Файл ") + path + QStringLiteral(" уже существует. Заменить его?"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No |
                           QMessageBox::Cancel);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
    box.button(QMessageBox::YesToAll)->setText(QStringLiteral("Да для всех"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Отмена"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    switch (clicked ? box.standardButton(clicked) : QMessageBox::Cancel) {
    case QMessageBox::Yes:
        return Replace::Yes;
    case QMessageBox::YesToAll:
        return Replace::All;
    case QMessageBox::No:
        return Replace::No;
    default:
        return Replace::Cancel;
    }
}

// The end of a command on many passports: what was done, what failed and
// why, and how many were left when the user cancelled.
void reportBatch(const QString &doneText, const QString &failedHeading, const QStringList &failures,
                 int leftOut, QWidget *parent, const QString &notArchivalHeading = {},
                 const QStringList &notArchival = {}) {
    QString text = doneText;
    if (!notArchival.isEmpty())
        text += QStringLiteral("\n") + notArchivalHeading + QStringLiteral("\n") +
                notArchival.join(QLatin1Char('\n'));
    if (leftOut > 0)
        text += QStringLiteral("\nПрервано, не обработано паспортов: ") + QString::number(leftOut) +
                QStringLiteral(".");
    if (!failures.isEmpty())
        text += QStringLiteral("\n") + failedHeading + QStringLiteral("\n") +
                failures.join(QLatin1Char('\n'));
    MessageDlg(text, failures.isEmpty() ? MessageKind::Information : MessageKind::Error, parent);
}
} // namespace

BatchOutput::BatchOutput(PrintCommand &command) : m_command(command) {}

QString BatchOutput::pdfFileName(const QString &folder, const QString &passportPath) {
    return QDir(folder).filePath(
        ChangeFileExt(ExtractFileName(passportPath), QStringLiteral(".pdf")));
}

QStringList BatchOutput::writePdfFiles(const QStringList &paths, const QStringList &pdfPaths,
                                       const std::function<bool(int)> &step,
                                       QStringList *notArchival) {
    if (m_command.refuseWhenBusy())
        return {};
    m_command.applyPendingSetup();
    const Composing composing(m_command.m_composing);
    const qsizetype count = std::min(paths.size(), pdfPaths.size());
    // Each page is composed here, in memory, and its file written on another
    // thread while the next page is composed: a file is complete on the disk
    // only after a wait that drawing the next page can fill.
    std::vector<QString> failures(static_cast<std::size_t>(count));
    std::vector<char> archival(static_cast<std::size_t>(count), 1);
    QThreadPool writers;
    writers.setMaxThreadCount(PdfWriters);
    for (qsizetype i = 0; i < count; ++i) {
        if (step && !step(int(i)))
            break;
        const QString name = ExtractFileName(paths[i]);
        EditorPassport fields;
        if (!readPassportFile(paths[i], fields)) {
            failures[std::size_t(i)] = name + UnreadableText;
            continue;
        }
        try {
            bool finished = true;
            QByteArray bytes = m_command.composePdf(fields, pdfPaths[i], &finished);
            archival[std::size_t(i)] = finished;
            writers.start([&failures, i, name, path = pdfPaths[i], bytes = std::move(bytes)] {
                if (!FileReplacement::write(path, bytes, FileReplacement::InPlace::Padded))
                    failures[std::size_t(i)] =
                        name + QStringLiteral(": ") + PlatformError::unableToWrite(path).message();
            });
        } catch (const PlatformError &e) {
            failures[std::size_t(i)] = name + QStringLiteral(": ") + e.message();
        }
    }
    writers.waitForDone();
    QStringList lines;
    for (std::size_t i = 0; i < failures.size(); ++i) {
        if (!failures[i].isEmpty())
            lines << failures[i];
        else if (!archival[i] && notArchival)
            *notArchival << ExtractFileName(pdfPaths[qsizetype(i)]);
    }
    return lines;
}

void BatchOutput::savePdfFiles(const QStringList &paths, QWidget *parent) {
    if (paths.isEmpty() || m_command.refuseWhenBusy())
        return;
    QFileDialog dialog(parent, QStringLiteral("Сохранить выбранные в PDF"));
    dialog.setObjectName(QStringLiteral("PdfFolderDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setDirectory(m_pdfFolder.isEmpty() ? QFileInfo(paths.front()).absolutePath()
                                              : m_pdfFolder);
    fitWhenShown(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString folder = dialog.selectedFiles().value(0);
    if (folder.isEmpty())
        return;
    m_pdfFolder = folder;

    // Every question comes before the first file is written.
    QStringList from, to, skipped;
    bool replaceAll = false;
    for (const QString &path : paths) {
        const QString pdf = pdfFileName(folder, path);
        // "A.km5" and "a.KM5" would both make "A.pdf": the second one is
        // left out rather than written over the first.
        if (to.contains(pdf)) {
            skipped << ExtractFileName(path) + QStringLiteral(": файл ") + pdf +
                           QStringLiteral(" уже получил другой паспорт");
            continue;
        }
        if (QFileInfo::exists(pdf) && !replaceAll) {
            switch (askReplace(pdf, parent)) {
            case Replace::All:
                replaceAll = true;
                break;
            case Replace::Yes:
                break;
            case Replace::No:
                continue;
            case Replace::Cancel:
                return;
            }
        }
        from << path;
        to << pdf;
    }
    BatchProgress progress(parent, dialog.windowTitle(), QStringLiteral("Сохранение в PDF: "),
                           int(from.size()));
    int done = 0;
    QStringList notArchival;
    const QStringList failures = writePdfFiles(
        from, to,
        [&](int i) {
            done = i;
            return progress.step(i);
        },
        &notArchival);
    if (!progress.wasCanceled())
        done = int(from.size());
    reportBatch(QStringLiteral("Сохранено файлов PDF в папке ") + folder + QStringLiteral(": ") +
                    QString::number(done - failures.size()) + QStringLiteral("."),
                QStringLiteral("Не сохранены:"), skipped + failures, int(from.size()) - done,
                parent, QStringLiteral("Сохранены не в формате PDF/A (обычным PDF, не архивным):"),
                notArchival);
}

void BatchOutput::printFiles(const QStringList &paths, QWidget *parent) {
    if (paths.isEmpty() || m_command.refuseWhenBusy())
        return;
    const int copies =
        m_command.askCopies(parent, ChangeFileExt(paths.first(), QStringLiteral(".pdf")));
    if (copies == 0)
        return;
    QPrinter &settings = m_command.m_printer->settings();
    // Printed to a file, every job gets a numbered name of its own.
    const PrintCommand::KeepOutputFile chosen(settings);
    const int jobs = int(paths.size()) * copies;
    int job = 0;
    BatchProgress progress(parent, QStringLiteral("Печать выбранных"),
                           QStringLiteral("Печать паспортов: "), int(paths.size()));
    QStringList failures, notArchival;
    int done = 0;
    for (; done < paths.size(); ++done) {
        if (!progress.step(done))
            break;
        const QString &path = paths[done];
        EditorPassport fields;
        if (!readPassportFile(path, fields)) {
            failures << ExtractFileName(path) + UnreadableText;
            job += copies;
            continue;
        }
        try {
            bool archival = true;
            for (int copy = 1; copy <= copies; ++copy) {
                ++job;
                if (!chosen.file.isEmpty())
                    settings.setOutputFileName(PrintCommand::copyFileName(chosen.file, job, jobs));
                archival = m_command.printCopy(fields, path, copy) && archival;
            }
            if (!archival)
                notArchival << ExtractFileName(path);
        } catch (const PlatformError &e) {
            failures << ExtractFileName(path) + QStringLiteral(": ") + e.message();
        }
    }
    reportBatch(QStringLiteral("Задания на печать отправлены Диспетчеру печати (Print Manager). "
                               "Паспортов: ") +
                    QString::number(done - failures.size()) + QStringLiteral("."),
                QStringLiteral("Не напечатаны:"), failures, int(paths.size()) - done, parent,
                QStringLiteral("Отправлены не в формате PDF/A (обычным PDF, не архивным):"),
                notArchival);
}

} // namespace km5
