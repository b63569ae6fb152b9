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
#include "main/Startup.h"
#include "platform/AppServices.h"
#include "platform/CommandGuard.h"
#include "platform/MaskEdit.h"
#include "platform/MessageDlg.h"
#include "platform/PlainEdit.h"
#include "platform/ScreenFit.h"
#include "printing/FieldMarks.h"
#include "printing/PrintCommand.h"
#include "search/SerchFileForm.h"

#include <algorithm>
#include <cmath>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace km5 {

namespace {

QColor roleColor(ColorRole role, const QPalette &palette) {
    switch (role) {
    case ColorRole::White:
        return Qt::white;
    case ColorRole::Menu:
        return palette.color(QPalette::Window);
    case ColorRole::Black:
        return Qt::black;
    case ColorRole::Grey:
        return QColor(128, 128, 128);
    case ColorRole::Default:
        break;
    }
    return palette.color(QPalette::Button);
}

// A font of the layout: its height is the character height in 120 ppi pixels,
// so its point size is height * 72 / 120 and Qt scales it with the screen.
QFont layoutFont(const FontSpec &face) {
    QFont font(QStringLiteral("Arial Cyr"));
    const int height = face.inherited ? layout::DefaultFontHeight : face.height;
    font.setPointSizeF(height * 72.0 / layout::Ppi);
    font.setBold(!face.inherited && face.bold);
    return font;
}

QString panelAccessibleName(PanelId id) {
    switch (id) {
    case PanelId::Title:
        return QStringLiteral("Заголовок паспорта");
    case PanelId::Tecnical:
        return QStringLiteral("Технические данные");
    case PanelId::Image:
        return QStringLiteral("Рисунок образца");
    case PanelId::Sign:
        return QStringLiteral("Подпись");
    case PanelId::Toolbar:
        return QStringLiteral("Панель инструментов");
    }
    return {};
}

QFrame *makePanel(const char *name, PanelId id, QWidget *parent) {
    auto *panel = new QFrame(parent);
    panel->setObjectName(QString::fromUtf8(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    panel->setPalette(palette);
    panel->setAccessibleName(panelAccessibleName(id));
    panel->setAccessibleDescription(panel->objectName());
    return panel;
}

} // namespace

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(initialCaption());
    setWindowIcon(km5::windowIcon()); // the program's picture, not QWidget::windowIcon()
    m_scale = logicalDpiY() / double(layout::Ppi);
    setFont(layoutFont(FontSpec{}));

    buildWindow();
    buildMenu();
    placeWindow();
    setTabOrder();

    m_files = std::make_unique<FileCommands>(this);
    m_print = std::make_unique<PrintCommand>(this, this, [this] { return windowTitle(); });

    // Everything above was built without change events; the handlers join now.
    connectHandlers();
    new HelpCommand(this); // F1 and the help button open the user's guide
    FormCreate();
    showAllFieldMarks();

    qApp->installEventFilter(this); // key preview
}

TMainForm::~TMainForm() = default;

QString TMainForm::initialCaption() {
    return QStringLiteral("ПАСПОТР КМ-5");
}

int TMainForm::scaled(int layoutPixels) const {
    return int(std::trunc(layoutPixels * m_scale));
}

void TMainForm::setCompanions(TSerchFileForm *search, TPasportNumberForm *number,
                              TFilePathForm *path) {
    m_search = search;
    m_number = number;
    m_path = path;
}

// ---------------------------------------------------------------- building

void TMainForm::buildWindow() {
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const PanelSpec &bar = toolbarPanel();
    m_toolbar = makePanel(bar.name, PanelId::Toolbar, central);
    m_toolbar->setFixedHeight(scaled(layout::ToolbarHeight));
    column->addWidget(m_toolbar);

    m_scrollBox = new QScrollArea(central);
    m_scrollBox->setObjectName(QStringLiteral("ScrollBox"));
    m_scrollBox->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_scrollBox->setLineWidth(1);
    m_scrollBox->setFocusPolicy(Qt::NoFocus);
    m_scrollBox->setWidgetResizable(false);
    m_scrollBox->setAccessibleName(QStringLiteral("Паспорт"));
    m_scrollBox->setAccessibleDescription(m_scrollBox->objectName());
    m_scrollBox->verticalScrollBar()->setAccessibleName(QStringLiteral("Прокрутка паспорта"));
    m_scrollBox->horizontalScrollBar()->setAccessibleName(
        QStringLiteral("Прокрутка паспорта по горизонтали"));
    column->addWidget(m_scrollBox, 1);

    int contentWidth = 0;
    for (const PanelSpec &p : printedPanels())
        contentWidth = std::max(contentWidth, p.left + p.width);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("ScrollBoxContent"));
    content->setFixedSize(scaled(contentWidth), scaled(layout::ContentHeight));
    for (const PanelSpec &p : printedPanels()) {
        QFrame *panel = makePanel(p.name, p.id, content);
        panel->setGeometry(scaled(p.left), scaled(p.top), scaled(p.width), scaled(p.height));
        for (const ElementSpec *e : panelChildren(p.id))
            buildElement(*e, panel);
    }
    m_scrollBox->setWidget(content);
    for (const ElementSpec *e : panelChildren(PanelId::Toolbar))
        buildElement(*e, m_toolbar);

    setCentralWidget(central);
}

void TMainForm::placeWindow() {
    // The client area holds the tool bar and the full scroll area below the
    // menu bar, so the size is taken once the menu is there.
    resize(scaled(layout::ToolbarWidth), scaled(layout::ToolbarHeight) +
                                             scaled(layout::ScrollBoxHeight) +
                                             menuBar()->sizeHint().height());
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    // A small or highly scaled screen: the window shrinks, its scroll area
    // shows the rest.
    fitIntoScreen(this);
}

void TMainForm::buildElement(const ElementSpec &entry, QWidget *panel) {
    QWidget *w = nullptr;
    const QRect geometry(scaled(entry.left), scaled(entry.top), scaled(entry.width),
                         scaled(entry.height));
    switch (entry.kind) {
    case ElementKind::Label: {
        auto *label = new QLabel(panel);
        label->setFont(layoutFont(entry.font));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, roleColor(entry.font.color, palette));
        if (entry.background != ColorRole::Default) {
            palette.setColor(QPalette::Window, roleColor(entry.background, palette));
            label->setAutoFillBackground(true);
        }
        label->setPalette(palette);
        label->setTextFormat(Qt::PlainText);
        if (entry.centred)
            label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        label->setGeometry(geometry);
        setLabelText(label, entry.textAtStart());
        w = label;
        break;
    }
    case ElementKind::Edit:
    case ElementKind::MaskEdit: {
        QLineEdit *edit = nullptr;
        if (entry.kind == ElementKind::Edit) {
            auto *plain = new PlainEdit(entry.limit, panel);
            plain->setFieldText(entry.textAtStart());
            edit = plain;
        } else {
            auto *masked = new MaskEdit(QString::fromUtf8(entry.mask), panel);
            masked->setFieldText(entry.textAtStart());
            edit = masked;
        }
        edit->setFrame(false);
        edit->setFont(layoutFont(entry.font));
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, roleColor(entry.background, palette));
        palette.setColor(QPalette::Text, roleColor(entry.font.color, palette));
        edit->setPalette(palette);
        edit->setGeometry(geometry);
        if (entry.kind == ElementKind::MaskEdit)
            edit->setFixedSize(geometry.size());
        edit->setCursorPosition(0);
        w = edit;
        break;
    }
    case ElementKind::Image: {
        auto *image = new QLabel(panel);
        // The drawing is scaled once, straight to the screen's own pixels: on
        // a 120 ppi screen that Qt shows at a device pixel ratio of 1.25 it
        // stays the original picture, pixel for pixel, and its thin lines sharp.
        QPixmap picture = blockDrawing();
        const qreal ratio = devicePixelRatioF();
        const QSize device(int(std::lround(scaled(picture.width()) * ratio)),
                           int(std::lround(scaled(picture.height()) * ratio)));
        if (!picture.isNull() && picture.size() != device)
            picture = picture.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture.setDevicePixelRatio(ratio);
        image->setPixmap(picture);
        image->setAlignment(Qt::AlignCenter);
        image->setGeometry(geometry);
        w = image;
        break;
    }
    case ElementKind::SpeedButton: {
        auto *button = new QToolButton(panel);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolTip(QString::fromUtf8(entry.hint));
        const int glyphSize = std::max(16, scaled(16));
        button->setIconSize(QSize(glyphSize, glyphSize));
        button->setGeometry(geometry);
        w = button;
        break;
    }
    }
    w->setObjectName(entry.qname());
    const QString meaning = QString::fromUtf8(entry.accessibleName ? entry.accessibleName : "");
    if (entry.kind == ElementKind::Label) {
        // A label is read out by its caption, which the screen shows; a
        // meaning of its own goes beside its catalogue name.
        w->setAccessibleDescription(
            meaning.isEmpty() ? entry.qname() : entry.qname() + QStringLiteral(": ") + meaning);
    } else {
        if (!meaning.isEmpty())
            w->setAccessibleName(meaning);
        w->setAccessibleDescription(entry.qname());
    }
    m_elements.insert(entry.qname(), w);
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
    connect(menuKey, &QAction::triggered, this, &TMainForm::openMenuBar);
    addAction(menuKey);
}

void TMainForm::connectHandlers() {
    for (const ElementSpec &entry : elements()) {
        QWidget *w = m_elements.value(entry.qname());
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
    auto *edit = qobject_cast<QLineEdit *>(m_elements.value(entry.qname()));
    if (!edit)
        return;
    const QStringList marks = fieldMarks(entry, elementText(entry), m_print->pageScale(), nullptr);
    // A darker red than pure red, legible on the white of the fields.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text,
                     marks.isEmpty() ? roleColor(entry.font.color, palette) : QColor(192, 0, 0));
    edit->setPalette(palette);
    edit->setToolTip(marks.join(QLatin1Char('\n')));
    edit->setAccessibleDescription(marks.isEmpty() ? entry.qname()
                                                   : entry.qname() + QStringLiteral(": ") +
                                                         marks.join(QStringLiteral("; ")));
}

void TMainForm::showAllFieldMarks() {
    for (const ElementSpec &entry : elements())
        if (entry.kind == ElementKind::Edit || entry.kind == ElementKind::MaskEdit)
            showFieldMarks(entry);
}

void TMainForm::setTabOrder() {
    std::vector<const ElementSpec *> order;
    for (const ElementSpec &entry : elements())
        if (entry.tabOrder >= 0 &&
            (entry.kind == ElementKind::Edit || entry.kind == ElementKind::MaskEdit))
            order.push_back(&entry);
    std::stable_sort(order.begin(), order.end(), [](const ElementSpec *a, const ElementSpec *b) {
        const int pa = panel(a->panel).tabOrder, pb = panel(b->panel).tabOrder;
        return pa != pb ? pa < pb : a->tabOrder < b->tabOrder;
    });
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(m_elements.value(order[i - 1]->qname()),
                             m_elements.value(order[i]->qname()));
}

void TMainForm::setLabelText(QLabel *label, const QString &text) {
    // Auto size: the left edge stays, the width follows the text.
    label->setText(text);
    const QSize hint = label->sizeHint();
    label->resize(hint.width(), std::max(label->height(), hint.height()));
}

PlainEdit *TMainForm::plainEdit(const char *name) const {
    return qobject_cast<PlainEdit *>(m_elements.value(QString::fromUtf8(name)));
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
    m_scrollBox->verticalScrollBar()->setValue(scaled(layout::InitialScroll));
}

// ---------------------------------------------------------------- fields

QString TMainForm::elementText(const ElementSpec &element) const {
    QWidget *w = m_elements.value(element.qname());
    if (auto *masked = qobject_cast<MaskEdit *>(w))
        return masked->fieldText();
    if (auto *plain = qobject_cast<PlainEdit *>(w))
        return plain->text();
    if (element.kind == ElementKind::Label)
        if (auto *label = qobject_cast<QLabel *>(w))
            return label->text();
    return {};
}

void TMainForm::setElementText(const ElementSpec &element, const QString &text) {
    QWidget *w = m_elements.value(element.qname());
    if (auto *masked = qobject_cast<MaskEdit *>(w))
        masked->setFieldText(text);
    else if (auto *plain = qobject_cast<PlainEdit *>(w))
        plain->setFieldText(text);
    else if (element.kind == ElementKind::Label)
        if (auto *label = qobject_cast<QLabel *>(w))
            setLabelText(label, text);
}

QString TMainForm::currentCaption() const {
    return windowTitle();
}

void TMainForm::setCurrentCaption(const QString &caption) {
    setWindowTitle(caption);
}

void TMainForm::loadPassport(const QString &path) {
    m_files->loadPassport(path);
}

void TMainForm::printPassports(const QStringList &paths, QWidget *window) {
    m_print->PrintFilesClick(paths, window);
}

void TMainForm::savePassportsPdf(const QStringList &paths, QWidget *window) {
    m_print->SavePdfFilesClick(paths, window);
}

void TMainForm::SaveToFile(const QString &name) {
    km5::SaveToFile(*this, name);
}

void TMainForm::LoadFromFile(const QString &name) {
    km5::LoadFromFile(*this, name);
}

// ---------------------------------------------------------------- window events

void TMainForm::FormCreate() {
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
    plainEdit("HeaderDataEdit")->setFieldText(date);
    plainEdit("FooterDataEdit")->setFieldText(date);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event) {
    // Key preview: the window sees every key before the focused element, and
    // the key then still goes on to that element. Only the first delivery of
    // a key counts (not its travel up to the parents).
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *target = static_cast<QWidget *>(watched);
        if (target == menuBar() && enterOnBarItem(static_cast<QKeyEvent *>(event)))
            return true;
        QWidget *focus = focusWidget();
        // Keys that walk the menu bar (Esc leaving it included) are the menu's.
        if (target->window() == this && (target == focus || (!focus && target == this)) &&
            !qobject_cast<QMenuBar *>(target)) {
            auto *key = static_cast<QKeyEvent *>(event);
            // The start's scroll position hides the first field: what is
            // typed shows where it goes (a modifier held alone, say Alt to see
            // the access letters, moves nothing).
            const bool modifierAlone = key->key() == Qt::Key_Shift ||
                                       key->key() == Qt::Key_Control || key->key() == Qt::Key_Alt ||
                                       key->key() == Qt::Key_Meta || key->key() == Qt::Key_AltGr;
            if (!modifierAlone && m_scrollBox->widget()->isAncestorOf(target))
                m_scrollBox->ensureWidgetVisible(target);
            FormKeyDown(key->key());
            if (key->key() == Qt::Key_Escape)
                FormKeyPress(QChar(27));
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// F10 does what the Alt key alone does: the bar takes the keys with its
// first menu highlighted, the arrows walk it, Esc hands the focus back.
void TMainForm::openMenuBar() {
    QMenuBar *bar = menuBar();
    if (style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, bar)) {
        QWidget *target = focusWidget() ? focusWidget() : this;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
        if (bar->activeAction())
            return;
    }
    bar->setActiveAction(bar->actions().value(0)); // a style without: the first menu opens
}

// Enter on an item of the bar itself ("Поиск"), reached with F10 and the
// arrows, chooses it as a click does; Qt's bar only opens menus that way.
bool TMainForm::enterOnBarItem(QKeyEvent *key) {
    QAction *item = menuBar()->activeAction();
    if (!item || item->menu() || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter))
        return false;
    // Esc hands the focus back from the bar before the command runs.
    QKeyEvent leave(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(menuBar(), &leave);
    item->trigger();
    return true;
}

void TMainForm::FormKeyDown(int key) {
    QScrollBar *bar = m_scrollBox->verticalScrollBar();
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
                       QStringLiteral("\nФайл настроек: ") + settingsFileName() +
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
