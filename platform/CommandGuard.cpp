#include "platform/CommandGuard.h"

#include "platform/MessageDlg.h"
#include "platform/PlatformError.h"

#include <exception>
#include <QApplication>
#include <QString>
#include <QWidget>

namespace km5 {

namespace {

void showError(QWidget *parent, const QString &message) {
    try {
        MessageDlg(message, MessageKind::Error, parent);
    } catch (...) {
        // Not even the error box could be shown; the program still goes on.
    }
}

} // namespace

void runCommand(QWidget *parent, const std::function<void()> &command) {
    try {
        command();
    } catch (const PlatformError &e) {
        showError(parent, e.message());
    } catch (const std::exception &e) {
        showError(parent, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showError(parent, QStringLiteral("Неизвестная ошибка"));
    }
}

bool blockedByModal(const QWidget *widget) {
    const QWidget *modal = QApplication::activeModalWidget();
    if (!widget)
        return false;
    // An open menu is a window of its own; it belongs to its bar's window.
    const QWidget *window = widget->window();
    while (window->windowType() == Qt::Popup && window->parentWidget())
        window = window->parentWidget()->window();
    if (!modal || window == modal)
        return false;
    // The program's modal windows open over the window they belong to: a
    // dialog of the main window, a box of the search window. Such a window
    // blocks its owners; one that belongs to nothing blocks every window.
    const QWidget *owner = modal->parentWidget();
    if (!owner)
        return true;
    for (; owner; owner = owner->parentWidget())
        if (owner->window() == window)
            return true;
    return false;
}

void runWindowCommand(QWidget *window, const std::function<void()> &command) {
    if (blockedByModal(window))
        return;
    runCommand(window, command);
}

} // namespace km5
