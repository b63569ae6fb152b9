#include "printing/PrintCommand.h"

#include "assets/Assets.h"
#include "platform/FileNames.h"
#include "platform/MessageDlg.h"
#include "printing/PageComposer.h"
#include "printing/PrinterSetupDialog.h"
#include "printing/SystemPrinter.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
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

void PrintCommand::PrintClick() {
    if (m_printer->printing()) {
        MessageDlg(BusyText, MessageKind::Information, m_window);
        return;
    }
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

void PrintCommand::SetPrinterClick() {
    applyPendingSetup();
    PrinterSetupDialog dialog(m_printer->settings(), m_window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_pendingSetup = Setup{dialog.printerName(), dialog.pageSize(), dialog.orientation()};
    // A job being formed keeps its printer and page; the choice applies after it.
    if (!m_printer->printing())
        applyPendingSetup();
}

void PrintCommand::applyPendingSetup() {
    if (!m_pendingSetup || m_printer->printing())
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
