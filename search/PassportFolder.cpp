#include "search/PassportFolder.h"

#include "platform/IniDocument.h"
#include "platform/PlatformError.h"

#include <algorithm>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace km5 {

namespace {

bool nameBefore(const QString &a, const QString &b) {
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

} // namespace

QString missingValue() {
    return QStringLiteral("НЕТ");
}

PassportListing listPassportFiles(const QString &folder, int limit) {
    PassportListing listing;
    QStringList names;
    QDirIterator it(folder, QDir::Files);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (name.endsWith(QLatin1String(".km5"), Qt::CaseInsensitive))
            names.append(name);
    }
    std::sort(names.begin(), names.end(), nameBefore);
    listing.total = names.size();
    if (names.size() > limit)
        names.resize(std::max(limit, 0));
    listing.names = std::move(names);
    return listing;
}

QString enterFolder(const QString &folder) {
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable() || !info.isExecutable())
        throw PlatformError(QStringLiteral("Папка ") + folder + QStringLiteral(" не существует или не открывается."));
    return QDir::cleanPath(info.absoluteFilePath());
}

QString passportPath(const QString &folder, const QString &name) {
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

PassportHeader readPassportHeader(const QString &path) {
    PassportHeader header;
    header.fill(missingValue());
    // A missing, unreadable, binary or oversized file holds no key.
    const IniDocument document = IniFile(path).load();
    static const QString section = QStringLiteral("Header");
    static const std::array<QString, 4> keys = {QStringLiteral("Date"), QStringLiteral("Number"),
                                                QStringLiteral("OwnerFirm"),
                                                QStringLiteral("KM_5Number")};
    for (std::size_t i = 0; i < keys.size(); ++i)
        header[i] = document.readString(section, keys[i], missingValue());
    return header;
}

void loadGridFrom(SearchTable &table, const QString &folder, const QStringList &names) {
    const qsizetype n = names.size();
    if (n == 0) {
        table.setRowCount(2);
        for (int col = 0; col < SearchTable::ColCount; ++col)
            table.setCell(col, 1, QString());
        return;
    }
    if (n > SearchTable::MaxDataRows)
        throw PlatformError::rangeCheck();
    table.setRowCount(int(n) + 1);
    for (int i = 0; i < n; ++i) {
        const QString &name = names[i];
        const PassportHeader header = readPassportHeader(passportPath(folder, name));
        table.setCell(0, i + 1, name);
        for (int col = 1; col < SearchTable::ColCount; ++col)
            table.setCell(col, i + 1, header[std::size_t(col - 1)]);
    }
}

bool deletePassportFile(const QString &folder, const QString &name) {
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return false;
    const QString path = passportPath(folder, name);
    const QFileInfo info(path);
    // A read-only passport is refused, as the old system refused it, also
    // for a user whom the file system would let delete it anyway.
    const QFileDevice::Permissions writeBits =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (!info.isFile() || !info.isWritable() || !(info.permissions() & writeBits))
        return false;
    return QFile::remove(path);
}

} // namespace km5
