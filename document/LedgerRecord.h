#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace km5 {

// A record of the journal of passport numbers and its form: one CSV line of
// its fields and a check over them, so that a line a power cut or a full
// disk cut short is known and skipped when the journal's bytes are read.

enum class LedgerKind { Issued, CountSet, Saved, Started };

struct LedgerRecord {
    LedgerKind kind = LedgerKind::Issued;
    int number = 0; // issued, the count set, the passport's, the count started from
    QString when;   // local time, "yyyy-MM-dd HH:mm:ss"
    QString login;  // who
    QString host;   // the workstation
    int from = 0;   // CountSet: the count before
    QString file;   // Saved: the passport file's path
    bool operator==(const LedgerRecord &) const = default;
};

// The first line: the columns' Russian names.
QStringList ledgerCaptions();
// The record's line as it is appended: its fields, the check, CR LF.
QByteArray ledgerLine(const LedgerRecord &record);
// The start of a journal just made: the byte order mark and the captions'
// line.
QByteArray ledgerHead();

struct LedgerReading {
    bool exists = false;
    bool readable = true;              // false too for a file past 256 MiB
    std::vector<LedgerRecord> records; // in the file's order
    int skipped = 0;                   // lines cut short or spoilt
};
// A journal from its bytes.
LedgerReading parseLedger(const QByteArray &bytes);

} // namespace km5
