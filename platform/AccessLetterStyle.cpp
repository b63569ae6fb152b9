#include "platform/AccessLetterStyle.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

namespace km5 {

// The base style is made anew by name because QProxyStyle takes ownership of it, while the
// application owns its current one.
AccessLetterStyle::AccessLetterStyle()
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {
    qApp->installEventFilter(this);
}

int AccessLetterStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                 QStyleHintReturn *returnData) const {
    if (hint == SH_UnderlineShortcut) {
        if (m_altHeld)
            return 1;
        // The bar walked with the arrows, or a menu opened from the keyboard.
        const auto *bar = qobject_cast<const QMenuBar *>(widget);
        return m_fromKeyboard && ((bar && bar->activeAction()) ||
                                  qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void AccessLetterStyle::drawControl(ControlElement element, const QStyleOption *option,
                                    QPainter *painter, const QWidget *widget) const {
    // Fusion marks a bar's item only while its menu is open (sunken); the
    // item the keyboard stands on is selected but not sunken, and would
    // show nothing but its underline.
    if (element == CE_MenuBarItem && m_fromKeyboard && (option->state & State_Selected) &&
        !(option->state & State_Sunken)) {
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
            QStyleOptionMenuItem chosen(*item);
            chosen.state |= State_Sunken;
            QProxyStyle::drawControl(element, &chosen, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

bool AccessLetterStyle::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        m_fromKeyboard = true;
        const auto *key = static_cast<QKeyEvent *>(event);
        // The Alt key itself; a chord's letter still holds it.
        if (key->key() == Qt::Key_Alt)
            setAltHeld(event->type() == QEvent::KeyPress);
        else if (!(key->modifiers() & Qt::AltModifier))
            setAltHeld(false);
        break;
    }
    case QEvent::MouseButtonPress:
        m_fromKeyboard = false;
        break;
    case QEvent::ApplicationDeactivate:
        // After a switch such as Alt+Tab the release of Alt goes to another program, so without
        // this the underlines would stay.
        setAltHeld(false);
        break;
    default:
        break;
    }
    return QProxyStyle::eventFilter(watched, event);
}

void AccessLetterStyle::setAltHeld(bool held) {
    if (held == m_altHeld)
        return;
    m_altHeld = held;
    // Menu bars do not repaint on their own when the flag changes, so each one is told to ask for
    // the hint again.
    for (QWidget *top : QApplication::topLevelWidgets())
        for (QMenuBar *bar : top->findChildren<QMenuBar *>())
            bar->update();
}

} // namespace km5
