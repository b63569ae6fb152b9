// Sorts arbitrary search tables by every column with the fast sorts and with
// the selection sort written out, and checks that both give the same table,
// cell for cell, equal keys included.
//
// Input: the data rows as Windows-1251 text, one row a line, cells separated
// by tabs (file name, date, passport number, organisation, block number), the
// way a small table is written by hand.
#include "FuzzFiles.h"
#include "FuzzSupport.h"

#include "search/GridSort.h"

using namespace km5;
using namespace km5::fuzz;

namespace {

// The selection sort costs n² key computations; enough rows for long runs of
// equal keys, few enough for many runs a second.
constexpr int MaxDataRows = 40;

SearchTable tableOf(const QByteArray &input) {
    SearchTable table;
    std::vector<QByteArray> rows = linesOf(input);
    if (rows.size() > std::size_t(MaxDataRows))
        rows.resize(std::size_t(MaxDataRows));
    table.setRowCount(std::max(2, int(rows.size()) + 1));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const QList<QByteArray> cells = rows[r].split('\t');
        for (int c = 0; c < table.colCount() && c < cells.size(); ++c)
            table.setCell(c, int(r) + 1, fromCp1251(cells[c]));
    }
    return table;
}

// Greatest key first: each data row's key is at least the next one's.
template <typename KeyOf> void checkDescending(const SearchTable &table, int k, KeyOf keyOf) {
    for (int r = 1; r + 1 < table.rowCount(); ++r)
        FUZZ_CHECK(atLeast(keyOf(table.cell(k, r)), keyOf(table.cell(k, r + 1))));
}

void checkColumn(const SearchTable &input, int k) {
    SearchTable fast = input;
    SearchTable plain = input;
    SortOnDate(fast, k);
    plainSortOnDate(plain, k);
    FUZZ_CHECK(fast == plain);
    checkDescending(plain, k, DateFunctional);

    fast = input;
    plain = input;
    SortOnColumn(fast, k);
    plainSortOnColumn(plain, k);
    FUZZ_CHECK(fast == plain);
    checkDescending(plain, k, Functional);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const SearchTable table =
        tableOf(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    for (int k = 0; k < table.colCount(); ++k)
        checkColumn(table, k);
    return 0;
}
