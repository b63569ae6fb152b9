#include "search/SerchFileForm.h"

#include "document/FieldCatalogue.h"
#include "document/SettingsFile.h"
#include "platform/CommandGuard.h"
#include "platform/FileNames.h"
#include "platform/MessageDlg.h"
#include "platform/PlatformError.h"
#include "platform/ProgressRunner.h"
#include "platform/ScreenFit.h"
#include "search/CurrentRowFrame.h"
#include "search/EnterOpensRow.h"
#include "search/FolderBrowser.h"
#include "search/GridSort.h"
#include "search/HeaderReading.h"
#include "search/NumbersForm.h"
#include "search/PassportFolder.h"
#include "search/RegisterSave.h"
#include "search/RightClickKeepsRow.h"
#include "search/RowFilter.h"
#include "search/SearchTableModel.h"

#include <algorithm>
#include <cmath>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QStorageInfo>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace km5 {

namespace {

// In layout pixels, in the order of the table's columns; buildGrid scales them. A missing entry
// would not stop the build but become a width of zero, so a new column needs its width here.
constexpr int ColumnWidths[SearchTable::ColCount] = {100, 141, 83, 191, 99};

// A reading that takes longer than this shows its progress.
constexpr int ProgressDelayMs = 500;

} // namespace

TSerchFileForm::TSerchFileForm(PassportHost *host, QWidget *parent)
    : QDialog(parent), m_host(host), m_registerSave(std::make_unique<RegisterSave>(this)) {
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

    // The folder list and the drive list are filled, and the filter line's clear button made, as
    // the window first shows: at start-up they cost an icon theme's icons and a look at every
    // mounted file system before the main window could paint.
    FormCreate();
}

// The table the model shows is a member, gone before QWidget's destructor
// hides the children (and the header asks the model for its texts once more):
// the view and its model go first.
QString TSerchFileForm::directory() const {
    return m_folders->folder();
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
        const QString folder = FolderBrowser::folderOf(*item);
        guarded([this, folder] { directoryActivated(folder); });
    });

    m_driveCombo = new QComboBox(m_panel);
    m_driveCombo->setObjectName(QStringLiteral("DriveComboBox"));
    m_driveCombo->setGeometry(scaled(16), scaled(112), scaled(121), scaled(21));
    m_driveCombo->setAccessibleName(QStringLiteral("Диск"));
    m_driveCombo->view()->setAccessibleName(QStringLiteral("Список дисков"));
    // The folder list starts where the program was started.
    m_folders = std::make_unique<FolderBrowser>(m_directoryList, m_driveCombo,
                                                QDir::cleanPath(QDir::currentPath()));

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

// The group hands out QAbstractButton, but buildPanel puts only radio buttons into it, so the cast
// holds. Ids run from 0 to SortItemCount - 1.
QRadioButton *TSerchFileForm::radioItem(int item) const {
    return static_cast<QRadioButton *>(m_radioButtons->button(item));
}

int TSerchFileForm::radioItemIndex() const {
    return m_radioButtons->checkedId();
}

// Calls can nest: FormShow runs under guarded, and when its setSortItem toggles a radio button,
// the connected slot enters guarded again for RadioGroupClick.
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
    // A spontaneous show comes from the window system, as when a minimised window is restored, and
    // must not read the folder again. A show by the program does, so a reopened window starts from
    // the folder's present content.
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void TSerchFileForm::FormShow() {
    // The file list is hidden; the focus goes to the first control a user
    // can see, the table.
    m_grid->setFocus();
    setSortItem(ByFileName);
    if (m_directoryList->count() == 0)
        m_folders->fillFolderList();
    // Its icon is looked up in the icon theme: a tenth of the start-up's
    // work when the button was made with the window.
    m_filterEdit->setClearButtonEnabled(true);
    for (auto *clear : m_filterEdit->findChildren<QToolButton *>())
        clear->setAccessibleName(QStringLiteral("Очистить фильтр"));
    m_folders->fillDriveList();
    m_folders->enter(readFilePath());
    fileListUpdate();
}

void TSerchFileForm::setSortItem(int item) {
    if (QAbstractButton *button = m_radioButtons->button(item))
        button->setChecked(true);
}

void TSerchFileForm::directoryActivated(const QString &folder) {
    if (folder == directory())
        return;
    m_folders->enter(folder);
    fileListUpdate();
}

void TSerchFileForm::fileListUpdate() {
    PassportListing listing = listPassportFiles(directory());
    const bool truncated = listing.truncated(); // asked before the names move out
    m_fileNames = std::move(listing.names);
    FileListBoxChange();
    if (truncated)
        MessageDlg(QStringLiteral("Файлов паспортов в папке ") + directory() +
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
    HeaderReading reading(directory(), m_fileNames, m_headerReader);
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
// drawn; a reading longer than half a second shows its progress.
void TSerchFileForm::waitForReading(HeaderReading &reading) {
    ProgressRunner::waitFor(
        {reading.total(),
         [&reading](std::function<void()> onDone) { reading.start(std::move(onDone)); },
         [&reading] { return reading.isDone(); }, [&reading] { return reading.readCount(); },
         [&reading] { reading.cancel(); }},
        ProgressDelayMs, this, windowTitle(), QStringLiteral("Чтение паспортов: "));
}

void TSerchFileForm::showCurrentRow() {
    // Only the table's selection event changes the chosen row; the view is
    // brought in line without raising it. A chosen row past the last one
    // shows no current row.
    const QScopedValueRollback<bool> quiet(m_quietSelection, true);
    QItemSelectionModel *selection = m_grid->selectionModel();
    const int shown = m_model->viewRow(m_selectRow);
    // ClearAndSelect also drops a selection of several rows, so the chosen row is the only one
    // selected afterwards.
    if (shown >= 0)
        selection->setCurrentIndex(m_model->index(shown, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selection->clear();
}

void TSerchFileForm::FileStringGridSelectCell(int, int row) {
    // A change of filter does not alter what this number means. A sort or a refill keeps the
    // number too, but may put another file in that row.
    m_selectRow = row;
}

QString TSerchFileForm::chosenName() const {
    // A blank row and a chosen row past the last one both give an empty name.
    return m_table.cell(0, m_selectRow);
}

void TSerchFileForm::FileStringGridDblClick() {
    const QString name = chosenName();
    if (name.isEmpty())
        return;
    const QString path = passportPath(directory(), name);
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
    // Asks for names, not for selected rows: a selected blank row has no name and leaves both
    // commands disabled.
    const bool chosen = !selectedNames().isEmpty();
    m_printSelected->setEnabled(chosen);
    m_savePdfSelected->setEnabled(chosen);
}

void TSerchFileForm::DelFileClick() {
    const QString name = chosenName();
    if (deletePassportFile(directory(), name))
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
    // LoadGridFrom is handed over as the way to fill the table anew. It resets the model and
    // restores the current row itself, so only the other orders, which move rows in place, have to
    // tell the model below.
    runSortItem(item, m_table, [this] { LoadGridFrom(); });
    if (item != ByFileName) {
        m_model->rowsReordered();
        // With a filter on, rowsReordered has reset the model and the current row is lost; without
        // one the view keeps its row and needs nothing more.
        if (m_model->isFiltered())
            showCurrentRow();
    }
}

void TSerchFileForm::FilterEditChange() {
    // Resets the model, so the current row has to be set again below. Moving to the first shown
    // row is left audible, because the selection signal carries the new row into m_selectRow: with
    // row 4 chosen and rows 2 and 7 shown, it becomes 2. If no row is shown, the old number stays
    // and reappears once the filter lets it through.
    m_model->setFilter(RowFilter(m_filterEdit->text()));
    // The chosen row moves to the first row shown when the filter hides it,
    // so the commands never act on a row out of sight.
    if (m_model->viewRow(m_selectRow) < 0 && m_model->rowCount() > 0)
        m_grid->selectionModel()->setCurrentIndex(
            m_model->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        showCurrentRow();
}

// Follows the view, so the names come filtered and in the order on the screen. A blank row is left
// out.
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
    // The selection model promises no order. Sorting by view row makes the commands follow the
    // screen: rows picked as 5 and then 2 are handled as 2, 5.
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
        paths << passportPath(directory(), name);
    return paths;
}

void TSerchFileForm::PrintSelectedClick() {
    const QStringList paths = selectedPaths();
    // Without a host, or with no named row selected, the command does nothing.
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
    m_numbersForm->load(directory());
    m_numbersForm->exec();
}

void TSerchFileForm::SaveTableClick() {
    m_registerSave->run(directory(), shownNames());
}

bool TSerchFileForm::saveTableTo(const QString &path, QStringList *unread) {
    return m_registerSave->saveTo(directory(), shownNames(), path, unread);
}

} // namespace km5
