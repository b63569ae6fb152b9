#include "search/CurrentRowFrame.h"

#include <algorithm>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>

namespace km5 {

namespace {

class CurrentRowFrame : public QStyledItemDelegate {
public:
    explicit CurrentRowFrame(QTableView *view) : QStyledItemDelegate(view), m_view(view) {
        // The view repaints only the cell that was and the cell that is
        // current; the frame runs across the whole row.
        connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view->viewport(),
                [view] { view->viewport()->update(); });
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const QModelIndex current = m_view->currentIndex();
        if (!current.isValid() || current.row() != index.row())
            return;
        const bool selected = option.state & QStyle::State_Selected;
        const QColor colour =
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Highlight);
        const int width = std::max(2, option.fontMetrics.height() / 8);
        const QRect r = option.rect;
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        painter->drawRect(r.left(), r.top(), r.width(), width);
        painter->drawRect(r.left(), r.bottom() - width + 1, r.width(), width);
        if (index.column() == 0)
            painter->drawRect(r.left(), r.top(), width, r.height());
        if (index.column() == index.model()->columnCount() - 1)
            painter->drawRect(r.right() - width + 1, r.top(), width, r.height());
        painter->restore();
    }

private:
    QTableView *m_view;
};

} // namespace

QStyledItemDelegate *newCurrentRowFrame(QTableView *view) {
    return new CurrentRowFrame(view);
}

} // namespace km5
