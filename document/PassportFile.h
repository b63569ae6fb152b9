#pragma once

#include "document/PassportFields.h"
#include "platform/IniDocument.h"

#include <QString>

namespace km5 {

// The passport file format. Writing erases and rewrites Header, CommonData and
// Sign from the 21 data fields, keys in the catalogue's storage order; every
// other section keeps its place. Reading assigns each present key's value to
// its field and leaves a field whose key is missing as it is.

// The erase-then-write result on a document in memory.
void writePassport(IniDocument &document, const PassportFields &fields);
void readPassport(const IniDocument &document, PassportFields &fields);

// On a file: the whole new content is built first and the file replaced in
// one step; a failure raises "Unable to write to <name>" and leaves the file
// as it was.
void SaveToFile(const PassportFields &fields, const QString &name);
// SaveToFile for a file that must be new: false, with nothing written, when
// the name is taken, even by a file that appeared while this one was written
// (another workstation creating the same name).
bool SaveToNewFile(const PassportFields &fields, const QString &name);
// Never fails: a missing, unreadable, binary or oversized file leaves every
// field as it was.
void LoadFromFile(PassportFields &fields, const QString &name);

} // namespace km5
