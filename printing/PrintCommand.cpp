#include "printing/PrintCommand.h"

#include "assets/Assets.h"
#include "assets/BlockDrawing.h"
#include "document/PassportFile.h"
#include "document/SettingsFile.h"
#include "platform/AppServices.h"
#include "platform/BatchProgress.h"
#include "platform/FileNames.h"
#include "platform/FileReplacement.h"
#include "platform/IniDocument.h"
#include "platform/MessageDlg.h"
#include "platform/PlatformError.h"
#include "platform/SaveFileDialog.h"
#include "printing/ArchivalPdf.h"
#include "printing/PageComposer.h"
#include "printing/PrinterSetupDialog.h"
#include "printing/SystemPrinter.h"

#include <algorithm>
#include <QAbstractButton>
#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPrintPreviewDialog>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QThreadPool>
#include <vector>

namespace km5 {

namespace {

// The spooler lists a job under at most this many characters of its title.
constexpr int TitleLimit = 31;

const QString BusyText =
    QStringLiteral("Формируется предыдущее задание печати. Дождитесь отправки задания Диспетчеру "
                   "печати (Print Manager).");

// Ends the open job without handing it over unless the copy went through, so
// an error never leaves a job open (an open job refuses every later Print).
class OpenJob {
public:
    explicit OpenJob(Printer &printer) : m_printer(printer), m_page(printer.beginDoc()) {}
    ~OpenJob() {
        if (m_printer.printing())
            m_printer.abortDoc();
    }
    OpenJob(const OpenJob &) = delete;
    OpenJob &operator=(const OpenJob &) = delete;
    QPainter &page() { return m_page; }
    void end() { m_printer.endDoc(); }

private:
    Printer &m_printer;
    QPainter &m_page;
};

// Where a printer is installed the print dialog shows its print-to-file
// choice, but disabled; with none, a PDF file is the only choice there is.
// Qt fills the dialog's printer list when the dialog is shown.
class PrintToFileDisabled : public QObject {
public:
    PrintToFileDisabled(QPrintDialog *dialog, bool printerInstalled) : m_dialog(dialog) {
        if (printerInstalled)
            dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_dialog && event->type() == QEvent::Show)
            disableFileEntry();
        return false;
    }

private:
    void disableFileEntry() {
        auto *printers = m_dialog->findChild<QComboBox *>(QStringLiteral("printers"));
        auto *model = printers ? qobject_cast<QStandardItemModel *>(printers->model()) : nullptr;
        if (!model)
            return;
        const QString file = QCoreApplication::translate("QPrintDialog", "Print to File (PDF)");
        for (int i = 0; i < model->rowCount(); ++i)
            if (QStandardItem *item = model->item(i); item && item->text() == file)
                item->setEnabled(false);
    }

    QPrintDialog *m_dialog;
};

// Marks a page being composed for the screen or a file, however it ends.
class Composing {
public:
    explicit Composing(bool &flag) : m_flag(flag) { m_flag = true; }
    ~Composing() { m_flag = false; }
    Composing(const Composing &) = delete;
    Composing &operator=(const Composing &) = delete;

private:
    bool &m_flag;
};

// The preview shows the page; printing goes through "Печать", one job per
// copy, and the paper through "Уст. принтера".
void hidePrintingActions(QPrintPreviewDialog &dialog) {
    const QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    const QString setup = QCoreApplication::translate("QPrintPreviewDialog", "Page setup");
    for (QAction *action : dialog.findChildren<QAction *>())
        if (action->text() == print || action->text() == setup)
            action->setVisible(false);
}

// The next dialog offers the file the user chose, not the numbered one of
// the last job.
struct KeepOutputFile {
    explicit KeepOutputFile(QPrinter &printer)
        : settings(printer), file(printer.outputFileName()) {}
    ~KeepOutputFile() { settings.setOutputFileName(file); }
    KeepOutputFile(const KeepOutputFile &) = delete;
    KeepOutputFile &operator=(const KeepOutputFile &) = delete;
    QPrinter &settings;
    const QString file;
};

const QString UnreadableText = QStringLiteral(": файл не читается или не паспорт");

// Files written at once while the pages are composed.
constexpr int PdfWriters = 4;

// The passport a file holds, as the editor shows it once the file is opened
// in a fresh window; false for a file that cannot be read whole.
bool readPassportFile(const QString &path, PlainPassport &fields) {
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
                 int leftOut, QWidget *parent) {
    QString text = doneText;
    if (leftOut > 0)
        text += QStringLiteral("\nПрервано, не обработано паспортов: ") + QString::number(leftOut) +
                QStringLiteral(".");
    if (!failures.isEmpty())
        text += QStringLiteral("\n") + failedHeading + QStringLiteral("\n") +
                failures.join(QLatin1Char('\n'));
    MessageDlg(text, failures.isEmpty() ? MessageKind::Information : MessageKind::Error, parent);
}

} // namespace

PrintCommand::PrintCommand(QWidget *window, const PassportFields *fields,
                           std::function<QString()> caption)
    : PrintCommand(window, fields, std::move(caption), std::make_unique<SystemPrinter>(),
                   blockDrawing().toImage(),
                   [](QPainter &p) { drawBlock(p, DrawingOutput::Paths); }) {}

PrintCommand::PrintCommand(QWidget *window, const PassportFields *fields,
                           std::function<QString()> caption, std::unique_ptr<Printer> printer,
                           const QImage &picture, std::function<void(QPainter &)> drawing)
    : m_window(window), m_fields(fields), m_caption(std::move(caption)),
      m_printer(std::move(printer)), m_picture(picture), m_drawing(std::move(drawing)) {}

PrintCommand::~PrintCommand() = default;

QString PrintCommand::jobTitle(const QString &caption, int copy) {
    const QString stamp = QStringLiteral("  Копия:%1").arg(copy, 3, 10, QLatin1Char('0'));
    return (ExtractFileName(caption) + stamp).left(TitleLimit);
}

QString PrintCommand::copyFileName(const QString &file, int copy, int copies) {
    if (copies <= 1 || file.isEmpty())
        return file;
    const QString number = QStringLiteral("-%1").arg(copy, 3, 10, QLatin1Char('0'));
    const QString name = ExtractFileName(file);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return file + number;
    const qsizetype at = file.size() - name.size() + dot;
    return file.left(at) + number + file.mid(at);
}

bool PrintCommand::busy() const {
    return m_printer->printing() || m_composing;
}

bool PrintCommand::refuseWhenBusy() {
    if (!busy())
        return false;
    MessageDlg(BusyText, MessageKind::Information, m_window);
    return true;
}

void PrintCommand::PrintClick() {
    if (refuseWhenBusy())
        return;
    const int copies = askCopies(m_window);
    if (copies == 0)
        return;
    QPrinter &settings = m_printer->settings();

    const KeepOutputFile chosen(settings);
    for (int copy = 1; copy <= copies; ++copy) {
        if (!chosen.file.isEmpty())
            settings.setOutputFileName(copyFileName(chosen.file, copy, copies));
        printCopy(*m_fields, m_caption(), copy);
    }
    MessageDlg(QStringLiteral("Задание на печать документа ") + ExtractFileName(m_caption()) +
                   QStringLiteral(" отправлено Диспетчеру печати (Print Manager)."),
               MessageKind::Information, m_window);
}

int PrintCommand::askCopies(QWidget *parent) {
    applyPendingSetup();
    QPrinter &settings = m_printer->settings();
    settings.setCopyCount(m_copies);
    QPrintDialog dialog(&settings, parent);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    PrintToFileDisabled printToFile(&dialog, !QPrinterInfo::availablePrinterNames().isEmpty());
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    const int copies = settings.copyCount();
    m_copies = copies;
    // Every job holds one copy; the copies are separate jobs.
    settings.setCopyCount(1);
    return copies;
}

void PrintCommand::printCopy(const PassportFields &fields, const QString &caption, int copy) {
    m_printer->setTitle(jobTitle(caption, copy));
    m_printer->setDocumentInfo(passportDocumentInfo(fields));
    OpenJob job(*m_printer);
    // The page values follow the printable area of this very job.
    PageComposer(&fields, m_picture, m_drawing).composePage(job.page());
    job.end();
}

double PrintCommand::pageScale() const {
    const QPrinter &page = m_printer->settings();
    try {
        return PageComposer::pageValues(page.width(), page.height()).M;
    } catch (const PlatformError &) {
        return 0;
    }
}

void PrintCommand::copyPage(QPrinter &to) const {
    const QPrinter &from = m_printer->settings();
    if (from.outputFormat() == QPrinter::NativeFormat && !from.printerName().isEmpty())
        to.setPrinterName(from.printerName());
    else
        to.setOutputFormat(QPrinter::PdfFormat);
    to.setResolution(from.resolution());
    to.setFullPage(from.fullPage());
    to.setPageLayout(from.pageLayout());
}

void PrintCommand::PreviewClick() {
    if (refuseWhenBusy())
        return;
    applyPendingSetup();
    QPrinter page(QPrinter::HighResolution);
    copyPage(page);
    QPrintPreviewDialog dialog(&page, m_window);
    dialog.setObjectName(QStringLiteral("PreviewDialog"));
    dialog.setWindowTitle(QStringLiteral("Предварительный просмотр"));
    hidePrintingActions(dialog);
    // Qt asks for the page from inside its own event handling, where no
    // error may pass: it is kept, the dialog closed, and raised after it.
    std::optional<PlatformError> error;
    QObject::connect(
        &dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *printer) {
            if (error || m_composing)
                return;
            const Composing composing(m_composing);
            QPainter painter(printer);
            try {
                PageComposer(m_fields, m_picture, m_drawing).composePage(painter);
            } catch (const PlatformError &e) {
                error = e;
                QMetaObject::invokeMethod(&dialog, &QDialog::reject, Qt::QueuedConnection);
            }
        });
    dialog.exec();
    if (error)
        throw *error;
}

void PrintCommand::SavePdfClick() {
    if (refuseWhenBusy())
        return;
    if (!m_pdfDialog) {
        m_pdfDialog = newSaveFileDialog(m_window, QStringLiteral("Сохранить в PDF"),
                                        QStringLiteral("PdfDialog"), QStringLiteral("*.pdf"));
    }
    // The passport's own name and folder; "noname" in the passports' folder
    // before it has a file.
    const QString caption = m_caption();
    const QString name = ExtractFileName(caption);
    if (name != caption) {
        m_pdfDialog->setDirectory(QFileInfo(caption).absolutePath());
        m_pdfDialog->selectFile(ChangeFileExt(name, QStringLiteral(".pdf")));
    } else {
        m_pdfDialog->setDirectory(fileDialogFolder());
        m_pdfDialog->selectFile(QStringLiteral("noname.pdf"));
    }
    const QString path = chooseSavePath(*m_pdfDialog, QStringLiteral(".pdf"), m_window);
    if (path.isEmpty())
        return;
    writePdf(path);
}

void PrintCommand::writePdf(const QString &path) {
    if (refuseWhenBusy())
        return;
    applyPendingSetup();
    const Composing composing(m_composing);
    writePdfPage(*m_fields, path);
}

void PrintCommand::writePdfPage(const PassportFields &fields, const QString &path) {
    // Composed in memory, finished, then written beside the file under
    // another name and put in its place only when it is complete.
    const QByteArray bytes = composePdf(fields, path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw PlatformError::unableToWrite(path);
}

QByteArray PrintCommand::composePdf(const PassportFields &fields, const QString &path) {
    const PdfDocumentInfo info = passportDocumentInfo(fields);
    QBuffer page;
    page.open(QIODevice::WriteOnly);
    {
        QPrinter printing(QPrinter::HighResolution);
        copyPage(printing);
        QPdfWriter pdf(&page);
        pdf.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
        pdf.setResolution(printing.resolution());
        pdf.setPageLayout(printing.pageLayout());
        pdf.setTitle(info.title);
        pdf.setCreator(info.creator);
        QPainter painter;
        if (!painter.begin(&pdf))
            throw PlatformError::unableToWrite(path);
        PageComposer(&fields, m_picture, m_drawing).composePage(painter);
        if (!painter.end())
            throw PlatformError::unableToWrite(path);
    }
    return finishArchivalPdf(page.data(), info).value_or(page.data());
}

QString PrintCommand::pdfFileName(const QString &folder, const QString &passportPath) {
    return QDir(folder).filePath(
        ChangeFileExt(ExtractFileName(passportPath), QStringLiteral(".pdf")));
}

QStringList PrintCommand::writePdfFiles(const QStringList &paths, const QStringList &pdfPaths,
                                        const std::function<bool(int)> &step) {
    if (refuseWhenBusy())
        return {};
    applyPendingSetup();
    const Composing composing(m_composing);
    const qsizetype count = std::min(paths.size(), pdfPaths.size());
    // Each page is composed here, in memory, and its file written on another
    // thread while the next page is composed: a file is complete on the disk
    // only after a wait that drawing the next page can fill.
    std::vector<QString> failures(static_cast<std::size_t>(count));
    QThreadPool writers;
    writers.setMaxThreadCount(PdfWriters);
    for (qsizetype i = 0; i < count; ++i) {
        if (step && !step(int(i)))
            break;
        const QString name = ExtractFileName(paths[i]);
        PlainPassport fields;
        if (!readPassportFile(paths[i], fields)) {
            failures[std::size_t(i)] = name + UnreadableText;
            continue;
        }
        try {
            writers.start([&failures, i, name, path = pdfPaths[i],
                           bytes = composePdf(fields, pdfPaths[i])] {
                if (!FileReplacement::write(path, bytes))
                    failures[std::size_t(i)] =
                        name + QStringLiteral(": ") + PlatformError::unableToWrite(path).message();
            });
        } catch (const PlatformError &e) {
            failures[std::size_t(i)] = name + QStringLiteral(": ") + e.message();
        }
    }
    writers.waitForDone();
    QStringList lines;
    for (const QString &failure : failures)
        if (!failure.isEmpty())
            lines << failure;
    return lines;
}

void PrintCommand::SavePdfFilesClick(const QStringList &paths, QWidget *parent) {
    if (paths.isEmpty() || refuseWhenBusy())
        return;
    QFileDialog dialog(parent, QStringLiteral("Сохранить выбранные в PDF"));
    dialog.setObjectName(QStringLiteral("PdfFolderDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setDirectory(m_pdfFolder.isEmpty() ? QFileInfo(paths.front()).absolutePath()
                                              : m_pdfFolder);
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
    const QStringList failures = writePdfFiles(from, to, [&](int i) {
        done = i;
        return progress.step(i);
    });
    if (!progress.wasCanceled())
        done = int(from.size());
    reportBatch(QStringLiteral("Сохранено файлов PDF в папке ") + folder + QStringLiteral(": ") +
                    QString::number(done - failures.size()) + QStringLiteral("."),
                QStringLiteral("Не сохранены:"), skipped + failures, int(from.size()) - done,
                parent);
}

void PrintCommand::PrintFilesClick(const QStringList &paths, QWidget *parent) {
    if (paths.isEmpty() || refuseWhenBusy())
        return;
    const int copies = askCopies(parent);
    if (copies == 0)
        return;
    QPrinter &settings = m_printer->settings();
    // Printed to a file, every job gets a numbered name of its own.
    const KeepOutputFile chosen(settings);
    const int jobs = int(paths.size()) * copies;
    int job = 0;
    BatchProgress progress(parent, QStringLiteral("Печать выбранных"),
                           QStringLiteral("Печать паспортов: "), int(paths.size()));
    QStringList failures;
    int done = 0;
    for (; done < paths.size(); ++done) {
        if (!progress.step(done))
            break;
        const QString &path = paths[done];
        PlainPassport fields;
        if (!readPassportFile(path, fields)) {
            failures << ExtractFileName(path) + UnreadableText;
            job += copies;
            continue;
        }
        try {
            for (int copy = 1; copy <= copies; ++copy) {
                ++job;
                if (!chosen.file.isEmpty())
                    settings.setOutputFileName(copyFileName(chosen.file, job, jobs));
                printCopy(fields, path, copy);
            }
        } catch (const PlatformError &e) {
            failures << ExtractFileName(path) + QStringLiteral(": ") + e.message();
        }
    }
    reportBatch(QStringLiteral("Задания на печать отправлены Диспетчеру печати (Print Manager). "
                               "Паспортов: ") +
                    QString::number(done - failures.size()) + QStringLiteral("."),
                QStringLiteral("Не напечатаны:"), failures, int(paths.size()) - done, parent);
}

void PrintCommand::SetPrinterClick() {
    applyPendingSetup();
    PrinterSetupDialog dialog(m_printer->settings(), m_window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_pendingSetup = Setup{dialog.printerName(), dialog.pageSize(), dialog.orientation()};
    // A job or page being formed keeps its printer and page; the choice
    // applies after it.
    if (!busy())
        applyPendingSetup();
}

void PrintCommand::applyPendingSetup() {
    if (!m_pendingSetup || busy())
        return;
    const Setup setup = *m_pendingSetup;
    m_pendingSetup.reset();
    QPrinter &settings = m_printer->settings();
    if (setup.printerName.isEmpty()) {
        settings.setOutputFormat(QPrinter::PdfFormat);
    } else {
        settings.setOutputFormat(QPrinter::NativeFormat);
        settings.setPrinterName(setup.printerName);
    }
    settings.setPageSize(setup.pageSize);
    settings.setPageOrientation(setup.orientation);
}

} // namespace km5
