/*
 * Maps view rows to the rows of a table it does not own. Without a filter the two differ by one,
 * the header; with a filter the mapping goes through m_shown, an ascending list of table rows.
 * Refills and filter changes run inside a model reset that rebuilds the list before the view reads
 * again.
 */
#include "search/SearchTableModel.h"

#include <algorithm>
#include <QGuiApplication>
#include <QPalette>

namespace km5 {

SearchTableModel::SearchTableModel(SearchTable *table, QObject *parent)
    : QAbstractTableModel(parent), m_table(table) {}

int SearchTableModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid())
        return 0;
    return isFiltered() ? int(m_shown.size()) : m_table->rowCount() - 1;
}

int SearchTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_table->colCount();
}

QVariant SearchTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return m_table->cell(index.column(), tableRow(index.row()));
    case Qt::BackgroundRole:
        if (index.column() == 0)
            return QGuiApplication::palette().button();
        return {};
    default:
        return {};
    }
}

QVariant SearchTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_table->cell(section, 0);
    return section + 1;
}

void SearchTableModel::refill(const std::function<void()> &change) {
    beginResetModel();
    try {
        change();
    } catch (...) {
        // The table may be half changed here, so the list is rebuilt from what it now holds and
        // the reset is closed before the error travels on.
        applyFilter();
        endResetModel();
        throw;
    }
    applyFilter();
    endResetModel();
}

void SearchTableModel::rowsReordered() {
    // What the filter shows is in the table's order, so it is chosen anew.
    if (isFiltered())
        refill([] {});
    else
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void SearchTableModel::setFilter(const RowFilter &filter) {
    refill([this, &filter] { m_filter = filter; });
}

void SearchTableModel::applyFilter() {
    if (isFiltered())
        m_shown = m_filter.shownRows(*m_table);
    else
        m_shown.clear();
}

int SearchTableModel::tableRow(int viewRow) const {
    if (!isFiltered())
        return viewRow + 1;
    return viewRow >= 0 && viewRow < int(m_shown.size()) ? m_shown[std::size_t(viewRow)] : -1;
}

int SearchTableModel::viewRow(int tableRow) const {
    if (!isFiltered())
        return tableRow >= 1 && tableRow < m_table->rowCount() ? tableRow - 1 : -1;
    // The binary search relies on m_shown being ascending. With {2, 5, 9}, table row 5 gives view
    // row 1, while row 6 lands on 9 and gives -1.
    const auto at = std::lower_bound(m_shown.begin(), m_shown.end(), tableRow);
    return at != m_shown.end() && *at == tableRow ? int(at - m_shown.begin()) : -1;
}

} // namespace km5
