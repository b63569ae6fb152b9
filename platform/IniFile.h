#pragma once

#include "platform/IniDocument.h"

#include <QString>

namespace km5 {

// The INI-file object the commands use. Each object works on the file by its
// name and reads it afresh for every call; nothing is cached. A write builds
// the new content in memory and gives it to the file whole (FileReplacement),
// so a failed write ("Unable to write to %s") leaves the file as it was. A
// file larger than MaxIniFileBytes, holding a NUL byte, or marked as UTF-8
// without being the UTF-8 of a Windows-1251 text is neither read nor written,
// except for the NUL bytes and the record of the old bytes that a write in
// place cut short leaves at the end (see RollbackJournal): such a file reads
// as the content they stand for.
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
    // load() for a name that a folder listing has just found to be a regular
    // file: the file is not asked about its type once more, which saves one
    // round trip per file on a network share. Whatever was put under the name
    // since is still read within the size limit, and never blocks.
    IniDocument loadListed() const;
    // Whether the file can be read whole as INI text (load() would take it).
    bool isReadable() const;
    // load() and isReadable() with the file read once: *document is what
    // load() gives, and the result what isReadable() tells.
    bool loadIfReadable(IniDocument *document) const;
    // The document to change and save back: empty for a missing file, and
    // "Unable to write to <fileName>" for one that exists but cannot be read
    // whole (rewriting it would lose what it holds).
    IniDocument loadForUpdate() const;
    void save(const IniDocument &document) const;

private:
    QString m_fileName;
};

} // namespace km5
