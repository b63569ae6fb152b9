#include "main/MainForm.h"

#include "assets/Assets.h"
#include "dialogs/FilePathForm.h"
#include "dialogs/PasportNumberForm.h"
#include "document/DateText.h"
#include "document/FieldCatalogue.h"
#include "document/PassportFile.h"
#include "document/RecentFiles.h"
#include "document/SettingsFile.h"
#include "main/FileCommands.h"
#include "main/HelpCommand.h"
#include "main/KeyPreview.h"
#include "main/PassportView.h"
#include "main/Startup.h"
#include "platform/AppServices.h"
#include "platform/CommandGuard.h"
#include "platform/FormMetrics.h"
#include "platform/MaskEdit.h"
#include "platform/MessageDlg.h"
#include "platform/PlainEdit.h"
#include "platform/ScreenFit.h"
#include "printing/FieldMarks.h"
#include "printing/PrintCommand.h"
#include "search/SerchFileForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

namespace km5 {

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(initialCaption());
    setWindowIcon(km5::windowIcon()); // the program's picture, not QWidget::windowIcon()
    m_metrics = FormMetrics(*this, layout::Ppi);
    setFont(m_metrics.font(layout::DefaultFontHeight));

    m_view = std::make_unique<PassportView>(this, m_metrics);
    setCentralWidget(m_view->build());
    buildMenu();
    placeWindow();
    m_view->setTabOrder();
    m_keys = std::make_unique<KeyPreview>(this, m_view->scrollBox(), [this](int key) {
        FormKeyDown(key);
        if (key == Qt::Key_Escape)
            FormKeyPress(QChar(27));
    });

    m_files = std::make_unique<FileCommands>(*this, *this, this);
    m_print = std::make_unique<PrintCommand>(this, this, this);

    // Everything above was built without change events; the handlers join now.
    connectHandlers();
    new HelpCommand(this); // F1 and the help button open the user's guide
    FormCreate();
    showAllFieldMarks();

    qApp->installEventFilter(m_keys.get());
}

// Defined here, where FileCommands and PrintCommand are complete types, as their owning pointers
// need for deletion.
TMainForm::~TMainForm() = default;

QString TMainForm::initialCaption() {
    return FileCommands::noFileCaption();
}

int TMainForm::scaled(int layoutPixels) const {
    return m_metrics.scaled(layoutPixels);
}

QScrollArea *TMainForm::scrollBox() const {
    return m_view->scrollBox();
}

// Only the pointers are kept, so the forms must live as long as their menu commands can be used. A
// null pointer leaves its command without effect.
void TMainForm::setCompanions(TSerchFileForm *search, TPasportNumberForm *number,
                              TFilePathForm *path) {
    m_search = search;
    m_number = number;
    m_path = path;
}

// ---------------------------------------------------------------- building

void TMainForm::placeWindow() {
    // The client area holds the tool bar and the full scroll area below the
    // menu bar, so the size is taken once the menu is there.
    resize(scaled(layout::ToolbarWidth), scaled(layout::ToolbarHeight) +
                                             scaled(layout::ScrollBoxHeight) +
                                             menuBar()->sizeHint().height());
    // The frame's size is not known before the window is shown, so centring goes by the client
    // area alone, and showEvent fits the window into the screen once more.
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    // A small or highly scaled screen: the window shrinks, its scroll area
    // shows the rest.
    fitIntoScreen(this);
}

void TMainForm::buildMenu() {
    QMenuBar *bar = menuBar();
    bar->setAccessibleName(QStringLiteral("Главное меню"));
    auto item = [this](QMenu *menu, const char *name, const QString &caption,
                       void (TMainForm::*handler)()) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QString::fromUtf8(name));
        if (handler)
            connect(action, &QAction::triggered, this, handler);
        return action;
    };
    auto separator = [](QMenu *menu, const char *name) {
        menu->addSeparator()->setObjectName(QString::fromUtf8(name));
    };

    QMenu *files = bar->addMenu(QStringLiteral("&Файл"));
    files->setObjectName(QStringLiteral("Files"));
    files->setAccessibleName(QStringLiteral("Файл"));
    // The desktop's usual keys, shown in the menu; Esc keeps its own meaning.
    item(files, "New", QStringLiteral("&Новый паспорт"), &TMainForm::NewClick)
        ->setShortcut(QKeySequence::New);
    item(files, "Open", QStringLiteral("&Открыть..."), &TMainForm::OpenClick)
        ->setShortcut(QKeySequence::Open);
    item(files, "Write", QStringLiteral("&Записать (как) ..."), &TMainForm::WriteClick)
        ->setShortcut(QKeySequence::Save);
    item(files, "Delete", QStringLiteral("&Удалить..."), &TMainForm::DeleteClick);
    m_recentMenu = files->addMenu(QStringLiteral("Пос&ледние файлы"));
    m_recentMenu->setObjectName(QStringLiteral("RecentFiles"));
    m_recentMenu->setAccessibleName(QStringLiteral("Последние файлы"));
    m_recentMenu->menuAction()->setObjectName(QStringLiteral("RecentFiles"));
    connect(m_recentMenu, &QMenu::aboutToShow, this, &TMainForm::fillRecentMenu);
    separator(files, "N1");
    item(files, "SetPrinter", QStringLiteral("Уст. п&ринтера"), &TMainForm::SetPrinterClick);
    item(files, "Print", QStringLiteral("&Печать"), &TMainForm::PrintClick)
        ->setShortcut(QKeySequence::Print);
    item(files, "Preview", QStringLiteral("Предварительный про&смотр"), &TMainForm::PreviewClick);
    item(files, "SavePdf", QStringLiteral("Со&хранить в PDF..."), &TMainForm::SavePdfClick);
    separator(files, "N2");
    item(files, "Exit", QStringLiteral("&Выход (Esc)"), &TMainForm::ExitClick);

    QAction *search = bar->addAction(QStringLiteral("&Поиск"));
    search->setObjectName(QStringLiteral("SerchFile"));
    // From the event loop: a screen reader's "activate" returns at once
    // instead of holding its call while the folder is read.
    connect(search, &QAction::triggered, this, &TMainForm::SerchFileClick, Qt::QueuedConnection);

    QMenu *setting = bar->addMenu(QStringLiteral("&Установки"));
    setting->setObjectName(QStringLiteral("Setting"));
    setting->setAccessibleName(QStringLiteral("Установки"));
    item(setting, "Samples", QStringLiteral("Утвердить &шаблон"), &TMainForm::SamplesClick);
    item(setting, "SetPasportNumber", QStringLiteral("Уст. &номер паспорта"),
         &TMainForm::SetPasportNumberClick);
    item(setting, "N3", QStringLiteral("&Путь к файлам"), &TMainForm::N3Click);

    QMenu *help = bar->addMenu(QStringLiteral("По&мощь"));
    help->setObjectName(QStringLiteral("Help"));
    help->setAccessibleName(QStringLiteral("Помощь"));
    item(help, "N4", QStringLiteral("&Извините, помощи нет!!!"), nullptr);
    item(help, "About", QStringLiteral("&О программе"), &TMainForm::AboutClick);

    // A command chosen on the bar, by its letter (Alt+П) or from one of its
    // menus, ends the bar's keyboard walk: the access letters and the mark
    // go as the command runs, not when another menu is next opened.
    connect(bar, &QMenuBar::triggered, this, [bar] {
        if (!bar->activeAction())
            return;
        QKeyEvent leave(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(bar, &leave);
    });

    // F10 opens the menu bar, as on every desktop.
    auto *menuKey = new QAction(this);
    menuKey->setObjectName(QStringLiteral("MenuKey"));
    menuKey->setShortcut(Qt::Key_F10);
    connect(menuKey, &QAction::triggered, this, [this] { m_keys->openMenuBar(); });
    addAction(menuKey);
}

void TMainForm::connectHandlers() {
    for (const ElementSpec &entry : elements()) {
        QWidget *w = m_view->widget(entry.qname());
        if (auto *edit = qobject_cast<PlainEdit *>(w)) {
            switch (entry.onChange) {
            case ChangeHandler::KM_5NumberEditChange:
                connect(edit, &PlainEdit::changed, this, &TMainForm::KM_5NumberEditChange);
                break;
            case ChangeHandler::HeaderDataEditChange:
                connect(edit, &PlainEdit::changed, this, &TMainForm::HeaderDataEditChange);
                break;
            case ChangeHandler::FooterDataEditChange:
                connect(edit, &PlainEdit::changed, this, &TMainForm::FooterDataEditChange);
                break;
            case ChangeHandler::None:
                break;
            }
            if (entry.todayOnDoubleClick)
                connect(edit, &PlainEdit::doubleClicked, this, &TMainForm::HeaderDataEditDblClick);
            connect(edit, &PlainEdit::changed, this, [this, &entry] { showFieldMarks(entry); });
        }
        if (auto *masked = qobject_cast<MaskEdit *>(w))
            connect(masked, &MaskEdit::changed, this, [this, &entry] { showFieldMarks(entry); });
        if (auto *button = qobject_cast<QToolButton *>(w)) {
            static const struct {
                ClickHandler handler;
                Glyph glyph;
                void (TMainForm::*command)();
            } buttons[] = {
                {ClickHandler::NewClick, Glyph::New, &TMainForm::NewClick},
                {ClickHandler::OpenClick, Glyph::Open, &TMainForm::OpenClick},
                {ClickHandler::WriteClick, Glyph::Save, &TMainForm::WriteClick},
                {ClickHandler::DeleteClick, Glyph::Delete, &TMainForm::DeleteClick},
                {ClickHandler::PrintClick, Glyph::Print, &TMainForm::PrintClick},
            };
            button->setIcon(glyphIcon(Glyph::Help));
            for (const auto &b : buttons)
                if (b.handler == entry.onClick) {
                    button->setIcon(glyphIcon(b.glyph));
                    connect(button, &QToolButton::clicked, this, b.command);
                }
        }
    }
}

void TMainForm::showFieldMarks(const ElementSpec &entry) {
    m_view->showFieldMarks(entry,
                           fieldMarks(entry, elementText(entry), m_print->pageScale(), nullptr));
}

void TMainForm::showAllFieldMarks() {
    for (const ElementSpec &entry : elements())
        if (entry.kind == ElementKind::Edit || entry.kind == ElementKind::MaskEdit)
            showFieldMarks(entry);
}

PlainEdit *TMainForm::plainEdit(const char *name) const {
    return qobject_cast<PlainEdit *>(m_view->widget(QString::fromUtf8(name)));
}

void TMainForm::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // The frame is known now.
    fitIntoScreen(this);
    // The window opens with the top of the title panel scrolled out of view.
    centralWidget()->layout()->activate();
    m_view->scrollBox()->verticalScrollBar()->setValue(scaled(layout::InitialScroll));
}

// ---------------------------------------------------------------- fields

QString TMainForm::elementText(const ElementSpec &element) const {
    return m_view->elementText(element);
}

void TMainForm::setElementText(const ElementSpec &element, const QString &text) {
    m_view->setElementText(element, text);
}

QString TMainForm::currentCaption() const {
    return windowTitle();
}

void TMainForm::setCurrentCaption(const QString &caption) {
    setWindowTitle(caption);
}

void TMainForm::loadPassport(const QString &path) {
    // Besides filling the fields this remembers the file's state on disk and adds it to the recent
    // files, which LoadFromFile alone does not. The window title is left to the caller.
    m_files->loadPassport(path);
}

void TMainForm::printPassports(const QStringList &paths, QWidget *window) {
    m_print->PrintFilesClick(paths, window);
}

void TMainForm::savePassportsPdf(const QStringList &paths, QWidget *window) {
    m_print->SavePdfFilesClick(paths, window);
}

void TMainForm::SaveToFile(const QString &name) {
    // The namespace is spelled out because the member of the same name hides the free function.
    // The window passes itself as the set of fields to write.
    km5::SaveToFile(*this, name);
}

void TMainForm::LoadFromFile(const QString &name) {
    km5::LoadFromFile(*this, name);
}

// ---------------------------------------------------------------- window events

void TMainForm::FormCreate() {
    // The number's starting text was set before its change signal was connected, so the label that
    // repeats it is filled once by hand.
    KM_5NumberEditChange();
}

void TMainForm::KM_5NumberEditChange() {
    followChange(*this, ChangeHandler::KM_5NumberEditChange);
}

void TMainForm::HeaderDataEditChange() {
    followChange(*this, ChangeHandler::HeaderDataEditChange);
}

void TMainForm::FooterDataEditChange() {
    followChange(*this, ChangeHandler::FooterDataEditChange);
}

void TMainForm::HeaderDataEditDblClick() {
    runCommand(this, [this] { showToday(); });
}

void TMainForm::showToday() {
    const QDate today = AppServices::today();
    const QString date = FormatDateText(today.day(), today.month(), today.year(), false);
    if (!MessageDlg(QStringLiteral("Вставить новую дату? \n") + date, MessageKind::Confirmation,
                    this))
        return;
    // Both fields are set here directly, so the result does not hang on the handlers that copy one
    // date to the other.
    plainEdit("HeaderDataEdit")->setFieldText(date);
    plainEdit("FooterDataEdit")->setFieldText(date);
}

void TMainForm::FormKeyDown(int key) {
    QScrollBar *bar = m_view->scrollBox()->verticalScrollBar();
    if (key == Qt::Key_PageUp)
        bar->setValue(0);
    else if (key == Qt::Key_PageDown)
        bar->setValue(scaled(layout::ContentHeight)); // the scroll bar keeps it in range
}

void TMainForm::FormKeyPress(QChar key) {
    if (key.unicode() == 27)
        runWindowCommand(this, [this] { askToClose(); });
}

void TMainForm::askToClose() {
    if (MessageDlg(QStringLiteral("Закрыть программу ?"), MessageKind::Confirmation, this))
        close();
}

void TMainForm::ExitClick() {
    // Closes without a question; only Esc asks first.
    close();
}

// ---------------------------------------------------------------- file commands

void TMainForm::OpenClick() {
    runWindowCommand(this, [this] { m_files->doOpen(); });
}

void TMainForm::openFile(const QString &name) {
    runWindowCommand(this, [this, name] { m_files->openChosen(name); });
}

void TMainForm::WriteClick() {
    runWindowCommand(this, [this] { m_files->doWrite(); });
}

void TMainForm::DeleteClick() {
    runWindowCommand(this, [this] { m_files->doDelete(); });
}

void TMainForm::NewClick() {
    runWindowCommand(this, [this] { m_files->doNew(); });
}

void TMainForm::SamplesClick() {
    runWindowCommand(this, [this] { m_files->doSamples(); });
}

// ---------------------------------------------------------------- other windows

void TMainForm::PrintClick() {
    runWindowCommand(this, [this] { m_print->PrintClick(); });
    // The print dialog may have chosen other paper.
    showAllFieldMarks();
}

void TMainForm::PreviewClick() {
    runWindowCommand(this, [this] { m_print->PreviewClick(); });
    // The preview's "Параметры страницы" may have chosen other paper.
    showAllFieldMarks();
}

void TMainForm::SavePdfClick() {
    runWindowCommand(this, [this] { m_print->SavePdfClick(); });
}

void TMainForm::SetPrinterClick() {
    runWindowCommand(this, [this] { m_print->SetPrinterClick(); });
    showAllFieldMarks();
}

// The user's last passports, newest first, numbered for the keyboard.
void TMainForm::fillRecentMenu() {
    m_recentMenu->clear();
    const QStringList files = recentFiles();
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files[i];
        QString shown = path;
        shown.replace(QLatin1Char('&'), QLatin1String("&&")); // a name, not an access letter
        QAction *entry = m_recentMenu->addAction(QStringLiteral("&%1 ").arg(i + 1) + shown);
        entry->setObjectName(QStringLiteral("RecentFile%1").arg(i + 1));
        connect(entry, &QAction::triggered, this, [this, path] {
            runWindowCommand(this, [this, path] { m_files->openRecent(path); });
        });
    }
    if (files.isEmpty()) {
        QAction *none = m_recentMenu->addAction(QStringLiteral("(список пуст)"));
        none->setObjectName(QStringLiteral("NoRecentFiles"));
        none->setEnabled(false);
    }
}

void TMainForm::AboutClick() {
    runWindowCommand(this, [this] {
        MessageDlg(programTitle() + QStringLiteral("\nВерсия ") + QStringLiteral(KM5_VERSION) +
                       QStringLiteral("\nФайл настроек: ") + settingsFileLocation() +
                       QStringLiteral("\nПапка паспортов: ") + readFilePath(),
                   MessageKind::Information, this, programTitle());
    });
}

void TMainForm::SerchFileClick() {
    runWindowCommand(this, [this] {
        if (m_search)
            m_search->exec();
    });
}

void TMainForm::SetPasportNumberClick() {
    runWindowCommand(this, [this] {
        if (m_number)
            m_number->exec();
    });
}

void TMainForm::N3Click() {
    runWindowCommand(this, [this] {
        if (m_path)
            m_path->exec();
    });
}

} // namespace km5
