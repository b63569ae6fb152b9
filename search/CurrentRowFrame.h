#pragma once

#include <QStyledItemDelegate>

class QTableView;

namespace km5 {

// A delegate for a table of whole-row selection that frames the current row
// across all its cells: in a selection of several rows (Shift, Ctrl) it is
// the one the keys move from and the one the table's commands name as
// chosen, and would look like the others. Owned by the view.
QStyledItemDelegate *newCurrentRowFrame(QTableView *view);

} // namespace km5
