#pragma once

#include "search/RowFilter.h"
#include "search/SearchTable.h"

#include <functional>
#include <QAbstractTableModel>
#include <vector>

namespace km5 {

// Shows a SearchTable in a view: the table's row 0 is the view's header, its
// rows 1 to n are the view's rows 0 to n - 1, and column 0 looks like a
// heading, as the fixed column of a string grid does. A filter shows only the
// rows it lets through, in the table's order.
class SearchTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SearchTableModel(SearchTable *table, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Runs a change that may refill the table (row count included); the view
    // is told even when the change raises an error part way.
    void refill(const std::function<void()> &change);
    // The table's rows were reordered in place; the view keeps its current
    // row index, which then shows what that row now holds.
    void rowsReordered();

    void setFilter(const RowFilter &filter);
    bool isFiltered() const { return !m_filter.isEmpty(); }
    // The table row a view row shows, and the view row of a table row (-1
    // when the filter hides it).
    int tableRow(int viewRow) const;
    int viewRow(int tableRow) const;

private:
    void applyFilter();

    SearchTable *m_table;
    RowFilter m_filter;
    std::vector<int> m_shown; // table rows, when filtered
};

} // namespace km5
