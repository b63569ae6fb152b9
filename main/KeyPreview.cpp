#include "main/KeyPreview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QScrollArea>
#include <QStyle>

namespace km5 {

KeyPreview::KeyPreview(QMainWindow *window, QScrollArea *scrollBox,
                       std::function<void(int)> keyDown)
    : m_window(window), m_scrollBox(scrollBox), m_keyDown(std::move(keyDown)) {}

bool KeyPreview::eventFilter(QObject *watched, QEvent *event) {
    // Key preview: the window sees every key before the focused element, and
    // the key then still goes on to that element. Only the first delivery of
    // a key counts (not its travel up to the parents).
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *target = static_cast<QWidget *>(watched);
        if (target == m_window->menuBar() && enterOnBarItem(static_cast<QKeyEvent *>(event)))
            return true;
        QWidget *focus = m_window->focusWidget();
        // Keys that walk the menu bar (Esc leaving it included) are the menu's.
        if (target->window() == m_window && (target == focus || (!focus && target == m_window)) &&
            !qobject_cast<QMenuBar *>(target)) {
            auto *key = static_cast<QKeyEvent *>(event);
            // The start's scroll position hides the first field: what is
            // typed shows where it goes (a modifier held alone, say Alt to see
            // the access letters, moves nothing).
            const bool modifierAlone = key->key() == Qt::Key_Shift ||
                                       key->key() == Qt::Key_Control || key->key() == Qt::Key_Alt ||
                                       key->key() == Qt::Key_Meta || key->key() == Qt::Key_AltGr;
            if (!modifierAlone && m_scrollBox->widget()->isAncestorOf(target))
                m_scrollBox->ensureWidgetVisible(target);
            m_keyDown(key->key());
        }
    }
    return QObject::eventFilter(watched, event);
}

// F10 does what the Alt key alone does: the bar takes the keys with its
// first menu highlighted, the arrows walk it, Esc hands the focus back.
void KeyPreview::openMenuBar() {
    QMenuBar *bar = m_window->menuBar();
    if (m_window->style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, bar)) {
        QWidget *target = m_window->focusWidget() ? m_window->focusWidget() : m_window;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
        if (bar->activeAction())
            return;
    }
    bar->setActiveAction(bar->actions().value(0)); // a style without: the first menu opens
}

// Enter on an item of the bar itself ("Поиск"), reached with F10 and the
// arrows, chooses it as a click does; Qt's bar only opens menus that way.
bool KeyPreview::enterOnBarItem(QKeyEvent *key) {
    QAction *item = m_window->menuBar()->activeAction();
    if (!item || item->menu() || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter))
        return false;
    // Esc hands the focus back from the bar before the command runs.
    QKeyEvent leave(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(m_window->menuBar(), &leave);
    item->trigger();
    return true;
}

} // namespace km5
