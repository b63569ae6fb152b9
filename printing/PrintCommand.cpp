#include "printing/PrintCommand.h"

#include "assets/Assets.h"
#include "assets/BlockDrawing.h"
#include "document/SettingsFile.h"
#include "platform/FileNames.h"
#include "platform/MessageDlg.h"
#include "platform/PlatformError.h"
#include "platform/SaveFileDialog.h"
#include "platform/ScreenFit.h"
#include "printing/ArchivalPdf.h"
#include "printing/BatchOutput.h"
#include "printing/Composing.h"
#include "printing/PageComposer.h"
#include "printing/PassportPdfInfo.h"
#include "printing/PrintDialogChoices.h"
#include "printing/PrinterSetupDialog.h"
#include "printing/SystemPrinter.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <utility>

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

// One paper: the same size under the same name (a printer may list a size
// twice, as itself and borderless).
bool samePaper(const QPageSize &a, const QPageSize &b) {
    return a.isEquivalentTo(b) && a.key() == b.key();
}

// A page whose PDF could not be finished as PDF/A still goes out, as the
// plain PDF Qt wrote; the lab must know it is not archival.
const QString NotArchivalFile =
    QStringLiteral("Файл не в формате PDF/A: сохранён обычный PDF, не архивный.");
const QString NotArchivalJob =
    QStringLiteral("Задание передано не в формате PDF/A: обычным PDF, не архивным.");

} // namespace

PrintCommand::KeepOutputFile::KeepOutputFile(QPrinter &printer)
    : settings(printer), file(printer.outputFileName()) {}

PrintCommand::KeepOutputFile::~KeepOutputFile() {
    settings.setOutputFileName(file);
}

PrintCommand::PrintCommand(QWidget *window, const PassportFields *fields, const PassportHost *host)
    : PrintCommand(window, fields, host, std::make_unique<SystemPrinter>(),
                   blockDrawing().toImage(),
                   [](QPainter &p) { drawBlock(p, DrawingOutput::Paths); }) {}

PrintCommand::PrintCommand(QWidget *window, const PassportFields *fields, const PassportHost *host,
                           std::unique_ptr<Printer> printer, const QImage &picture,
                           std::function<void(QPainter &)> drawing)
    : m_window(window), m_fields(fields), m_host(host), m_printer(std::move(printer)),
      m_picture(picture), m_drawing(std::move(drawing)),
      m_batch(std::make_unique<BatchOutput>(*this)) {}

PrintCommand::~PrintCommand() = default;

QString PrintCommand::jobTitle(const QString &caption, int copy) {
    const QString stamp = QStringLiteral("  Копия:%1").arg(copy, 3, 10, QLatin1Char('0'));
    return QString(ExtractFileName(caption) + stamp).left(TitleLimit);
}

QString PrintCommand::copyFileName(const QString &file, int copy, int copies) {
    if (copies <= 1 || file.isEmpty())
        return file;
    const QString number = QStringLiteral("-%1").arg(copy, 3, 10, QLatin1Char('0'));
    const QString name = ExtractFileName(file);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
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
    const int copies = askCopies(m_window, proposedPdfFile());
    if (copies == 0)
        return;
    QPrinter &settings = m_printer->settings();

    const KeepOutputFile chosen(settings);
    bool archival = true;
    for (int copy = 1; copy <= copies; ++copy) {
        if (!chosen.file.isEmpty())
            settings.setOutputFileName(copyFileName(chosen.file, copy, copies));
        archival = printCopy(*m_fields, m_host->currentCaption(), copy) && archival;
    }
    MessageDlg(QStringLiteral("Задание на печать документа ") +
                   ExtractFileName(m_host->currentCaption()) +
                   QStringLiteral(" отправлено Диспетчеру печати (Print Manager).") +
                   (archival ? QString() : QStringLiteral("\n") + NotArchivalJob),
               MessageKind::Information, m_window);
}

QString PrintCommand::proposedPdfFile() const {
    const QString caption = m_host->currentCaption();
    const QString name = ExtractFileName(caption);
    if (name != caption)
        return QFileInfo(caption).absolutePath() + QLatin1Char('/') +
               ChangeFileExt(name, QStringLiteral(".pdf"));
    return QDir(fileDialogFolder()).filePath(QStringLiteral("noname.pdf"));
}

int PrintCommand::askCopies(QWidget *parent, const QString &proposedFile) {
    applyPendingSetup();
    QPrinter &settings = m_printer->settings();
    settings.setCopyCount(m_copies);
    // The printer and page before the dialog: its page comes back when the
    // user returns to it in the dialog, and any other printer brings its own.
    const QString before = outputName(settings);
    const QPageLayout page = settings.pageLayout();
    QPrintDialog dialog(&settings, parent);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    const auto ownPage = [&] {
        const QString chosen = outputName(settings);
        if (chosen == before)
            settings.setPageLayout(page);
        else
            SystemPrinter::setPaper(settings, paperFor(chosen));
    };
    // A file the user chose stays offered; Qt's own proposal (print.pdf in
    // the working or home folder) or the one made last time gives way to the
    // passport's.
    const QString file = settings.outputFileName();
    const bool propose = file.isEmpty() || file == m_proposedFile;
    PrintDialogChoices choices(&dialog, before, propose ? proposedFile : QString(), ownPage);
    if (propose)
        m_proposedFile = proposedFile;
    fitWhenShown(&dialog);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // On confirmation Qt gives the printer its default paper, unless the
    // user set the page in the dialog's properties.
    if (accepted && !choices.propertiesShown())
        ownPage();
    // Qt puts a printer picked in the dialog into the settings at once; a
    // cancelled dialog leaves the printer and page as they were.
    if (!accepted && outputName(settings) != before) {
        if (before.isEmpty()) {
            settings.setOutputFormat(QPrinter::PdfFormat);
        } else {
            settings.setOutputFormat(QPrinter::NativeFormat);
            settings.setPrinterName(before);
        }
        settings.setPageLayout(page);
    }
    settings.setResolution(SystemPrinter::pageResolution(settings));
    if (!accepted)
        return 0;
    const int copies = settings.copyCount();
    m_copies = copies;
    // Every job holds one copy; the copies are separate jobs.
    settings.setCopyCount(1);
    return copies;
}

bool PrintCommand::printCopy(const PassportFields &fields, const QString &caption, int copy) {
    m_printer->setTitle(jobTitle(caption, copy));
    m_printer->setDocumentInfo(passportDocumentInfo(fields));
    OpenJob job(*m_printer);
    // The page values follow the printable area of this very job.
    PageComposer(&fields, m_picture, m_drawing).composePage(job.page());
    job.end();
    return m_printer->lastJobArchival();
}

double PrintCommand::pageScale() const {
    const QPrinter &page = m_printer->settings();
    try {
        return PageComposer::pageValues(page.width(), page.height()).M;
    } catch (const PlatformError &) {
        return 0;
    }
}

QString PrintCommand::outputName(const QPrinter &printer) {
    return printer.outputFormat() == QPrinter::NativeFormat ? printer.printerName() : QString();
}

QPageSize PrintCommand::paperFor(const QString &printerName) const {
    const auto chosen = m_chosenPapers.find(printerName);
    return chosen != m_chosenPapers.end() ? chosen->second
                                          : SystemPrinter::defaultPaper(printerName);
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
    // The printer set-up is shown with the preview closed (Qt's preview
    // cannot take another page while it shows one); the preview then opens
    // again on the page chosen.
    for (;;) {
        if (refuseWhenBusy())
            return;
        switch (showPreview()) {
        case PreviewChoice::Close:
            return;
        case PreviewChoice::Print:
            PrintClick();
            return;
        case PreviewChoice::PageSetup:
            SetPrinterClick();
            break;
        }
    }
}

PrintCommand::PreviewChoice PrintCommand::showPreview() {
    applyPendingSetup();
    QPrinter page(QPrinter::HighResolution);
    copyPage(page);
    return PrintPreview(m_window, m_fields, m_picture, m_drawing, m_composing).show(page);
}

void PrintCommand::SavePdfClick() {
    if (refuseWhenBusy())
        return;
    if (!m_pdfDialog) {
        m_pdfDialog = newSaveFileDialog(m_window, QStringLiteral("Сохранить в PDF"),
                                        QStringLiteral("PdfDialog"), QStringLiteral("*.pdf"));
    }
    const QFileInfo proposed(proposedPdfFile());
    m_pdfDialog->setDirectory(proposed.absolutePath());
    m_pdfDialog->selectFile(proposed.fileName());
    const QString path = chooseSavePath(*m_pdfDialog, QStringLiteral(".pdf"), m_window);
    if (path.isEmpty())
        return;
    const bool archival = writePdf(path);
    MessageDlg(QStringLiteral("Создан файл ") + path +
                   (archival ? QString() : QStringLiteral("\n") + NotArchivalFile),
               MessageKind::Information, m_window);
}

bool PrintCommand::writePdf(const QString &path) {
    if (refuseWhenBusy())
        return true;
    applyPendingSetup();
    const Composing composing(m_composing);
    return writePdfPage(*m_fields, path);
}

bool PrintCommand::writePdfPage(const PassportFields &fields, const QString &path) {
    // Composed in memory, finished, then written beside the file under
    // another name and put in its place only when it is complete.
    bool archival = true;
    const QByteArray bytes = composePdf(fields, path, &archival);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw PlatformError::unableToWrite(path);
    return archival;
}

QByteArray PrintCommand::composePdf(const PassportFields &fields, const QString &path,
                                    bool *archival) {
    const PdfDocumentInfo info = passportDocumentInfo(fields);
    QBuffer page;
    page.open(QIODevice::WriteOnly);
    {
        QPrinter printing(QPrinter::HighResolution);
        copyPage(printing);
        QPdfWriter pdf(&page);
        pdf.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
        // A file is read at any resolution: the page is composed at the one
        // used where no printer is known.
        pdf.setResolution(SystemPrinter::PdfResolution);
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
    std::optional<QByteArray> finished = m_finish(page.data(), info);
    *archival = finished.has_value();
    return finished ? *std::move(finished) : page.data();
}

QString PrintCommand::pdfFileName(const QString &folder, const QString &passportPath) {
    return BatchOutput::pdfFileName(folder, passportPath);
}

QStringList PrintCommand::writePdfFiles(const QStringList &paths, const QStringList &pdfPaths,
                                        const std::function<bool(int)> &step,
                                        QStringList *notArchival) {
    return m_batch->writePdfFiles(paths, pdfPaths, step, notArchival);
}

void PrintCommand::SavePdfFilesClick(const QStringList &paths, QWidget *parent) {
    m_batch->savePdfFiles(paths, parent);
}

void PrintCommand::PrintFilesClick(const QStringList &paths, QWidget *parent) {
    m_batch->printFiles(paths, parent);
}

void PrintCommand::SetPrinterClick() {
    applyPendingSetup();
    PrinterSetupDialog dialog(
        m_printer->settings(), [this](const QString &printer) { return paperFor(printer); },
        m_window);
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
    // A paper other than the printer's own is remembered for that printer;
    // its own one follows the printer's default. The same size under another
    // name (its borderless variant) is another paper.
    if (samePaper(setup.pageSize, SystemPrinter::defaultPaper(setup.printerName)))
        m_chosenPapers.erase(setup.printerName);
    else
        m_chosenPapers.insert_or_assign(setup.printerName, setup.pageSize);
    // The paper and margins as the print dialog gives a printer chosen in it.
    settings.setPageOrientation(setup.orientation);
    SystemPrinter::setPaper(settings, setup.pageSize);
    settings.setResolution(SystemPrinter::pageResolution(settings));
}

} // namespace km5
