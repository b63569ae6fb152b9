#pragma once

#include "document/DateText.h"

#include <array>
#include <QString>
#include <vector>

namespace km5 {

// Text key of a cell: Hi stands for characters 1 to 8, Lo for characters 9 to
// the end of the upper-cased text, both 0 or negative; the greater pair
// belongs to the text that comes first.
struct TextKey {
    Extended hi = 0;
    Extended lo = 0;
};

// The sort keys of one data row, made where the row's texts are read (on the
// reading threads): the date key of column 1 and the text keys of columns 2
// to 4, each what DateFunctional and Functional give for the cell's text.
struct RowKeys {
    Extended date = 0;
    std::array<TextKey, 3> text{};
};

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

    // The sort keys of a data row's texts, when known: they follow the row
    // when rows move, and setting a cell of columns 1 to 4 forgets them.
    // setRowKeys takes keys made from the row's texts as they stand.
    const RowKeys *rowKeys(int row) const;
    void setRowKeys(int row, const RowKeys &keys);

    // The same rows, cell by cell (the keys are not compared).
    bool operator==(const SearchTable &other) const { return m_rows == other.m_rows; }

private:
    struct KnownKeys {
        RowKeys keys;
        bool known = false;
    };

    std::vector<Row> m_rows;
    std::vector<KnownKeys> m_keys; // one per row
};

} // namespace km5
