#include "platform/CommandGuard.h"

#include "platform/MessageDlg.h"
#include "platform/PlatformError.h"

#include <exception>
#include <QString>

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

} // namespace km5
