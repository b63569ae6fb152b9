/*
 * Splits paths at their last slash and tells whether files and folders may be changed. Deletion
 * combines these checks before it unlinks anything.
 */
#include "platform/FileNames.h"

#include "platform/NativeFileName.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace km5 {

// Without a slash lastIndexOf gives -1, so the whole path is the name and ExtractFilePath returns
// an empty string.
QString ExtractFileName(const QString &path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExtractFilePath(const QString &path) {
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ChangeFileExt(const QString &path, const QString &ext) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder name is no extension: in "/a.b/c" the dot is at 2 and the slash at 4, so
    // ext is appended.
    if (dot > slash)
        return path.left(dot) + ext;
    return path + ext;
}

bool mayChange(const QFileInfo &file) {
    const QFileDevice::Permissions anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // Root passes the access check whatever the mode, so a write bit is required too: mode 0444 is
    // refused even for root.
    return file.isWritable() && (file.permissions() & anyWrite);
}

bool mayChangeEntries(const QString &folder) {
    const QFileInfo info(folder);
    // Changing entries takes search permission on the folder as well as write permission.
    return info.isDir() && info.isExecutable() && mayChange(info);
}

bool mayChangeFile(const QString &path) {
    const QByteArray native = nativePath(path);
    struct stat info {};
    return ::stat(native.constData(), &info) == 0 && ::access(native.constData(), W_OK) == 0 &&
           (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
}

bool isRegularFile(const QString &path) {
    struct stat info {};
    return !path.isEmpty() && ::stat(nativePath(path).constData(), &info) == 0 &&
           S_ISREG(info.st_mode);
}

// By the bytes of the path, so that a listed name that is not UTF-8 goes too;
// the test is mayChange's, on the file a link names, and the folder must let
// its entries change.
bool deleteRegularFile(const QString &path) {
    if (path.isEmpty())
        return false;
    const QByteArray native = nativePath(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        !mayChangeEntries(QFileInfo(path).absolutePath()))
        return false;
    if (!mayChangeFile(path))
        return false;
    // The checks followed a link, but unlink removes the name itself, so the link goes and its
    // target stays.
    return ::unlink(native.constData()) == 0;
}

} // namespace km5
