#include "search/RowFilter.h"

namespace km5 {

namespace {

constexpr char16_t SmallYo = u'ё';
constexpr char16_t SmallYe = u'е';

inline char16_t foldedChar(QChar c) {
    // Plain ASCII letters are by far the most common and need no table.
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u >= 'A' && u <= 'Z' ? char16_t(u + ('a' - 'A')) : u;
    const char16_t lower = c.toLower().unicode();
    return lower == SmallYo ? SmallYe : lower;
}

} // namespace

RowFilter::RowFilter(QStringView typed) : m_needle(folded(typed)) {}

QString RowFilter::folded(QStringView text) {
    QString out(text.size(), Qt::Uninitialized);
    QChar *to = out.data();
    for (QChar c : text)
        *to++ = QChar(foldedChar(c));
    return out;
}

// Compares as it folds, so no cell is copied: at every start the first
// character decides most of the time.
bool RowFilter::matches(QStringView cell) const {
    const qsizetype n = m_needle.size();
    if (n == 0)
        return true;
    const QChar *needle = m_needle.constData();
    const char16_t first = needle[0].unicode();
    const QChar *text = cell.data();
    for (qsizetype start = 0; start + n <= cell.size(); ++start) {
        if (foldedChar(text[start]) != first)
            continue;
        qsizetype i = 1;
        while (i < n && foldedChar(text[start + i]) == needle[i].unicode())
            ++i;
        if (i == n)
            return true;
    }
    return false;
}

std::vector<int> RowFilter::shownRows(const SearchTable &table) const {
    std::vector<int> rows;
    rows.reserve(std::size_t(table.rowCount() - 1));
    for (int row = 1; row < table.rowCount(); ++row) {
        bool shown = isEmpty();
        for (int col = 0; col < SearchTable::ColCount && !shown; ++col)
            shown = matches(table.cell(col, row));
        if (shown)
            rows.push_back(row);
    }
    return rows;
}

} // namespace km5
