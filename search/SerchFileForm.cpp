#include "search/SerchFileForm.h"

#include "document/FieldCatalogue.h"
#include "document/SettingsFile.h"
#include "platform/BatchProgress.h"
#include "platform/CommandGuard.h"
#include "platform/FileNames.h"
#include "platform/MessageDlg.h"
#include "platform/PlatformError.h"
#include "platform/SaveFileDialog.h"
#include "platform/ScreenFit.h"
#include "search/CurrentRowFrame.h"
#include "search/GridSort.h"
#include "search/HeaderReading.h"
#include "search/NumbersForm.h"
#include "search/PassportFolder.h"
#include "search/RegisterCsv.h"
#include "search/RowFilter.h"
#include "search/SearchTableModel.h"

#include <algorithm>
#include <cmath>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QStorageInfo>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace km5 {

namespace {

constexpr int ColumnWidths[SearchTable::ColCount] = {100, 141, 83, 191, 99};

// The table's context menu names the chosen row, not the row under the
// pointer: a right click must not move the selection.
class RightClickKeepsRow : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
                return true;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Enter on a row (the keypad's too) is the keyboard's double click. Taken
// from the key events the table itself receives, not as a shortcut: a
// shortcut would also fire for an Enter meant for a dialog opened over the
// window while the table still holds the window's focus.
class EnterOpensRow : public QObject {
public:
    EnterOpensRow(QObject *parent, std::function<void()> open)
        : QObject(parent), m_open(std::move(open)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const Qt::KeyboardModifiers chord = key->modifiers() & ~Qt::KeypadModifier;
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                chord == Qt::NoModifier) {
                m_open();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_open;
};

constexpr int PathRole = Qt::UserRole;

// A reading that takes longer than this shows its progress.
constexpr int ProgressDelayMs = 500;
constexpr int ProgressTickMs = 100;

} // namespace

TSerchFileForm::TSerchFileForm(PassportHost *host, QWidget *parent)
    : QDialog(parent), m_host(host) {
    setObjectName(QStringLiteral("SerchFileForm"));
    m_metrics = FormMetrics(*this, layout::Ppi);
    setWindowTitle(QStringLiteral("Поиск файлов КМ-5 по содержанию"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    setFont(m_metrics.font(14));
    move(scaled(241), scaled(210));
    resize(scaled(732), scaled(422));

    buildPanel();
    buildGrid();
    QWidget *filterLine = buildFilterLine();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_panel);
    layout->addWidget(filterLine);
    layout->addWidget(m_grid, 1);

    // Keyboard focus: the table, then the panel's controls.
    setTabOrder(m_grid, m_driveCombo);
    setTabOrder(m_driveCombo, m_closeCheckBox);
    QWidget *previous = m_closeCheckBox;
    for (int i = 0; i < SortItemCount; ++i) {
        setTabOrder(previous, radioItem(i));
        previous = radioItem(i);
    }
    setTabOrder(previous, m_directoryList);
    setTabOrder(m_directoryList, m_filterEdit);
    setTabOrder(m_filterEdit, m_saveTableButton);
    setTabOrder(m_saveTableButton, m_numbersButton);

    // The folder list starts where the program was started. It and the drive
    // list are filled, and the filter line's clear button made, as the window
    // first shows: at start-up they cost an icon theme's icons and a look at
    // every mounted file system before the main window could paint.
    m_directory = QDir::cleanPath(QDir::currentPath());
    FormCreate();
}

// The table the model shows is a member, gone before QWidget's destructor
// hides the children (and the header asks the model for its texts once more):
// the view and its model go first.
TSerchFileForm::~TSerchFileForm() {
    delete m_grid;
    delete m_model;
}

int TSerchFileForm::scaled(int layoutPixels) const {
    return m_metrics.scaled(layoutPixels);
}

void TSerchFileForm::buildPanel() {
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("Panel1"));
    m_panel->setFrameShape(QFrame::StyledPanel);
    m_panel->setFixedHeight(scaled(169));
    m_panel->setFont(m_metrics.font(12));

    m_directoryList = new QListWidget(m_panel);
    m_directoryList->setObjectName(QStringLiteral("DirectoryListBox"));
    m_directoryList->setGeometry(scaled(16), scaled(8), scaled(121), scaled(97));
    m_directoryList->setUniformItemSizes(true);
    m_directoryList->setAccessibleName(QStringLiteral("Папки"));
    connect(m_directoryList, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        const QString folder = item->data(PathRole).toString();
        guarded([this, folder] { directoryActivated(folder); });
    });

    m_driveCombo = new QComboBox(m_panel);
    m_driveCombo->setObjectName(QStringLiteral("DriveComboBox"));
    m_driveCombo->setGeometry(scaled(16), scaled(112), scaled(121), scaled(21));
    m_driveCombo->setAccessibleName(QStringLiteral("Диск"));
    m_driveCombo->view()->setAccessibleName(QStringLiteral("Список дисков"));

    m_radioGroup = new QGroupBox(QStringLiteral("СОРТИРОВКА"), m_panel);
    m_radioGroup->setObjectName(QStringLiteral("RadioGroup"));
    m_radioGroup->setGeometry(scaled(152), scaled(8), scaled(233), scaled(129));
    m_radioButtons = new QButtonGroup(this);
    auto *radioLayout = new QVBoxLayout(m_radioGroup);
    radioLayout->setSpacing(0);
    for (int i = 0; i < SortItemCount; ++i) {
        auto *button = new QRadioButton(QString::fromUtf8(sortItemCaption(i)), m_radioGroup);
        m_radioButtons->addButton(button, i);
        radioLayout->addWidget(button);
    }
    radioItem(ByFileName)->setChecked(true);
    // Fires whenever the chosen item changes, by the user or by the program.
    connect(m_radioButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            guarded([this] { RadioGroupClick(); });
    });

    m_closeCheckBox = new QCheckBox(
        QStringLiteral("Закрывать при выборе файла (двойной щелчок на строку таблицы)"), m_panel);
    m_closeCheckBox->setObjectName(QStringLiteral("CloseCheckBox"));
    m_closeCheckBox->setGeometry(scaled(16), scaled(144), scaled(481), scaled(17));
    m_closeCheckBox->setChecked(true);
}

void TSerchFileForm::buildGrid() {
    m_model = new SearchTableModel(&m_table, this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("FileStringGrid"));
    m_grid->setFont(m_metrics.font(12));
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(newCurrentRowFrame(m_grid));
    m_grid->setAccessibleName(QStringLiteral("Таблица паспортов"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows for the commands on a selection (Ctrl, Shift); the chosen
    // row stays the current one.
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setTabKeyNavigation(false);
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setMinimumSectionSize(1);
    m_grid->verticalHeader()->setDefaultSectionSize(scaled(20));
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView *header = m_grid->horizontalHeader();
    header->setDefaultSectionSize(scaled(100));
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    for (int col = 0; col < SearchTable::ColCount; ++col)
        header->resizeSection(col, scaled(ColumnWidths[col]));

    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (m_quietSelection || !current.isValid())
                    return;
                const int col = current.column();
                const int row = m_model->tableRow(current.row());
                guarded([this, col, row] { FileStringGridSelectCell(col, row); });
            });
    connect(m_grid, &QTableView::doubleClicked, this,
            [this] { command([this] { FileStringGridDblClick(); }); });
    m_grid->installEventFilter(
        new EnterOpensRow(m_grid, [this] { command([this] { FileStringGridDblClick(); }); }));

    m_popupMenu = new QMenu(this);
    m_popupMenu->setObjectName(QStringLiteral("PopupMenu"));
    m_delFile = m_popupMenu->addAction(QStringLiteral("Удалить файл "));
    m_delFile->setObjectName(QStringLiteral("DelFile"));
    connect(m_delFile, &QAction::triggered, this, [this] { command([this] { DelFileClick(); }); });
    m_popupMenu->addSeparator();
    m_printSelected = m_popupMenu->addAction(QStringLiteral("Печать выбранных"));
    m_printSelected->setObjectName(QStringLiteral("PrintSelected"));
    connect(m_printSelected, &QAction::triggered, this,
            [this] { command([this] { PrintSelectedClick(); }); });
    m_savePdfSelected = m_popupMenu->addAction(QStringLiteral("Сохранить выбранные в PDF..."));
    m_savePdfSelected->setObjectName(QStringLiteral("SavePdfSelected"));
    connect(m_savePdfSelected, &QAction::triggered, this,
            [this] { command([this] { SavePdfSelectedClick(); }); });
    m_popupMenu->addSeparator();
    m_saveTable = m_popupMenu->addAction(QStringLiteral("Сохранить таблицу..."));
    m_saveTable->setObjectName(QStringLiteral("SaveTable"));
    connect(m_saveTable, &QAction::triggered, this,
            [this] { command([this] { SaveTableClick(); }); });
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    m_grid->viewport()->installEventFilter(new RightClickKeepsRow(m_grid));
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        guarded([this] { PopupMenuPopup(); });
        m_popupMenu->exec(m_grid->viewport()->mapToGlobal(pos));
    });
}

QWidget *TSerchFileForm::buildFilterLine() {
    auto *line = new QWidget(this);
    line->setFont(m_metrics.font(12));
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(scaled(16), scaled(4), scaled(16), scaled(4));
    auto *label = new QLabel(QStringLiteral("Фильтр:"), line);
    m_filterEdit = new QLineEdit(line);
    m_filterEdit->setObjectName(QStringLiteral("FilterEdit"));
    m_filterEdit->setAccessibleName(QStringLiteral("Фильтр строк таблицы"));
    label->setBuddy(m_filterEdit);
    connect(m_filterEdit, &QLineEdit::textChanged, this,
            [this] { guarded([this] { FilterEditChange(); }); });
    m_saveTableButton = new QPushButton(QStringLiteral("Сохранить таблицу..."), line);
    m_saveTableButton->setObjectName(QStringLiteral("SaveTableButton"));
    m_saveTableButton->setAutoDefault(false);
    connect(m_saveTableButton, &QPushButton::clicked, this,
            [this] { command([this] { SaveTableClick(); }); });
    m_numbersButton = new QPushButton(QStringLiteral("Номера..."), line);
    m_numbersButton->setObjectName(QStringLiteral("NumbersButton"));
    m_numbersButton->setAutoDefault(false);
    connect(m_numbersButton, &QPushButton::clicked, this,
            [this] { command([this] { NumbersClick(); }); });
    row->addWidget(label);
    row->addWidget(m_filterEdit, 1);
    row->addWidget(m_saveTableButton);
    row->addWidget(m_numbersButton);
    return line;
}

QRadioButton *TSerchFileForm::radioItem(int item) const {
    return static_cast<QRadioButton *>(m_radioButtons->button(item));
}

int TSerchFileForm::radioItemIndex() const {
    return m_radioButtons->checkedId();
}

void TSerchFileForm::guarded(const std::function<void()> &handler) {
    runCommand(this, handler);
}

void TSerchFileForm::command(const std::function<void()> &handler) {
    runWindowCommand(this, handler);
}

void TSerchFileForm::FormCreate() {
    // The header row is part of the table from its creation on; show it and
    // the first data row as current.
    m_model->refill([] {});
    showCurrentRow();
}

void TSerchFileForm::showEvent(QShowEvent *event) {
    fitIntoScreen(this);
    QDialog::showEvent(event);
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void TSerchFileForm::FormShow() {
    // The file list is hidden; the focus goes to the first control a user
    // can see, the table.
    m_grid->setFocus();
    setSortItem(ByFileName);
    if (m_directoryList->count() == 0)
        fillDirectoryList();
    // Its icon is looked up in the icon theme: a tenth of the start-up's
    // work when the button was made with the window.
    m_filterEdit->setClearButtonEnabled(true);
    for (auto *clear : m_filterEdit->findChildren<QToolButton *>())
        clear->setAccessibleName(QStringLiteral("Очистить фильтр"));
    fillDriveList();
    setDirectory(readFilePath());
    fileListUpdate();
}

void TSerchFileForm::setSortItem(int item) {
    if (QAbstractButton *button = m_radioButtons->button(item))
        button->setChecked(true);
}

void TSerchFileForm::setDirectory(const QString &folder) {
    if (folder.isEmpty())
        return;
    const QString entered = enterFolder(folder);
    m_directory = entered;
    fillDirectoryList();
    fillDriveList();
}

void TSerchFileForm::directoryActivated(const QString &folder) {
    if (folder == m_directory)
        return;
    setDirectory(folder);
    fileListUpdate();
}

void TSerchFileForm::fillDirectoryList() {
    const QStyle *st = style();
    const QIcon openIcon = st->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = st->standardIcon(QStyle::SP_DirClosedIcon);
    m_directoryList->clear();
    // The chain of folders from the root down to the current one...
    QStringList chain;
    for (QDir dir(m_directory);;) {
        chain.prepend(dir.absolutePath());
        if (dir.isRoot() || !dir.cdUp())
            break;
    }
    int depth = 0;
    QListWidgetItem *current = nullptr;
    for (const QString &path : chain) {
        const QString name = QDir(path).isRoot() ? path : QFileInfo(path).fileName();
        auto *item = new QListWidgetItem(openIcon, QString(depth * 2, QLatin1Char(' ')) + name);
        item->setData(PathRole, path);
        m_directoryList->addItem(item);
        current = item;
        ++depth;
    }
    // ...then its subfolders.
    const QStringList subfolders =
        QDir(m_directory)
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : subfolders) {
        auto *item = new QListWidgetItem(closedIcon, QString(depth * 2, QLatin1Char(' ')) + name);
        item->setData(PathRole, passportPath(m_directory, name));
        m_directoryList->addItem(item);
    }
    if (current)
        m_directoryList->setCurrentItem(current);
}

void TSerchFileForm::fillDriveList() {
    // Linked to nothing: it only shows the mounted file systems and which one
    // holds the current folder.
    const QSignalBlocker blocker(m_driveCombo);
    m_driveCombo->clear();
    QString holder;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = volume.rootPath();
        if (m_driveCombo->findText(root) < 0)
            m_driveCombo->addItem(root);
        if ((m_directory == root || m_directory.startsWith(passportPath(root, QString()))) &&
            root.size() > holder.size())
            holder = root;
    }
    m_driveCombo->setCurrentIndex(m_driveCombo->findText(holder));
}

void TSerchFileForm::fileListUpdate() {
    PassportListing listing = listPassportFiles(m_directory);
    const bool truncated = listing.truncated(); // asked before the names move out
    m_fileNames = std::move(listing.names);
    FileListBoxChange();
    if (truncated)
        MessageDlg(QStringLiteral("Файлов паспортов в папке ") + m_directory +
                       QStringLiteral(": ") + QString::number(listing.total) +
                       QStringLiteral(".\nТаблица вмещает ") +
                       QString::number(SearchTable::MaxDataRows) +
                       QStringLiteral(" строк, поэтому показаны только первые ") +
                       QString::number(SearchTable::MaxDataRows) + QStringLiteral(" по имени."),
                   MessageKind::Information, this);
}

void TSerchFileForm::FileListBoxChange() {
    LoadGridFrom();
}

void TSerchFileForm::LoadGridFrom() {
    if (m_fileNames.size() > SearchTable::MaxDataRows)
        throw PlatformError::rangeCheck();
    HeaderReading reading(m_directory, m_fileNames);
    waitForReading(reading);
    // The table model is filled here, on the window's thread, in one step.
    m_model->refill([this, &reading] { fillGridFrom(m_table, reading); });
    showCurrentRow();
    if (reading.isCancelled() && reading.readCount() < reading.total())
        MessageDlg(QStringLiteral("Чтение паспортов прервано.\nПрочитано файлов: ") +
                       QString::number(reading.readCount()) + QStringLiteral(" из ") +
                       QString::number(reading.total()) +
                       QStringLiteral(". Не прочитано файлов: ") +
                       QString::number(reading.total() - reading.readCount()) + QStringLiteral("."),
                   MessageKind::Information, this);
}

// The files are read on other threads while this one keeps the windows
// drawn. For the first half second the user's input waits (a reading that
// short needs no dialog); then a modal progress dialog takes it, and its
// Cancel stops handing out files.
void TSerchFileForm::waitForReading(HeaderReading &reading) {
    QEventLoop loop;
    const auto quitLoop = [&loop] {
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    };
    reading.start(quitLoop);
    if (reading.isDone())
        return;
    QTimer::singleShot(ProgressDelayMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (reading.isDone())
        return;

    QProgressDialog progress(this);
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(0);
    progress.setRange(0, int(reading.total()));
    nameProgressBar(progress);
    const auto showCount = [&progress, &reading] {
        // A cancelled dialog stays hidden: setting its value would show it again.
        if (reading.isCancelled())
            return;
        const qsizetype read = reading.readCount();
        progress.setLabelText(QStringLiteral("Чтение паспортов: ") + QString::number(read) +
                              QStringLiteral(" из ") + QString::number(reading.total()));
        progress.setValue(int(read));
    };
    connect(&progress, &QProgressDialog::canceled, &loop, [&reading] { reading.cancel(); });
    // The ticks also end the loop: a quit that arrived while the dialog's own
    // event processing ran, outside the loop, would otherwise be lost.
    QTimer ticks;
    connect(&ticks, &QTimer::timeout, &loop, [&] {
        if (reading.isDone())
            loop.quit();
        else
            showCount();
    });
    ticks.start(ProgressTickMs);
    showCount();
    progress.show();
    while (!reading.isDone())
        loop.exec();
    ticks.stop();
    progress.hide();
}

void TSerchFileForm::showCurrentRow() {
    // Only the table's selection event changes the chosen row; the view is
    // brought in line without raising it. A chosen row past the last one
    // shows no current row.
    const QScopedValueRollback<bool> quiet(m_quietSelection, true);
    QItemSelectionModel *selection = m_grid->selectionModel();
    const int shown = m_model->viewRow(m_selectRow);
    if (shown >= 0)
        selection->setCurrentIndex(m_model->index(shown, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selection->clear();
}

void TSerchFileForm::FileStringGridSelectCell(int, int row) {
    m_selectRow = row;
}

QString TSerchFileForm::chosenName() const {
    return m_table.cell(0, m_selectRow);
}

void TSerchFileForm::FileStringGridDblClick() {
    const QString name = chosenName();
    if (name.isEmpty())
        return;
    const QString path = passportPath(m_directory, name);
    if (isRegularFile(path)) {
        if (m_host) {
            m_host->setCurrentCaption(path);
            m_host->loadPassport(path);
        }
    } else {
        MessageDlg(QStringLiteral("Файл ") + path + QStringLiteral(" не существует."),
                   MessageKind::Error, this);
    }
    if (m_closeCheckBox->isChecked())
        close();
}

void TSerchFileForm::PopupMenuPopup() {
    QString name = chosenName();
    name.replace(QLatin1Char('&'), QLatin1String("&&")); // a name, not a mnemonic
    m_delFile->setText(QStringLiteral("Удалить файл ") + name + QStringLiteral(" ?"));
    // A row the filter hides is not offered for deletion.
    m_delFile->setEnabled(m_model->viewRow(m_selectRow) >= 0);
    const bool chosen = !selectedNames().isEmpty();
    m_printSelected->setEnabled(chosen);
    m_savePdfSelected->setEnabled(chosen);
}

void TSerchFileForm::DelFileClick() {
    const QString name = chosenName();
    if (deletePassportFile(m_directory, name))
        MessageDlg(QStringLiteral("Файл ") + name + QStringLiteral(" успешно уничтожен."),
                   MessageKind::Information, this);
    else
        MessageDlg(QStringLiteral("Файл ") + name +
                       QStringLiteral(" не существует или не стирается."),
                   MessageKind::Error, this);
    fileListUpdate();
}

void TSerchFileForm::RadioGroupClick() {
    const int item = radioItemIndex();
    runSortItem(item, m_table, [this] { LoadGridFrom(); });
    if (item != ByFileName) {
        m_model->rowsReordered();
        if (m_model->isFiltered())
            showCurrentRow();
    }
}

void TSerchFileForm::FilterEditChange() {
    m_model->setFilter(RowFilter(m_filterEdit->text()));
    // The chosen row moves to the first row shown when the filter hides it,
    // so the commands never act on a row out of sight.
    if (m_model->viewRow(m_selectRow) < 0 && m_model->rowCount() > 0)
        m_grid->selectionModel()->setCurrentIndex(
            m_model->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        showCurrentRow();
}

QStringList TSerchFileForm::shownNames() const {
    QStringList names;
    for (int view = 0; view < m_model->rowCount(); ++view)
        if (QString name = m_table.cell(0, m_model->tableRow(view)); !name.isEmpty())
            names << name;
    return names;
}

QStringList TSerchFileForm::selectedNames() const {
    QList<int> rows;
    for (const QModelIndex &index : m_grid->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    QStringList names;
    for (int view : rows)
        if (QString name = m_table.cell(0, m_model->tableRow(view)); !name.isEmpty())
            names << name;
    return names;
}

QStringList TSerchFileForm::selectedPaths() const {
    QStringList paths;
    for (const QString &name : selectedNames())
        paths << passportPath(m_directory, name);
    return paths;
}

void TSerchFileForm::PrintSelectedClick() {
    const QStringList paths = selectedPaths();
    if (m_host && !paths.isEmpty())
        m_host->printPassports(paths, this);
}

void TSerchFileForm::SavePdfSelectedClick() {
    const QStringList paths = selectedPaths();
    if (m_host && !paths.isEmpty())
        m_host->savePassportsPdf(paths, this);
}

void TSerchFileForm::NumbersClick() {
    if (!m_numbersForm)
        m_numbersForm = new NumbersForm(this);
    m_numbersForm->load(m_directory);
    m_numbersForm->exec();
}

void TSerchFileForm::SaveTableClick() {
    if (!m_csvDialog) {
        m_csvDialog = newSaveFileDialog(this, QStringLiteral("Сохранить таблицу"),
                                        QStringLiteral("CsvDialog"), QStringLiteral("*.csv"));
        m_csvDialog->setDirectory(m_directory);
        m_csvDialog->selectFile(QStringLiteral("Реестр паспортов.csv"));
    }
    const QString path = chooseSavePath(*m_csvDialog, QStringLiteral(".csv"), this);
    if (path.isEmpty())
        return;
    QStringList unread;
    if (!saveTableTo(path, &unread))
        return;
    // A file gone or spoilt since the table was read keeps its row, with
    // empty fields: the user is told which rows those are.
    QString text = QStringLiteral("Таблица сохранена в файле ") + path + QStringLiteral(".");
    if (!unread.isEmpty())
        text += QStringLiteral("\nНе прочитаны файлы (их поля в таблице пусты):\n") +
                unread.join(QLatin1Char('\n'));
    MessageDlg(text, unread.isEmpty() ? MessageKind::Information : MessageKind::Error, this);
}

bool TSerchFileForm::saveTableTo(const QString &path, QStringList *unread) {
    const QStringList names = shownNames();
    BatchProgress progress(this, windowTitle(), QStringLiteral("Чтение паспортов: "),
                           int(names.size()));
    // The passports are read as many at once as the table reads them; this
    // thread keeps the progress shown and its Cancel answered meanwhile.
    RegisterReading reading(m_directory, names);
    reading.start();
    while (!reading.isDone()) {
        if (!progress.step(int(reading.readCount()))) {
            reading.cancel();
            reading.waitForDone();
            return false;
        }
        reading.waitForDone(ProgressTickMs);
    }
    writeCsvFile(path, registerCsvBytes(reading, unread));
    return true;
}

} // namespace km5
