#include "search/SearchTable.h"

#include "platform/PlatformError.h"
#include "platform/ShortString.h"

#include <utility>

namespace km5 {

SearchTable::SearchTable() : m_rows(2) {
    m_rows[0] = headerTexts();
}

const SearchTable::Row &SearchTable::headerTexts() {
    static const Row header = {QStringLiteral("Имя файла"), QStringLiteral("Дата"),
                               QStringLiteral("№ паспорта"), QStringLiteral("Наимен. организации"),
                               QStringLiteral("№ КМ-5")};
    return header;
}

void SearchTable::setRowCount(int rows) {
    if (rows < 1 || rows > MaxRows)
        throw PlatformError::rangeCheck();
    m_rows.resize(std::size_t(rows));
}

QString SearchTable::cell(int col, int row) const {
    if (col < 0 || col >= ColCount || row < 0 || row >= rowCount())
        return QString();
    return m_rows[std::size_t(row)][std::size_t(col)];
}

void SearchTable::setCell(int col, int row, const QString &text) {
    if (col < 0 || col >= ColCount || row < 0 || row >= rowCount())
        throw PlatformError::rangeCheck();
    // A text that fits is shared, not copied: filling a table of thousands
    // of rows would otherwise copy every cell once more.
    m_rows[std::size_t(row)][std::size_t(col)] =
        text.size() <= ShortStringMax ? text : shortString(text);
}

void SearchTable::swapRows(int a, int b) {
    if (a < 0 || a >= rowCount() || b < 0 || b >= rowCount())
        throw PlatformError::rangeCheck();
    if (a != b)
        std::swap(m_rows[std::size_t(a)], m_rows[std::size_t(b)]);
}

void SearchTable::reorderDataRows(const std::vector<int> &order) {
    const std::size_t dataRows = m_rows.size() - 1;
    if (order.size() != dataRows)
        throw PlatformError::rangeCheck();
    std::vector<char> taken(dataRows, 0);
    for (const int from : order) {
        if (from < 1 || std::size_t(from) > dataRows || taken[std::size_t(from - 1)])
            throw PlatformError::rangeCheck();
        taken[std::size_t(from - 1)] = 1;
    }
    std::vector<Row> rows;
    rows.reserve(m_rows.size());
    rows.push_back(std::move(m_rows[0]));
    for (const int from : order)
        rows.push_back(std::move(m_rows[std::size_t(from)]));
    m_rows = std::move(rows);
}

} // namespace km5
