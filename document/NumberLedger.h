#pragma once

#include "document/LedgerRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace km5 {

// The journal of passport numbers: every number New passport reserves, every
// count set in the passport-number dialog and the first write of a passport
// that carries a reserved number, one record a line, in a CSV file beside the
// settings file (km5.ini gives km5-номера.csv; beside the file a link leads
// to, so every workstation of a shared settings file writes the one journal).
// The file is only ever appended to, under the settings file's lock: each
// record is one whole line written by one call and synced before the lock
// ends (a journal just made, its folder too). Its last field is a check over the others, so a line
// that a power cut or a full disk cut short is known and skipped when read; the next record starts
// on a line of its own.
//
// A journal starts with a record of the count it starts from, written and
// synced with its folder before the count it comes with: every number above
// it is one the journal must account for, so a number whose own line a
// power cut took from a journal just made still shows as not recorded.
// Journals from before that record are read as they are.
//
// The journal never stops the work: where it cannot be written the number is
// issued all the same, and the user is told once in the session
// (takeLedgerNotice).

// A passport's number as New passport writes it: "№ 0007", at least four
// digits; a negative number keeps its sign in front.
QString passportNumberText(int number);

// The journal that belongs to a settings file (settingsFile is the file
// itself, a link's final target).
QString ledgerFileName(const QString &settingsFile);

// A record stamped now, by this user on this workstation.
LedgerRecord stampedRecord(LedgerKind kind, int number);

// The journal at path, read whole.
LedgerReading readLedger(const QString &path);

// Appends one line (ledgerLine) to the journal; the caller holds the
// settings file's lock. False on any failure, with *reason a Russian phrase
// ("нет прав на запись", "диск заполнен", ...); a line written only in part
// is taken back where the file allows.
bool appendLedgerLine(const QString &path, const QByteArray &line, QString *reason);

// Appends the record to the journal of the settings file settingsFile; a
// failure becomes the session's notice instead of an error.
void recordInLedger(const QString &settingsFile, const LedgerRecord &record);

// Before a change of the count or a journal's first record, under the
// settings file's lock: where the journal of the settings file settingsFile
// holds no whole record yet (none, or only what a cut left of its start), a
// Started record of the count it starts from, synced with its folder. A
// failure becomes the session's notice.
void startLedgerIfNew(const QString &settingsFile, int count);

// The first Write of a passport whose number New passport reserved: the
// number and the file, under the settings file's lock.
void recordPassportSaved(int number, const QString &path);

// The message for the first journal that could not be written in this
// session, once; empty otherwise.
QString takeLedgerNotice();
// For tests: a fresh session.
void resetLedgerNotice();

// For tests: called with the name of each system call an append is about to
// make ("open", "fstat", "pread", "write", "fsync"); false fails that call
// with EIO.
using LedgerStepHook = bool (*)(const char *call);
void setLedgerStepHook(LedgerStepHook hook);

} // namespace km5
