/*
 * Returns the executable's path and the current date, each from a stored override if one is set,
 * otherwise from Qt.
 */
#include "platform/AppServices.h"

#include <QCoreApplication>

namespace km5 {

namespace {
// Built on first use and handed out by reference, so the setter can assign through it.
QString &exeOverride() {
    static QString path;
    return path;
}
QDate &todayOverride() {
    static QDate date;
    return date;
}
} // namespace

QString AppServices::exeName() {
    if (!exeOverride().isEmpty())
        return exeOverride();
    return QCoreApplication::applicationFilePath();
}

void AppServices::setExeName(const QString &path) {
    exeOverride() = path;
}

QDate AppServices::today() {
    if (todayOverride().isValid())
        return todayOverride();
    return QDate::currentDate();
}

void AppServices::setToday(const QDate &date) {
    todayOverride() = date;
}

} // namespace km5
