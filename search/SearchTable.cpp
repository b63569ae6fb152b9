#include "search/SearchTable.h"

#include "platform/PlatformError.h"
#include "platform/ShortString.h"

#include <utility>

namespace km5 {

SearchTable::SearchTable() : m_rows(2), m_keys(2) {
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
    m_keys.resize(std::size_t(rows));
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
    if (col >= 1)
        m_keys[std::size_t(row)].known = false;
}

const RowKeys *SearchTable::rowKeys(int row) const {
    if (row < 1 || row >= rowCount() || !m_keys[std::size_t(row)].known)
        return nullptr;
    return &m_keys[std::size_t(row)].keys;
}

void SearchTable::setRowKeys(int row, const RowKeys &keys) {
    if (row < 1 || row >= rowCount())
        throw PlatformError::rangeCheck();
    m_keys[std::size_t(row)] = {keys, true};
}

void SearchTable::swapRows(int a, int b) {
    if (a < 0 || a >= rowCount() || b < 0 || b >= rowCount())
        throw PlatformError::rangeCheck();
    if (a != b) {
        std::swap(m_rows[std::size_t(a)], m_rows[std::size_t(b)]);
        std::swap(m_keys[std::size_t(a)], m_keys[std::size_t(b)]);
    }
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
    // In place, cycle by cycle: a new block for 32,766 rows would cost more
    // in fresh pages than the moves themselves.
    std::vector<char> placed(dataRows, 0);
    for (std::size_t start = 1; start <= dataRows; ++start) {
        if (placed[start - 1])
            continue;
        Row row = std::move(m_rows[start]);
        const KnownKeys keys = m_keys[start];
        std::size_t at = start;
        for (;;) {
            placed[at - 1] = 1;
            const std::size_t from = std::size_t(order[at - 1]);
            if (from == start)
                break;
            m_rows[at] = std::move(m_rows[from]);
            m_keys[at] = m_keys[from];
            at = from;
        }
        m_rows[at] = std::move(row);
        m_keys[at] = keys;
    }
}

} // namespace km5
