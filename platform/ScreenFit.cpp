#include "platform/ScreenFit.h"

#include <algorithm>
#include <QAbstractItemView>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QTreeView>
#include <QWidget>
#include <QWidgetAction>

namespace km5 {

namespace {

// Where a window's frame begins: the room is cut by the frame, the window's
// position is the frame's corner.
int placed(int at, int length, int roomStart, int roomLength) {
    if (length >= roomLength)
        return roomStart;
    return std::clamp(at, roomStart, roomStart + roomLength - length);
}

// The room a window's contents may take on its screen, frame left out.
QSize roomFor(const QWidget *window) {
    const QScreen *screen = window->screen();
    if (!screen)
        return {};
    const QSize border = window->frameGeometry().size() - window->geometry().size();
    return screen->availableGeometry().size() - border;
}

// The detail view's columns after the name take the width of their texts
// ("88 байт", the type, the date), which Qt's fixed widths cut.
void fitColumns(QFileDialog *dialog) {
    auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!view || !view->model())
        return;
    const auto *asView = static_cast<const QAbstractItemView *>(view);
    for (int column = 1; column < view->model()->columnCount(view->rootIndex()); ++column) {
        const int wanted =
            std::max(asView->sizeHintForColumn(column), view->header()->sectionSizeHint(column));
        if (view->columnWidth(column) < wanted)
            view->setColumnWidth(column, wanted);
    }
}

// Breaks a tool bar wider than the room into rows of tool bars, each cut at
// a separator where the row has one, so that every command stays in sight.
void breakToolBar(QMainWindow *window, QToolBar *bar, int room) {
    if (room <= 0 || bar->sizeHint().width() <= room)
        return;
    const auto widthOf = [bar](QAction *action) {
        QWidget *w = bar->widgetForAction(action);
        return w && action->isVisible() ? w->sizeHint().width() : 0;
    };
    const QList<QAction *> actions = bar->actions();
    int content = 0;
    for (QAction *action : actions)
        content += widthOf(action);
    const int margins = std::max(0, bar->sizeHint().width() - content);

    // Each row ends where the next command would pass the room, or at the
    // row's last separator before that point.
    QList<QList<QAction *>> rows{{}};
    int used = margins;
    for (QAction *action : actions) {
        const int width = widthOf(action);
        if (used + width > room && !rows.last().isEmpty()) {
            QList<QAction *> &row = rows.last();
            qsizetype cut = row.size();
            for (qsizetype i = row.size() - 1; i > 0; --i)
                if (row[i]->isSeparator()) {
                    cut = i;
                    break;
                }
            QList<QAction *> next = row.mid(cut);
            row = row.mid(0, cut);
            while (!next.isEmpty() && next.first()->isSeparator())
                next.removeFirst();
            rows << next;
            used = margins;
            for (QAction *moved : std::as_const(next))
                used += widthOf(moved);
        }
        rows.last() << action;
        used += width;
    }
    for (QAction *action : actions)
        if (!rows.first().contains(action))
            bar->removeAction(action);
    const Qt::ToolBarArea area = window->toolBarArea(bar);
    for (qsizetype r = 1; r < rows.size(); ++r) {
        auto *next = new QToolBar(bar->windowTitle(), window);
        next->setObjectName(bar->objectName() + QStringLiteral("Row%1").arg(r + 1));
        next->setMovable(bar->isMovable());
        next->setFloatable(bar->isFloatable());
        next->setIconSize(bar->iconSize());
        next->setToolButtonStyle(bar->toolButtonStyle());
        window->addToolBarBreak(area);
        window->addToolBar(area, next);
        next->addActions(rows[r]);
    }
}

void fitToolBars(QWidget *dialog) {
    for (auto *window : dialog->findChildren<QMainWindow *>()) {
        const int room = roomFor(dialog).width() - (dialog->width() - window->width());
        for (QToolBar *bar : window->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly))
            breakToolBar(window, bar, room);
    }
    // As wide as the tool bars need, as the room allows.
    int wanted = dialog->width();
    for (auto *bar : dialog->findChildren<QToolBar *>())
        wanted = std::max(wanted,
                          bar->sizeHint().width() + dialog->width() - bar->parentWidget()->width());
    wanted = std::min(wanted, roomFor(dialog).width());
    if (wanted > dialog->width())
        dialog->resize(wanted, dialog->height());
}

class FitWhenShown : public QObject {
public:
    explicit FitWhenShown(QWidget *dialog) : QObject(dialog), m_dialog(dialog) {
        setObjectName(QStringLiteral("km5FitWhenShown"));
        dialog->installEventFilter(this);
        if (auto *files = qobject_cast<QFileDialog *>(dialog))
            if (auto *model = files->findChild<QFileSystemModel *>())
                connect(model, &QFileSystemModel::directoryLoaded, this,
                        [files] { fitColumns(files); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_dialog && event->type() == QEvent::Show) {
            fitToolBars(m_dialog);
            fitIntoScreen(m_dialog);
            if (auto *files = qobject_cast<QFileDialog *>(m_dialog))
                fitColumns(files);
        } else if (watched == m_dialog && event->type() == QEvent::Resize &&
                   m_dialog->isVisible() && !m_fitting) {
            // A dialog that grows while shown (the print dialog's
            // "Параметры >>") would push its buttons off the screen.
            m_fitting = true;
            fitIntoScreen(m_dialog);
            m_fitting = false;
        }
        return false;
    }

private:
    QWidget *m_dialog;
    bool m_fitting = false;
};

} // namespace

void fitWhenShown(QWidget *dialog) {
    if (!dialog->findChild<FitWhenShown *>(QStringLiteral("km5FitWhenShown"),
                                           Qt::FindDirectChildrenOnly))
        new FitWhenShown(dialog);
}

void fitIntoScreen(QWidget *window) {
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    // Known once the window system has framed the window; before that, room
    // is kept for the title bar most desktops draw.
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    QSize border(frame.width() - inner.width(), frame.height() - inner.height());
    if (border.isNull() && !window->windowFlags().testFlag(Qt::FramelessWindowHint))
        border.setHeight(window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window));

    const QSize size = window->size()
                           .boundedTo(room.size() - border)
                           .expandedTo(window->minimumSize())
                           .boundedTo(window->maximumSize());
    if (size != window->size())
        window->resize(size);
    const QSize outer = size + border;
    const QPoint corner(placed(window->x(), outer.width(), room.x(), room.width()),
                        placed(window->y(), outer.height(), room.y(), room.height()));
    if (corner != window->pos())
        window->move(corner);
}

} // namespace km5
