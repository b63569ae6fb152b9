#pragma once

#include "search/SearchTable.h"

#include <QString>
#include <QStringView>
#include <vector>

namespace km5 {

// The search window's filter line without a widget: a row is shown when one
// of its cells contains the typed text, letter case not counted (Cyrillic
// included) and "ё" read as "е". The typed text is taken as it stands, blanks
// included; an empty text shows every row.
class RowFilter {
public:
    explicit RowFilter(QStringView typed = {});

    bool isEmpty() const { return m_needle.isEmpty(); }
    bool matches(QStringView cell) const;
    // The data rows (1 to n) of table that some cell of matches, in the
    // table's order, so the table's sort order is the order shown.
    std::vector<int> shownRows(const SearchTable &table) const;

    // The text as it is compared: lower case, "ё" as "е".
    static QString folded(QStringView text);

private:
    QString m_needle; // folded
};

} // namespace km5
