#pragma once

#include "platform/IniInteger.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace km5 {

// The largest INI file read or written. A passport takes under a kilobyte:
// the limit keeps junk out, not a big file that holds a valid passport.
constexpr qint64 MaxIniFileBytes = 16 * 1024 * 1024;

// The lines of one INI file held in memory, with the semantics of the old
// profile functions:
// - section and key names match without regard to letter case (Cyrillic too)
//   and are trimmed inside the brackets and around "=";
// - a value is the text after the first "=", blanks and tabs trimmed at both
//   ends, cut to 255 characters; present-but-empty is not missing; quotes are
//   kept as they stand;
// - where a section or key occurs twice, reading uses the first;
// - a new key goes at the end of its section, a missing section is appended
//   at the end of the file (no blank line); every other line, comments and
//   lines above the first section included, is kept as it is;
// - CR LF is written; LF-only and CR-only files and a last line without a
//   line end are read;
// - the text is Windows-1251; a file saved as UTF-8 with a byte order mark
//   (as editors of other systems save it) is read as the same text, and
//   written back in Windows-1251; such a file holding a character the code
//   page lacks, or no valid UTF-8, is not read at all (takes() is false);
// - a written value is cut to 255 characters, and CR, LF and NUL in it
//   become blanks, so a value can never make a key or a section of its own,
//   nor the file unreadable; every other control character (a tab, those of
//   old files) is written as it is, so a file read and saved again keeps its
//   values byte for byte.
// The text is kept as read and indexed once: every lookup is logarithmic in
// the number of sections and keys. A section indexes its keys when it is
// first asked for one, so one document is used by one thread at a time,
// const calls included.
class IniDocument {
public:
    IniDocument() = default;

    // The bytes of a file (see above). Never fails: anything is some INI
    // text; bytes that takes() refuses are kept as they are, but for a UTF-8
    // mark before text that is not read as UTF-8.
    static IniDocument fromBytes(QByteArrayView bytes);
    // Whether a file of these bytes is read at all (IniFile's limits).
    static bool takes(QByteArrayView bytes);
    // takes() for bytes already known to hold no NUL byte.
    static bool takesNulFree(QByteArrayView bytes);
    QByteArray toBytes() const;

    bool hasSection(const QString &section) const;
    bool hasKey(const QString &section, const QString &key) const;
    // The value, or defaultValue when the key, its section or the file is missing.
    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    // The value as an integer (see IniFile::ReadInteger).
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    void writeString(const QString &section, const QString &key, const QString &value);
    // Removes every section of that name with all its lines.
    void eraseSection(const QString &section);

private:
    friend class IniFile;

    // A key line of a section: where it stands and where its first "=" is;
    // the name before it and the value after it are trimmed when asked for.
    // Kept small: a junk section may hold a key line every few bytes.
    struct KeyLine {
        quint64 hash = 0; // of the folded, trimmed name
        qsizetype lineBegin = 0;
        qsizetype equals = 0;
        qsizetype lineEnd = 0; // before the line break
    };
    // A section header line and the lines up to the next one. The keys are
    // indexed when the section is first asked for a key: a file's other
    // sections, junk included, cost only the search for their headers.
    struct Section {
        quint64 hash = 0; // of the folded name
        qsizetype lineBegin = 0;
        qsizetype nameBegin = 0;
        qsizetype nameEnd = 0;
        qsizetype bodyBegin = 0;
        qsizetype end = 0; // where the next header line begins, or the end of the text
        mutable bool keysIndexed = false;
        mutable qsizetype insertAt = 0;    // after its last line that is not blank
        mutable std::vector<KeyLine> keys; // in the order of the lines
        mutable std::vector<int> table;    // hash table of the first of each name
    };

    static IniDocument fromText(QByteArray text);
    void index();
    // Every line ended by CR LF, as the file is written; done before a change.
    void makeCanonical();
    const Section *findSection(QStringView section) const;
    const KeyLine *findKey(const Section &section, QStringView key) const;
    void indexKeys(const Section &section) const;
    static bool sameNameBytes(const char *text, const KeyLine &a, const KeyLine &b);

    QByteArray m_text; // Windows-1251, as read or as last changed
    bool m_canonical = true;
    std::vector<Section> m_sections; // every header line, in the order of the text
    std::vector<std::pair<quint64, int>> m_sectionsByName; // (hash, index), sorted
};

} // namespace km5
