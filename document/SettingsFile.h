#pragma once

#include "document/PassportFields.h"

#include <QString>

namespace km5 {

// The program's own settings file: the executable's path with its extension
// replaced by ".ini" while the executable's folder is writable; otherwise the
// file of that name in $XDG_CONFIG_HOME/km5/, which starts as a copy of a
// km5.ini shipped beside the executable or in its prefix's share/km5/.
// Worked out afresh by every call, and every call opens the file anew, so
// nothing is cached.
QString settingsFileName();
// Where that file is, without preparing anything (for the help text).
QString settingsFileLocation();

// The executable's folder: its path up to and including the last "/".
QString exeFolder();

// The folder of the passport files until one is set: the executable's folder
// when the settings live beside it, the user's documents folder otherwise.
QString defaultFilePath();

// Setting / FilePath; defaultFilePath() when the key (or its section, or the
// file) is absent; a present empty value stays empty.
QString readFilePath();
void writeFilePath(const QString &path);

// Setting / Number, default 0; "Range check error" outside 16 bits.
int readSettingNumber();
void writeSettingNumber(int number);

// Header / Number read as an integer: the new-passport count, default 0.
int readNewPassportCount();
void writeNewPassportCount(int count);

// The template: the passport writer and reader on the settings file.
// storeTemplate keeps the new-passport count: Header / Number holds the
// count's text again after the store, so numbers never repeat.
void storeTemplate(const PassportFields &fields);
void loadTemplate(PassportFields &fields);

} // namespace km5
