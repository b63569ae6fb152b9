#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

namespace km5 {

// What assistive technology is told of a menu item: its name without the
// access letter's mark, and as its keys both the access letter ("Alt+Н")
// and the shortcut ("Ctrl+N") where it has one; Qt's own item names the
// shortcut alone, so a reader never hears the letter of "Новый паспорт".
// Its "press" and "show menu" do nothing while a modal window blocks the
// item's window, as a click would not reach it. Installed as a factory of
// QAccessible for the actions of menus and menu bars.
QAccessibleInterface *menuItemAccessible(const QString &className, QObject *object);

// The keys of a menu item as above: "Alt+Н; Ctrl+N", "Alt+У", "Ctrl+N".
QString menuItemKeys(const QString &text, const QString &shortcut);

} // namespace km5
