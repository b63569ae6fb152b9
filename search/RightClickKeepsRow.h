#pragma once

#include <QObject>

namespace km5 {

// An event filter for a table's viewport: the table's context menu names the
// chosen row, not the row under the pointer, so a right click must not move
// the selection.
class RightClickKeepsRow : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace km5
