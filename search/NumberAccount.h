#pragma once

#include "document/LedgerRecord.h"
#include "document/NumberLedger.h"
#include "search/SearchTable.h"

#include <optional>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace km5 {

// The numbers window's table without a widget: what became of every number
// the journal of numbers knows, set against the passports of one folder. One
// row a number (a number several files hold: a row for each file), in five
// columns: the number, what became of it, the file, who was given it, when;
// in the order of the numbers, then of the file names.
//
// - issued and written: the file of the folder that holds it (or, where no
//   file of the folder does, the file the journal says it was first written
//   to);
// - issued and never written: who was given it and when;
// - not recorded: a number the count passed without a line in the journal (a
//   journal that could not be written, a process killed between the two);
// - not issued: a passport whose number the journal never gave, typed by
//   hand;
// - a number held by two or more files of the folder;
// - a count set by hand in the passport-number dialog, from and to.
//
// A passport's number is its Header / Number as the search window's table
// reads it; "№ 0007", "№ 7", "№7" and "7" are all number 7.

// The header row of the numbers table.
const SearchTable::Row &numbersCaptions();

// The number a passport's number text stands for, if it is a number.
std::optional<int> passportNumberOf(QStringView text);

// The rows, at most SearchTable::MaxDataRows of them (*truncated tells
// whether some were left out). numbers[i] is the number text of names[i];
// count is the new-passport count the settings file holds now, where known.
void fillNumbersTable(SearchTable &table, const LedgerReading &ledger, std::optional<int> count,
                      const QStringList &names, const std::vector<QString> &numbers,
                      bool *truncated = nullptr);

// The whole opening as the window does it: the folder's passports are read
// many at once (HeaderReading) while the journal is read and parsed here.
struct NumbersOpening {
    LedgerReading ledger;
    bool truncated = false;
};
NumbersOpening openNumbersTable(SearchTable &table, const QString &folder,
                                const QString &ledgerPath, std::optional<int> count);

} // namespace km5
