#include "search/PassportFolder.h"

#include "platform/FileNames.h"
#include "platform/IniDocument.h"
#include "platform/IniFile.h"
#include "platform/NativeFileName.h"
#include "platform/PlatformError.h"
#include "search/HeaderReading.h"

#include <algorithm>
#include <dirent.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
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
    // Names that are not UTF-8 with the bytes they came from.
    std::vector<std::pair<std::size_t, QByteArray>> foreign;
    const QString listed = folder.isEmpty() ? QStringLiteral(".") : folder;
    const QByteArray path = nativePath(listed);
    if (DIR *dir = ::opendir(path.constData())) {
        const int dirFd = ::dirfd(dir);
        while (const dirent *entry = ::readdir(dir)) {
            // Hidden names (also "." and "..") are not listed.
            if (entry->d_name[0] == '.')
                continue;
            const QByteArrayView nativeName(entry->d_name);
            if (nativeName.size() < 4 || qstrnicmp(nativeName.last(4).data(), ".km5", 4) != 0)
                continue;
            bool regular = entry->d_type == DT_REG;
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                struct stat info;
                regular = ::fstatat(dirFd, entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
            }
            if (!regular)
                continue;
            if (!isUtf8FileName(nativeName))
                foreign.emplace_back(found.size(), nativeName.toByteArray());
            found.push_back(sortName(decodeFileName(nativeName)));
        }
        ::closedir(dir);
    }
    // Each reading starts from what is on disk: the paths remembered by the
    // last reading of this folder are forgotten, and each name that is not
    // UTF-8 leads to its bytes afresh. Its decoded text may be the name of
    // a UTF-8 file beside it (the same name in both encodings); it is then
    // shown with a mark that is drawn as nothing, so each file is its own
    // row and its path leads to that very file.
    QList<std::pair<QString, QByteArray>> entries;
    if (!foreign.empty()) {
        QSet<QString> taken;
        for (std::size_t i = 0, f = 0; i < found.size(); ++i) {
            if (f < foreign.size() && foreign[f].first == i)
                ++f;
            else
                taken.insert(found[i].name);
        }
        for (const auto &[index, nativeName] : foreign) {
            const QString name = distinctFileName(
                found[index].name, [&taken](const QString &n) { return taken.contains(n); });
            taken.insert(name);
            if (name != found[index].name)
                found[index] = sortName(name);
            entries.append({passportPath(listed, name), path + '/' + nativeName});
        }
    }
    rememberFolderEntries(listed, entries);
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
    const IniDocument document = IniFile(path).loadListed();
    static const QString section = QStringLiteral("Header");
    static const std::array<QString, 4> keys = {QStringLiteral("Date"), QStringLiteral("Number"),
                                                QStringLiteral("OwnerFirm"),
                                                QStringLiteral("KM_5Number")};
    for (std::size_t i = 0; i < keys.size(); ++i)
        header[i] = document.readString(section, keys[i], missingValue());
    return header;
}

void loadGridFrom(SearchTable &table, const QString &folder, const QStringList &names) {
    if (names.size() > SearchTable::MaxDataRows)
        throw PlatformError::rangeCheck();
    HeaderReading reading(folder, names);
    reading.start();
    reading.waitForDone();
    fillGridFrom(table, reading);
}

bool deletePassportFile(const QString &folder, const QString &name) {
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return false;
    // A read-only passport is refused, as the old system refused it.
    return deleteRegularFile(passportPath(folder, name));
}

} // namespace km5
