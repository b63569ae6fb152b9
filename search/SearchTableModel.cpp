#include "search/SearchTableModel.h"

#include <QGuiApplication>
#include <QPalette>

namespace km5 {

SearchTableModel::SearchTableModel(SearchTable *table, QObject *parent)
    : QAbstractTableModel(parent), m_table(table) {}

int SearchTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_table->rowCount() - 1;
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
        return m_table->cell(index.column(), index.row() + 1);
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
        endResetModel();
        throw;
    }
    endResetModel();
}

void SearchTableModel::rowsReordered() {
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

} // namespace km5
