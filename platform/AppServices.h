#pragma once

#include <QDate>
#include <QString>

namespace km5 {

// The two facts the program takes from its surroundings: where its executable
// lies (the settings file sits beside it) and today's date. Tests set both.
class AppServices {
public:
    // Full path of the executable; QCoreApplication::applicationFilePath()
    // unless a test has set another.
    static QString exeName();
    static void setExeName(const QString &path); // empty restores the real one

    // Today's date from the system clock unless a test has fixed it.
    static QDate today();
    static void setToday(const QDate &date); // invalid date restores the clock
};

} // namespace km5
