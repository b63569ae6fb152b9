#include "search/PassportFolder.h"

#include "platform/FileNames.h"
#include "platform/IniDocument.h"
#include "platform/PlatformError.h"

#include <algorithm>
#include <dirent.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace km5 {

namespace {

bool nameBefore(const QString &a, const QString &b) {
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

// A name prepared for sorting. Folding both names again in each of the
// n log n comparisons is wasted work in a folder of thousands of passports:
// an ASCII name (every name the program itself writes) is folded once here,
// and comparing two folded ASCII names gives exactly the order of
// nameBefore. Any other name is compared by nameBefore itself.
struct SortName {
    QString name;
    std::string folded; // lower-cased; empty unless ascii
    bool ascii = true;
};

SortName sortName(const QString &name) {
    SortName s;
    s.name = name;
    s.folded.reserve(std::size_t(name.size()));
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= 0x80) {
            s.ascii = false;
            s.folded.clear();
            break;
        }
        s.folded.push_back(u >= u'A' && u <= u'Z' ? char(u + 0x20) : char(u));
    }
    return s;
}

bool sortNameBefore(const SortName &a, const SortName &b) {
    if (!a.ascii || !b.ascii)
        return nameBefore(a.name, b.name);
    const int c = a.folded.compare(b.folded);
    return c != 0 ? c < 0 : a.name < b.name;
}

} // namespace

QString missingValue() {
    return QStringLiteral("НЕТ");
}

// The directory is read with readdir: QDirIterator builds a file-info object
// for every entry, which made listing ten thousand passports cost a tenth of
// reading their bytes. The entry type from readdir settles most
// names; a link or an entry of unknown type is asked about the file it names
// (a link to a regular file counts, a broken link or a link to a folder
// does not), as QDir::Files decides it.
PassportListing listPassportFiles(const QString &folder, int limit) {
    PassportListing listing;
    std::vector<SortName> found;
    const QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (DIR *dir = ::opendir(path.constData())) {
        const int dirFd = ::dirfd(dir);
        while (const dirent *entry = ::readdir(dir)) {
            // Hidden names (also "." and "..") are not listed.
            if (entry->d_name[0] == '.')
                continue;
            const QString name = QFile::decodeName(entry->d_name);
            if (!name.endsWith(QLatin1String(".km5"), Qt::CaseInsensitive))
                continue;
            bool regular = entry->d_type == DT_REG;
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                struct stat info;
                regular = ::fstatat(dirFd, entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
            }
            if (regular)
                found.push_back(sortName(name));
        }
        ::closedir(dir);
    }
    std::sort(found.begin(), found.end(), sortNameBefore);
    listing.total = qsizetype(found.size());
    const std::size_t kept = std::min(found.size(), std::size_t(std::max(limit, 0)));
    QStringList names;
    names.reserve(qsizetype(kept));
    for (std::size_t i = 0; i < kept; ++i)
        names.append(std::move(found[i].name));
    listing.names = std::move(names);
    return listing;
}

QString enterFolder(const QString &folder) {
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable() || !info.isExecutable())
        throw PlatformError(QStringLiteral("Папка ") + folder +
                            QStringLiteral(" не существует или не открывается."));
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
    // A read-only passport is refused, as the old system refused it.
    return deleteRegularFile(passportPath(folder, name));
}

} // namespace km5
