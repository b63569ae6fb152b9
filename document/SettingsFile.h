#pragma once

#include "document/PassportFields.h"

#include <optional>
#include <QString>

namespace km5 {

// The program's own settings file: the executable's path with its extension
// replaced by ".ini" where that file (or a link of that name) exists, or else
// while the executable's folder is writable; otherwise the file of that name
// in $XDG_CONFIG_HOME/km5/, which starts as a copy of a km5.ini shipped in
// the executable's prefix's share/km5/. Worked out afresh by every call, and
// every call opens the file anew, so nothing is cached.
//
// Several workstations may share one settings file. Every change is one
// transaction: under an exclusive lock on the file itself (see FileLock) the
// file is read afresh, only the keys and sections of that change are set,
// and the file is written back in place (FileReplacement::writeOver), so its
// inode never changes; so no change writes back what another workstation
// changed in the meantime. A lock kept by another workstation for the whole
// wait raises "Файл настроек занят другим рабочим местом: <file>", a file
// system without working locks "Файл настроек <file> находится на диске без
// блокировок: ...", and nothing changes. Reading for display takes no lock.
//
// settingsFileName() is the name for a change: it prepares the user's file
// where it is still to be started (makes its folder, copies the shipped
// km5.ini). settingsFileLocation() is the name alone, for display (the help
// text, About); the read functions below prepare nothing either: until the
// first change they read the shipped file the user's one would start as.
QString settingsFileName();
QString settingsFileLocation();

// The executable's folder: its path up to and including the last "/".
QString exeFolder();

// How long a change waits for the lock, in milliseconds: 10 s unless a test
// has set another wait (0 or less restores it).
int settingsLockWait();
void setSettingsLockWait(int waitMs);

// The folder of the passport files until one is set: the executable's folder
// where it is writable (a copy of the program in a folder of its own), the
// user's documents folder otherwise (made when missing; the home folder when
// it cannot be made).
QString defaultFilePath();

// Setting / FilePath; defaultFilePath() when the key (or its section, or the
// file) is absent; a present empty value stays empty.
QString readFilePath();
// The folder the file dialogs start in: the files path where it names a
// folder, defaultFilePath() otherwise (an empty value, a folder that is gone).
QString fileDialogFolder();
void writeFilePath(const QString &path);

// Setting / Number, default 0; "Range check error" outside 16 bits. It
// follows the new-passport count: both are written together.
int readSettingNumber();

// Header / Number read as an integer: the new-passport count, the last
// number issued; default 0, "Range check error" outside 16 bits.
int readNewPassportCount();

// New passport: the count as the file holds it now, plus one, written as the
// count and as Setting / Number; returns that number. "Integer overflow"
// after 32767. The number goes into the journal of numbers (NumberLedger.h)
// once the count is written, under the same lock.
int reserveNewPassportNumber();

// The passport-number dialog: count becomes the new-passport count and
// Setting / Number. A count lower than the one the file holds at that moment
// moves the numbering back, so it is written only when the user agreed to go
// back from that count or a higher one (agreedFrom). Otherwise nothing is
// written, *held tells the count found, and false is returned. A count
// written goes into the journal of numbers, from *held to count.
bool setNewPassportCount(int count, std::optional<int> agreedFrom, int *held);

// The template: the passport writer and reader on the settings file.
// storeTemplate keeps the new-passport count the file holds at that moment:
// Header / Number holds the count's text again after the store, so numbers
// never repeat.
void storeTemplate(const PassportFields &fields);
void loadTemplate(PassportFields &fields);

} // namespace km5
