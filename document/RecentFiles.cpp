/*
 * Keeps the list as one value in an INI file; each change starts from the list as recentFiles()
 * cleans it and writes the whole list back.
 */
#include "document/RecentFiles.h"

#include <QSettings>
#include <QStandardPaths>

namespace km5 {

namespace {

const QString FilesKey = QStringLiteral("Files");

void store(const QStringList &files) {
    QSettings settings(recentFilesLocation(), QSettings::IniFormat);
    settings.setValue(FilesKey, files);
}

} // namespace

QString recentFilesLocation() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/km5/recent.ini");
}

QStringList recentFiles() {
    const QSettings settings(recentFilesLocation(), QSettings::IniFormat);
    QStringList files;
    // Empty and repeated paths are skipped, the first mention winning, so even a hand-edited file
    // yields at most RecentFilesMax distinct paths.
    for (const QString &path : settings.value(FilesKey).toStringList())
        if (!path.isEmpty() && !files.contains(path) && files.size() < RecentFilesMax)
            files << path;
    return files;
}

void addRecentFile(const QString &path) {
    QStringList files = recentFiles();
    // Removing first keeps the path unique; with eight others stored, prepending makes nine and
    // mid() cuts the oldest.
    files.removeAll(path);
    files.prepend(path);
    store(files.mid(0, RecentFilesMax));
}

void removeRecentFile(const QString &path) {
    QStringList files = recentFiles();
    // A path that is not listed causes no write.
    if (files.removeAll(path) > 0)
        store(files);
}

} // namespace km5
