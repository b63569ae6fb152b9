#include "search/NumbersForm.h"

#include "document/NumberLedger.h"
#include "document/SettingsFile.h"
#include "platform/CommandGuard.h"
#include "platform/FileLock.h"
#include "platform/MessageDlg.h"
#include "platform/SaveFileDialog.h"
#include "platform/ScreenFit.h"
#include "search/CurrentRowFrame.h"
#include "search/GridSort.h"
#include "search/NumberAccount.h"
#include "search/RegisterCsv.h"
#include "search/RowFilter.h"
#include "search/SearchTableModel.h"

#include <algorithm>
#include <QApplication>
#include <QButtonGroup>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace km5 {

namespace {

constexpr int ColumnWidths[SearchTable::ColCount] = {90, 300, 200, 160, 140};
const char *const SortCaptions[SearchTable::ColCount] = {"по номеру", "по учёту", "по файлу",
                                                         "по получателю", "по времени"};

// The settings file as its lock would name it (a link's final target), so
// that the journal read is the one every workstation writes.
QString settingsTarget() {
    return FileLock(settingsFileLocation()).fileName();
}

} // namespace

NumbersForm::NumbersForm(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NumbersForm"));
    setWindowTitle(QStringLiteral("Номера паспортов"));
    setSizeGripEnabled(true);
    resize(960, 520);

    m_ledgerLabel = new QLabel(this);
    m_ledgerLabel->setObjectName(QStringLiteral("LedgerLabel"));
    m_ledgerLabel->setWordWrap(true);
    m_ledgerLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *sortGroup = new QGroupBox(QStringLiteral("СОРТИРОВКА"), this);
    // Three to a row: five in one would make the window wider than a
    // scaled small screen.
    auto *sortLayout = new QGridLayout(sortGroup);
    m_sortButtons = new QButtonGroup(this);
    for (int i = 0; i < SearchTable::ColCount; ++i) {
        auto *button = new QRadioButton(QString::fromUtf8(SortCaptions[i]), sortGroup);
        m_sortButtons->addButton(button, i);
        sortLayout->addWidget(button, i / 3, i % 3);
    }
    sortItem(0)->setChecked(true);
    connect(m_sortButtons, &QButtonGroup::idToggled, this, [this](int item, bool checked) {
        if (checked)
            runCommand(this, [this, item] { sortChosen(item); });
    });

    auto *filterLine = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("Фильтр:"), this);
    m_filterEdit = new QLineEdit(this);
    m_filterEdit->setObjectName(QStringLiteral("FilterEdit"));
    m_filterEdit->setAccessibleName(QStringLiteral("Фильтр строк таблицы номеров"));
    m_filterEdit->setClearButtonEnabled(true);
    for (auto *clear : m_filterEdit->findChildren<QToolButton *>())
        clear->setAccessibleName(QStringLiteral("Очистить фильтр"));
    label->setBuddy(m_filterEdit);
    m_saveButton = new QPushButton(QStringLiteral("Сохранить таблицу..."), this);
    m_saveButton->setObjectName(QStringLiteral("SaveTableButton"));
    m_saveButton->setAutoDefault(false);
    filterLine->addWidget(label);
    filterLine->addWidget(m_filterEdit, 1);
    filterLine->addWidget(m_saveButton);
    connect(m_filterEdit, &QLineEdit::textChanged, this,
            [this] { m_model->setFilter(RowFilter(m_filterEdit->text())); });
    connect(m_saveButton, &QPushButton::clicked, this,
            [this] { runCommand(this, [this] { saveTableClick(); }); });

    m_model = new SearchTableModel(&m_table, this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("NumbersGrid"));
    m_grid->setAccessibleName(QStringLiteral("Таблица номеров"));
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(newCurrentRowFrame(m_grid));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setSectionsClickable(false);
    for (int col = 0; col < SearchTable::ColCount; ++col)
        m_grid->horizontalHeader()->resizeSection(col, ColumnWidths[col]);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_ledgerLabel);
    layout->addWidget(sortGroup);
    layout->addLayout(filterLine);
    layout->addWidget(m_grid, 1);
}

// The view and its model go before the table they show.
NumbersForm::~NumbersForm() {
    delete m_grid;
    delete m_model;
}

// Its first size is for a large screen; on a small or scaled one the
// buttons would be left beyond the screen's edge.
void NumbersForm::showEvent(QShowEvent *event) {
    fitIntoScreen(this);
    QDialog::showEvent(event);
}

QRadioButton *NumbersForm::sortItem(int item) const {
    return static_cast<QRadioButton *>(m_sortButtons->button(item));
}

void NumbersForm::load(const QString &folder) {
    m_folder = folder;
    const QString ledgerPath = ledgerFileName(settingsTarget());
    std::optional<int> count;
    try {
        count = readNewPassportCount();
    } catch (const std::exception &) {
        // A count out of range shows no numbers past the journal's last.
    }
    NumbersOpening opening;
    {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        m_model->refill([&] { opening = openNumbersTable(m_table, folder, ledgerPath, count); });
    }
    m_byNumber = m_table;
    {
        const QSignalBlocker blocker(m_sortButtons);
        sortItem(0)->setChecked(true);
    }
    QString text = QStringLiteral("Журнал номеров: ") + ledgerPath;
    if (!opening.ledger.exists)
        text += QStringLiteral(" (его ещё нет)");
    else if (!opening.ledger.readable)
        text += QStringLiteral(" (не читается)");
    else
        text += QStringLiteral(", записей: ") + QString::number(opening.ledger.records.size());
    if (opening.ledger.skipped > 0)
        text += QStringLiteral("; пропущено испорченных строк: ") +
                QString::number(opening.ledger.skipped);
    text += QStringLiteral("\nПапка паспортов: ") + folder;
    if (opening.truncated)
        text += QStringLiteral("\nСтрок больше, чем вмещает таблица: показаны первые ") +
                QString::number(SearchTable::MaxDataRows) + u'.';
    m_ledgerLabel->setText(text);
}

void NumbersForm::sortChosen(int item) {
    // The first item gives the numbers' own order back; the others sort as
    // the search window sorts its columns.
    m_model->refill([this, item] {
        if (item == 0)
            m_table = m_byNumber;
        else
            SortOnColumn(m_table, item);
    });
}

std::vector<SearchTable::Row> NumbersForm::shownRows() const {
    std::vector<SearchTable::Row> rows;
    for (int view = 0; view < m_model->rowCount(); ++view) {
        const int row = m_model->tableRow(view);
        SearchTable::Row cells;
        for (int col = 0; col < SearchTable::ColCount; ++col)
            cells[std::size_t(col)] = m_table.cell(col, row);
        if (std::any_of(cells.begin(), cells.end(), [](const QString &c) { return !c.isEmpty(); }))
            rows.push_back(cells);
    }
    return rows;
}

void NumbersForm::saveTableTo(const QString &path) const {
    std::vector<QStringList> records;
    records.push_back(QStringList(numbersCaptions().begin(), numbersCaptions().end()));
    for (const SearchTable::Row &row : shownRows())
        records.push_back(QStringList(row.begin(), row.end()));
    writeCsvFile(path, csvBytes(records));
}

void NumbersForm::saveTableClick() {
    if (!m_csvDialog) {
        m_csvDialog =
            newSaveFileDialog(this, QStringLiteral("Сохранить таблицу номеров"),
                              QStringLiteral("NumbersCsvDialog"), QStringLiteral("*.csv"));
        m_csvDialog->setDirectory(m_folder);
        m_csvDialog->selectFile(QStringLiteral("Номера паспортов.csv"));
    }
    const QString path = chooseSavePath(*m_csvDialog, QStringLiteral(".csv"), this);
    if (path.isEmpty())
        return;
    saveTableTo(path);
    MessageDlg(QStringLiteral("Таблица номеров сохранена в файле ") + path + u'.',
               MessageKind::Information, this);
}

} // namespace km5
