#pragma once

#include <QString>

namespace km5 {

// The hidden files a write makes beside a file's final name before it puts
// the new content in place: their names, and the clean-up of those that a
// killed write left behind.
class TemporaryFiles {
public:
    // A new name for the hidden file a write makes beside fileName, and
    // whether a name is one of those: a check in the name tells them from
    // every name a person gives a file.
    static QString temporaryName(const QString &fileName);
    static bool isTemporaryName(const QString &name);

    // Removes this user's own hidden files in folder that are older than any
    // write still running (an hour); nobody else's, and nothing that is not
    // a regular file.
    static void removeStale(const QString &folder);
};

} // namespace km5
