#include "platform/AccessibleMenuItem.h"

#include "platform/CommandGuard.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>

namespace km5 {

namespace {

// The position of the access letter's "&" in a caption, -1 for none ("&&"
// is a plain ampersand).
qsizetype accessMark(const QString &text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] != u'&')
            return i;
        ++i;
    }
    return -1;
}

QString withoutMarks(const QString &text) {
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        plain += text[i];
    }
    return plain;
}

QWidget *ownerOf(QAction *action) {
    for (QObject *o : action->associatedObjects())
        if (qobject_cast<QMenu *>(o) || qobject_cast<QMenuBar *>(o))
            return static_cast<QWidget *>(o);
    return nullptr;
}

class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuItemAccessible(QWidget *owner, QAction *action) : m_owner(owner), m_action(action) {}

    bool isValid() const override { return m_action && m_owner; }
    QObject *object() const override { return m_action; }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    QAccessibleInterface *parent() const override {
        return QAccessible::queryAccessibleInterface(m_owner.data());
    }
    int childCount() const override { return m_action && m_action->menu() ? 1 : 0; }
    QAccessibleInterface *child(int index) const override {
        if (index == 0 && m_action && m_action->menu())
            return QAccessible::queryAccessibleInterface(m_action->menu());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        return child && m_action && child->object() == m_action->menu() ? 0 : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        QAccessibleInterface *menu = child(0);
        return menu && menu->rect().contains(x, y) ? menu : nullptr;
    }

    QString text(QAccessible::Text t) const override {
        if (!m_action)
            return {};
        if (t == QAccessible::Name)
            return withoutMarks(m_action->text());
        if (t == QAccessible::Accelerator)
            return menuItemKeys(m_action->text(), m_action->shortcut().toString());
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override {
        QRect at;
        if (auto *bar = qobject_cast<QMenuBar *>(m_owner.data()))
            at = bar->actionGeometry(m_action).translated(bar->mapToGlobal(QPoint(0, 0)));
        else if (auto *menu = qobject_cast<QMenu *>(m_owner.data()))
            at = menu->actionGeometry(m_action).translated(menu->mapToGlobal(QPoint(0, 0)));
        return at;
    }
    QAccessible::Role role() const override {
        return m_action && m_action->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!m_action || !m_owner)
            return s;
        if (!m_owner->isVisible() || !m_action->isVisible())
            s.invisible = true;
        if (auto *menu = qobject_cast<QMenu *>(m_owner.data()))
            s.focused = menu->activeAction() == m_action;
        else if (auto *bar = qobject_cast<QMenuBar *>(m_owner.data()))
            s.focused = bar->activeAction() == m_action;
        if (m_owner->style()->styleHint(QStyle::SH_Menu_MouseTracking))
            s.hotTracked = true;
        if (m_action->isSeparator() || !m_action->isEnabled())
            s.disabled = true;
        if (m_action->isCheckable()) {
            s.checkable = true;
            s.checked = m_action->isChecked();
        }
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                 : nullptr;
    }

    QStringList actionNames() const override {
        if (!m_action || m_action->isSeparator())
            return {};
        return {m_action->menu() ? showMenuAction() : pressAction()};
    }
    void doAction(const QString &name) override {
        if (!isValid() || !m_action->isEnabled() || blockedByModal(m_owner))
            return;
        if (name == pressAction()) {
            m_action->trigger();
        } else if (name == showMenuAction() && m_action->menu()) {
            if (m_action->menu()->isVisible())
                m_action->menu()->hide();
            else if (auto *bar = qobject_cast<QMenuBar *>(m_owner.data()))
                bar->setActiveAction(m_action);
            else if (auto *menu = qobject_cast<QMenu *>(m_owner.data()))
                menu->setActiveAction(m_action);
        }
    }
    QStringList keyBindingsForAction(const QString &name) const override {
        if (!m_action || !actionNames().contains(name))
            return {};
        return menuItemKeys(m_action->text(), m_action->shortcut().toString())
            .split(QStringLiteral("; "), Qt::SkipEmptyParts);
    }

private:
    QPointer<QWidget> m_owner;
    QPointer<QAction> m_action;
};

} // namespace

QString menuItemKeys(const QString &text, const QString &shortcut) {
    QStringList keys;
    if (const qsizetype at = accessMark(text); at >= 0)
        keys << QStringLiteral("Alt+") + text[at + 1].toUpper();
    if (!shortcut.isEmpty())
        keys << shortcut;
    return keys.join(QStringLiteral("; "));
}

QAccessibleInterface *menuItemAccessible(const QString &, QObject *object) {
    auto *action = qobject_cast<QAction *>(object);
    if (!action)
        return nullptr;
    QWidget *owner = ownerOf(action);
    return owner ? new MenuItemAccessible(owner, action) : nullptr;
}

} // namespace km5
