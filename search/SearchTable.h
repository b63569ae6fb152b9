#pragma once

#include <array>
#include <QString>
#include <vector>

namespace km5 {

// The search window's table without a widget: five columns of short strings,
// row 0 the header, rows 1 to n the passport files. Row and column indices are
// 16-bit, so at most MaxRows rows (MaxDataRows passport files) fit.
class SearchTable {
public:
    static constexpr int ColCount = 5;
    static constexpr int MaxRows = 32767;
    static constexpr int MaxDataRows = MaxRows - 1;
    using Row = std::array<QString, ColCount>;

    // Two rows: the header row and one empty data row.
    SearchTable();

    int rowCount() const { return int(m_rows.size()); }
    int colCount() const { return ColCount; }
    // Rows past a lowered count are dropped, new rows are empty; the header
    // row always stays. "Range check error" outside 1..MaxRows.
    void setRowCount(int rows);

    // A cell outside the table reads as the empty text.
    QString cell(int col, int row) const;
    // Stores the text cut to 255 characters; "Range check error" outside the table.
    void setCell(int col, int row, const QString &text);
    // Exchanges the texts of every column of rows a and b.
    void swapRows(int a, int b);
    // Data row i + 1 takes what data row order[i] held; order must name every
    // data row once ("Range check error" otherwise, the table unchanged).
    void reorderDataRows(const std::vector<int> &order);

    // The header row's texts.
    static const Row &headerTexts();

    // The same rows, cell by cell.
    bool operator==(const SearchTable &other) const = default;

private:
    std::vector<Row> m_rows;
};

} // namespace km5
