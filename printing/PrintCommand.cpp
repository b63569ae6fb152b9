#include "printing/PrintCommand.h"

#include "assets/Assets.h"
#include "document/SettingsFile.h"
#include "platform/FileNames.h"
#include "platform/MessageDlg.h"
#include "platform/PlatformError.h"
#include "printing/PageComposer.h"
#include "printing/PrinterSetupDialog.h"
#include "printing/SystemPrinter.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPrintPreviewDialog>
#include <QSaveFile>
#include <QStandardItemModel>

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

} // namespace

PrintCommand::PrintCommand(QWidget *window, const PassportFields *fields,
                           std::function<QString()> caption)
    : PrintCommand(window, fields, std::move(caption), std::make_unique<SystemPrinter>(),
                   blockDrawing().toImage()) {}

PrintCommand::PrintCommand(QWidget *window, const PassportFields *fields,
                           std::function<QString()> caption, std::unique_ptr<Printer> printer,
                           const QImage &picture)
    : m_window(window), m_fields(fields), m_caption(std::move(caption)),
      m_printer(std::move(printer)), m_picture(picture) {}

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
    applyPendingSetup();
    QPrinter &settings = m_printer->settings();
    settings.setCopyCount(m_copies);
    QPrintDialog dialog(&settings, m_window);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    PrintToFileDisabled printToFile(&dialog, !QPrinterInfo::availablePrinterNames().isEmpty());
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int copies = settings.copyCount();
    m_copies = copies;
    // Every job holds one copy; the copies are separate jobs.
    settings.setCopyCount(1);

    // The next dialog offers the file the user chose, not a numbered one.
    struct RestoreFile {
        QPrinter &settings;
        QString file;
        ~RestoreFile() { settings.setOutputFileName(file); }
    } chosen{settings, settings.outputFileName()};
    for (int copy = 1; copy <= copies; ++copy) {
        if (!chosen.file.isEmpty())
            settings.setOutputFileName(copyFileName(chosen.file, copy, copies));
        printCopy(copy);
    }
    MessageDlg(QStringLiteral("Задание на печать документа ") + ExtractFileName(m_caption()) +
                   QStringLiteral(" отправлено Диспетчеру печати (Print Manager)."),
               MessageKind::Information, m_window);
}

void PrintCommand::printCopy(int copy) {
    m_printer->setTitle(jobTitle(m_caption(), copy));
    OpenJob job(*m_printer);
    // The page values follow the printable area of this very job.
    PageComposer(m_fields, m_picture).composePage(job.page());
    job.end();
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
                PageComposer(m_fields, m_picture).composePage(painter);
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
        m_pdfDialog = new QFileDialog(m_window, QStringLiteral("Сохранить в PDF"));
        m_pdfDialog->setObjectName(QStringLiteral("PdfDialog"));
        m_pdfDialog->setOption(QFileDialog::DontUseNativeDialog);
        m_pdfDialog->setOption(QFileDialog::DontConfirmOverwrite);
        m_pdfDialog->setAcceptMode(QFileDialog::AcceptSave);
        m_pdfDialog->setFileMode(QFileDialog::AnyFile);
        m_pdfDialog->setNameFilter(QStringLiteral("*.pdf"));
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
    if (m_pdfDialog->exec() != QDialog::Accepted)
        return;
    QString path = m_pdfDialog->selectedFiles().value(0);
    if (path.isEmpty())
        return;
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    if (QFileInfo::exists(path) && !MessageDlg(QStringLiteral("Файл ") + path +
                                                   QStringLiteral(" уже существует. Заменить его?"),
                                               MessageKind::Custom, m_window))
        return;
    writePdf(path);
    MessageDlg(QStringLiteral("Создан файл ") + path, MessageKind::Information, m_window);
}

void PrintCommand::writePdf(const QString &path) {
    if (refuseWhenBusy())
        return;
    applyPendingSetup();
    const Composing composing(m_composing);
    // Written beside the file under another name and put in its place only
    // when the page is complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw PlatformError::unableToWrite(path);
    {
        QPrinter printing(QPrinter::HighResolution);
        copyPage(printing);
        QPdfWriter pdf(&file);
        pdf.setResolution(printing.resolution());
        pdf.setPageLayout(printing.pageLayout());
        pdf.setTitle(ExtractFileName(m_caption()));
        pdf.setCreator(QStringLiteral("ПАСПОРТ ВТК"));
        QPainter painter;
        if (!painter.begin(&pdf))
            throw PlatformError::unableToWrite(path);
        PageComposer(m_fields, m_picture).composePage(painter);
        if (!painter.end())
            throw PlatformError::unableToWrite(path);
    }
    if (!file.commit())
        throw PlatformError::unableToWrite(path);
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
