#pragma once

#include "search/SearchTable.h"

#include <array>
#include <QString>
#include <QStringList>

namespace km5 {

// The folder of passport files as the search window sees it, without widgets.

// The ordinary files of the folder whose names end in ".km5" in any letter
// case, sorted by name without regard to letter case; at most `limit` of them
// (the first ones in that order). Hidden files, folders and special files are
// not listed. An unreadable folder lists nothing. A name that is not UTF-8
// is listed decoded as Windows-1251, and its path leads back to its bytes
// (see NativeFileName.h); beside a UTF-8 name of the same text it is listed
// with an invisible mark (distinctFileName), so the two stay two files.
struct PassportListing {
    QStringList names;
    qsizetype total = 0; // matching files found, before the limit
    bool truncated() const { return total > names.size(); }
};
PassportListing listPassportFiles(const QString &folder, int limit = SearchTable::MaxDataRows);

// The folder as entered: absolute, cleaned, no trailing "/" except for the
// root. Raises a PlatformError naming the folder when it is not a folder that
// can be listed.
QString enterFolder(const QString &folder);

// The full path of a listed file: the folder, "/", the name.
QString passportPath(const QString &folder, const QString &name);

// The values of Date, Number, OwnerFirm and KM_5Number in section Header,
// each "НЕТ" when missing; all four "НЕТ" for a file that cannot be read.
// The file, one the listing found, is read and parsed once.
using PassportHeader = std::array<QString, 4>;
PassportHeader readPassportHeader(const QString &path);
QString missingValue(); // "НЕТ"

// LoadGridFrom: n + 1 rows, one a file in the order of names, each filled
// completely; with no name, two rows and five empty cells in row 1. The
// header row is not touched. The files are read many at once (HeaderReading).
void loadGridFrom(SearchTable &table, const QString &folder, const QStringList &names);

// Deletes the passport file `name` of `folder`: only a regular file directly
// inside the folder (or a link to one, which alone goes); an empty name, a
// name with a separator, a folder, a special file or a read-only file is
// refused. True when the
// file was deleted.
bool deletePassportFile(const QString &folder, const QString &name);

} // namespace km5
