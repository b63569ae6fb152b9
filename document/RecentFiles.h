#pragma once

#include <QString>
#include <QStringList>

namespace km5 {

// The passports this user opened or wrote last, newest first, at most
// RecentFilesMax. They are the user's own: kept in the user's configuration
// folder, never in the settings file that workstations share. A list that
// cannot be read or written is simply empty or not kept.
constexpr int RecentFilesMax = 8;

QString recentFilesLocation(); // $XDG_CONFIG_HOME/km5/recent.ini
QStringList recentFiles();
// To the front of the list; an earlier mention goes, the ninth drops out.
void addRecentFile(const QString &path);
void removeRecentFile(const QString &path);

} // namespace km5
