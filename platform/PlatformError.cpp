#include "platform/PlatformError.h"

namespace km5 {

// The message is kept twice: as UTF-8 bytes for what(), and as a QString so that message() needs
// no conversion back.
PlatformError::PlatformError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

PlatformError PlatformError::unableToWrite(const QString &fileName) {
    return PlatformError(QStringLiteral("Unable to write to %1").arg(fileName));
}

PlatformError PlatformError::rangeCheck() {
    return PlatformError(QStringLiteral("Range check error"));
}

PlatformError PlatformError::integerOverflow() {
    return PlatformError(QStringLiteral("Integer overflow"));
}

PlatformError PlatformError::notValidInteger(const QString &text) {
    return PlatformError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

PlatformError PlatformError::outOfResources() {
    return PlatformError(QStringLiteral("Out of system resources"));
}

PlatformError PlatformError::settingsBusy(const QString &fileName) {
    return PlatformError(
        QStringLiteral("Файл настроек занят другим рабочим местом: %1").arg(fileName));
}

PlatformError PlatformError::settingsWithoutLocks(const QString &fileName) {
    return PlatformError(
        QStringLiteral("Файл настроек %1 находится на диске без блокировок: номера "
                       "паспортов могли бы повториться. Изменение не выполнено.")
            .arg(fileName));
}

PlatformError PlatformError::settingsLinkBroken(const QString &fileName, const QString &target) {
    // One arg() call fills both places at once, so a "%2" within the file name is not taken for
    // the second placeholder. Chained calls would replace it.
    return PlatformError(QStringLiteral("Файл настроек %1 — ссылка на файл %2, которого нет "
                                        "(общая папка не подключена?): номера паспортов могли бы "
                                        "повториться. Изменение не выполнено.")
                             .arg(fileName, target));
}

PlatformError PlatformError::settingsOldLockRefused(const QString &lockFileName) {
    return PlatformError(QStringLiteral("Файл блокировки прежней версии программы %1 недоступен "
                                        "для чтения: номера паспортов могли бы повториться. "
                                        "Изменение не выполнено.")
                             .arg(lockFileName));
}

} // namespace km5
