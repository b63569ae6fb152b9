#include "platform/FileNames.h"

#include <QFile>
#include <QFileInfo>

namespace km5 {

QString ExtractFileName(const QString &path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExtractFilePath(const QString &path) {
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ChangeFileExt(const QString &path, const QString &ext) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        return path.left(dot) + ext;
    return path + ext;
}

bool mayChange(const QFileInfo &file) {
    const QFileDevice::Permissions anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return file.isWritable() && (file.permissions() & anyWrite);
}

bool mayChangeEntries(const QString &folder) {
    const QFileInfo info(folder);
    return info.isDir() && info.isExecutable() && mayChange(info);
}

bool deleteRegularFile(const QString &path) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.isFile() || !mayChange(info) || !mayChangeEntries(info.absolutePath()))
        return false;
    return QFile::remove(path);
}

} // namespace km5
