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
#include "platform/ScreenFit.h"
#include "printing/ArchivalPdf.h"
#include "printing/PageComposer.h"
#include "printing/PrinterSetupDialog.h"
#include "printing/SmoothPage.h"
#include "printing/SystemPrinter.h"

#include <algorithm>
#include <cmath>
#include <QAbstractButton>
#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QThreadPool>
#include <utility>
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

// The print dialog's choices as this command offers them, set when Qt has
// filled the dialog (when it is shown): the printer last chosen (a PDF file
// when "Уст. принтера" chose one; the print-to-file entry is disabled beside
// an installed printer otherwise), all of the one page and no other choice of
// pages; and each printer chosen in it brings the page printerChosen() gives.
class PrintDialogChoices : public QObject {
public:
    // offered: the printer's name, empty for a PDF file; file: the file
    // proposed for printing to a file.
    PrintDialogChoices(QPrintDialog *dialog, const QString &offered, const QString &file,
                       std::function<void()> printerChosen)
        : m_dialog(dialog), m_toFile(offered.isEmpty()), m_printerName(offered), m_file(file),
          m_printerChosen(std::move(printerChosen)) {
        dialog->installEventFilter(this);
    }

    // True once the user opened the printer's properties (its page among them).
    bool propertiesShown() const { return m_propertiesShown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_dialog && event->type() == QEvent::Show && !m_shown) {
            m_shown = true;
            offerChoices();
        }
        return false;
    }

private:
    void offerChoices() {
        // One page: printed whole, never a range, a selection or every
        // other page of it.
        if (auto *pages = m_dialog->findChild<QWidget *>(QStringLiteral("gbPrintRange")))
            pages->setEnabled(false);
        if (auto *all = m_dialog->findChild<QRadioButton *>(QStringLiteral("printAll")))
            all->setChecked(true);
        if (auto *name = m_dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
            name && !m_file.isEmpty())
            name->setText(m_file);

        auto *printers = m_dialog->findChild<QComboBox *>(QStringLiteral("printers"));
        auto *model = printers ? qobject_cast<QStandardItemModel *>(printers->model()) : nullptr;
        if (!model)
            return;
        const QString file = QCoreApplication::translate("QPrintDialog", "Print to File (PDF)");
        int fileIndex = -1;
        for (int i = 0; i < model->rowCount(); ++i)
            if (QStandardItem *item = model->item(i); item && item->text() == file)
                fileIndex = i;
        const bool printerInstalled = !QPrinterInfo::availablePrinterNames().isEmpty();
        if (fileIndex >= 0 && printerInstalled && !m_toFile)
            model->item(fileIndex)->setEnabled(false);
        const int offered = m_toFile ? fileIndex : printers->findText(m_printerName);
        if (offered >= 0)
            printers->setCurrentIndex(offered);
        // After Qt's own handler, which has put the printer into the settings.
        connect(printers, &QComboBox::currentIndexChanged, this, [this] { m_printerChosen(); });
        if (auto *properties = m_dialog->findChild<QPushButton *>(QStringLiteral("properties")))
            connect(properties, &QPushButton::clicked, this, [this] { m_propertiesShown = true; });
    }

    QPrintDialog *m_dialog;
    bool m_toFile;
    QString m_printerName;
    QString m_file;
    std::function<void()> m_printerChosen;
    bool m_shown = false;
    bool m_propertiesShown = false;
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

// The preview's "Печать" and "Параметры страницы" run the program's own
// "Печать" (one job per copy) and "Уст. принтера", so the preview never
// shows a page that Print and Save to PDF would not make; the orientation is
// set in "Уст. принтера" too, so its two buttons are not shown.
// Returns the two actions, either null where Qt's preview lacks it.
std::pair<QAction *, QAction *> takePrintingActions(QPrintPreviewDialog &dialog) {
    QAction *print = nullptr;
    QAction *setup = nullptr;
    const auto text = [](const char *source) {
        return QCoreApplication::translate("QPrintPreviewDialog", source);
    };
    for (QAction *action : dialog.findChildren<QAction *>()) {
        if (action->text() == text("Portrait") || action->text() == text("Landscape")) {
            action->setVisible(false);
        } else if (action->text() == text("Print") || action->text() == text("Page setup")) {
            // Qt's own handlers would print the preview's page in one job.
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            (action->text() == text("Print") ? print : setup) = action;
        }
    }
    return {print, setup};
}

// The preview's zoom box and page number have no label a screen reader
// could read out: the box is the tool bar's only one, the page number its
// only edit outside it.
void nameZoomAndPage(QPrintPreviewDialog &dialog) {
    for (QComboBox *zoom : dialog.findChildren<QComboBox *>())
        zoom->setAccessibleName(QStringLiteral("Масштаб"));
    for (QLineEdit *edit : dialog.findChildren<QLineEdit *>())
        if (!qobject_cast<QComboBox *>(edit->parentWidget()))
            edit->setAccessibleName(QStringLiteral("Номер страницы"));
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

// One paper: the same size under the same name (a printer may list a size
// twice, as itself and borderless).
bool samePaper(const QPageSize &a, const QPageSize &b) {
    return a.isEquivalentTo(b) && a.key() == b.key();
}

const QString UnreadableText = QStringLiteral(": файл не читается или не паспорт");

// A page whose PDF could not be finished as PDF/A still goes out, as the
// plain PDF Qt wrote; the lab must know it is not archival.
const QString NotArchivalFile =
    QStringLiteral("Файл не в формате PDF/A: сохранён обычный PDF, не архивный.");
const QString NotArchivalJob =
    QStringLiteral("Задание передано не в формате PDF/A: обычным PDF, не архивным.");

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
// No repaint of the view while it lives.
class ViewFrozen {
public:
    explicit ViewFrozen(QGraphicsView *view) : m_viewport(view ? view->viewport() : nullptr) {
        if (m_viewport)
            m_viewport->setUpdatesEnabled(false);
    }
    ~ViewFrozen() {
        if (m_viewport)
            m_viewport->setUpdatesEnabled(true);
    }
    ViewFrozen(const ViewFrozen &) = delete;
    ViewFrozen &operator=(const ViewFrozen &) = delete;

private:
    QWidget *m_viewport;
};

// Calls changed() before every repaint of the preview's view, where a new
// zoom shows first.
class ZoomWatch : public QObject {
public:
    ZoomWatch(QGraphicsView *view, std::function<void()> changed) : m_changed(std::move(changed)) {
        if (view)
            view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            m_changed();
        return false;
    }

private:
    std::function<void()> m_changed;
};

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
        archival = printCopy(*m_fields, m_caption(), copy) && archival;
    }
    MessageDlg(QStringLiteral("Задание на печать документа ") + ExtractFileName(m_caption()) +
                   QStringLiteral(" отправлено Диспетчеру печати (Print Manager).") +
                   (archival ? QString() : QStringLiteral("\n") + NotArchivalJob),
               MessageKind::Information, m_window);
}

QString PrintCommand::proposedPdfFile() const {
    const QString caption = m_caption();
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
    QPrintPreviewDialog dialog(&page, m_window);
    dialog.setObjectName(QStringLiteral("PreviewDialog"));
    dialog.setWindowTitle(QStringLiteral("Предварительный просмотр"));
    PreviewChoice choice = PreviewChoice::Close;
    nameZoomAndPage(dialog);
    const auto [print, setup] = takePrintingActions(dialog);
    for (const auto &[action, chosen] :
         {std::pair{print, PreviewChoice::Print}, std::pair{setup, PreviewChoice::PageSetup}})
        if (action)
            QObject::connect(action, &QAction::triggered, &dialog, [&choice, &dialog, chosen] {
                choice = chosen;
                dialog.accept();
            });
    // The page is composed for the zoom it is shown at, and again whenever
    // the zoom changes (once the page being composed is there).
    auto *view = dialog.findChild<QPrintPreviewWidget *>();
    auto *graphics = view ? view->findChild<QGraphicsView *>() : nullptr;
    const auto displayScale = [graphics] {
        return graphics ? graphics->transform().m11() * graphics->devicePixelRatioF() : 0.0;
    };
    double composedScale = 0;
    bool requested = false;
    ZoomWatch zoom(graphics, [&] {
        if (m_composing || requested ||
            std::abs(displayScale() - composedScale) <= composedScale * 0.01)
            return;
        requested = true;
        QMetaObject::invokeMethod(view, &QPrintPreviewWidget::updatePreview, Qt::QueuedConnection);
    });
    // Qt asks for the page from inside its own event handling, where no
    // error may pass: it is kept, the dialog closed, and raised after it.
    std::optional<PlatformError> error;
    QObject::connect(
        &dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *printer) {
            if (error || m_composing)
                return;
            const Composing composing(m_composing);
            requested = false;
            composedScale = displayScale();
            // Starting the page discards the one on show, which the view must
            // not draw while the new one is composed (events are handled in
            // between); Qt shows the new one when this returns.
            const ViewFrozen frozen(graphics);
            QPainter preview(printer);
            // The paper's page, shown smooth at every zoom.
            SmoothPage smooth(preview, composedScale);
            QPainter painter(&smooth);
            try {
                PageComposer(m_fields, m_picture, m_drawing).composePage(painter);
            } catch (const PlatformError &e) {
                error = e;
                QMetaObject::invokeMethod(&dialog, &QDialog::reject, Qt::QueuedConnection);
            }
        });
    fitWhenShown(&dialog);
    dialog.exec();
    if (error)
        throw *error;
    return choice;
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
    return QDir(folder).filePath(
        ChangeFileExt(ExtractFileName(passportPath), QStringLiteral(".pdf")));
}

QStringList PrintCommand::writePdfFiles(const QStringList &paths, const QStringList &pdfPaths,
                                        const std::function<bool(int)> &step,
                                        QStringList *notArchival) {
    if (refuseWhenBusy())
        return {};
    applyPendingSetup();
    const Composing composing(m_composing);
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
            QByteArray bytes = composePdf(fields, pdfPaths[i], &finished);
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

void PrintCommand::PrintFilesClick(const QStringList &paths, QWidget *parent) {
    if (paths.isEmpty() || refuseWhenBusy())
        return;
    const int copies = askCopies(parent, ChangeFileExt(paths.first(), QStringLiteral(".pdf")));
    if (copies == 0)
        return;
    QPrinter &settings = m_printer->settings();
    // Printed to a file, every job gets a numbered name of its own.
    const KeepOutputFile chosen(settings);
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
                    settings.setOutputFileName(copyFileName(chosen.file, job, jobs));
                archival = printCopy(fields, path, copy) && archival;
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
