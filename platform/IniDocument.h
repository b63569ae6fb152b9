#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace km5 {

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
// - a control character inside a written value (CR, LF, NUL, any other below
//   U+0020, DEL) becomes a blank, so a value can never make a key or a
//   section of its own, nor a file the reader refuses.
class IniDocument {
public:
    IniDocument() = default;

    // Windows-1251 bytes of a file. Never fails: anything is some INI text.
    static IniDocument fromBytes(QByteArrayView bytes);
    QByteArray toBytes() const;

    bool hasSection(const QString &section) const;
    bool hasKey(const QString &section, const QString &key) const;
    // The value, or defaultValue when the key, its section or the file is missing.
    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    void writeString(const QString &section, const QString &key, const QString &value);
    // Removes every section of that name with all its lines.
    void eraseSection(const QString &section);

private:
    struct Position;
    Position find(QStringView section, QStringView key) const;

    QStringList m_lines;
};

// The INI-file object the commands use. Each object works on the file by its
// name and reads it afresh for every call; nothing is cached. A write builds
// the new content in memory and replaces the file in one step, so a failed
// write ("Unable to write to %s") leaves the file exactly as it was.
class IniFile {
public:
    explicit IniFile(QString fileName);
    const QString &fileName() const { return m_fileName; }

    QString ReadString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    void WriteString(const QString &section, const QString &key, const QString &value);
    // "0x"/"0X" prefix read as hexadecimal; optional sign; anything that does
    // not convert gives defaultValue; a value outside 16 bits raises
    // "Range check error".
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    // Plain decimal, minus sign for negatives.
    void WriteInteger(const QString &section, const QString &key, int value);
    void EraseSection(const QString &section);

    // The whole file at once, for writers that must change several sections
    // in one step. load() gives an empty document for a missing or unreadable
    // file; save() raises "Unable to write to <fileName>" on any failure and
    // then leaves the file untouched.
    IniDocument load() const;
    // Whether the file can be read whole as INI text (load() would take it).
    bool isReadable() const;
    // The document to change and save back: empty for a missing file, and
    // "Unable to write to <fileName>" for one that exists but cannot be read
    // whole (rewriting it would lose what it holds).
    IniDocument loadForUpdate() const;
    void save(const IniDocument &document) const;

private:
    QString m_fileName;
};

// Conversion of an integer key's text: optional sign, decimal digits or "$"
// and hexadecimal digits ("0x" counts as "$"). False when it does not convert.
// A value that converts is returned whole, so the caller can range-check it.
bool parseIniInteger(const QString &text, long long *value);

} // namespace km5
