#include "platform/ScreenFit.h"

#include <algorithm>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace km5 {

namespace {

// Where a window's frame begins: the room is cut by the frame, the window's
// position is the frame's corner.
int placed(int at, int length, int roomStart, int roomLength) {
    if (length >= roomLength)
        return roomStart;
    return std::clamp(at, roomStart, roomStart + roomLength - length);
}

} // namespace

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
