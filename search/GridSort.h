#pragma once

#include "document/DateText.h"
#include "search/SearchTable.h"

#include <functional>
#include <QStringView>

namespace km5 {

TextKey Functional(QStringView st);
// The sort keys of a data row's texts (columns 1 to 4 of row).
RowKeys rowKeysOf(const SearchTable::Row &row);

// The rule by which a key Num replaces the running maximum Max.
inline bool atLeast(Extended num, Extended max) {
    return num >= max;
}
inline bool atLeast(const TextKey &num, const TextKey &max) {
    return num.hi > max.hi || (num.hi == max.hi && num.lo >= max.lo);
}

// Sort the data rows by column k, greatest key first, in exactly the order of
// the selection sort below (the last of equal keys is taken at each step), but
// with each key computed once and O(n log n) work. Keys the table already
// knows for a row (SearchTable::rowKeys) are taken as they are.
void SortOnDate(SearchTable &table, int k);
void SortOnColumn(SearchTable &table, int k);

// The selection sort written out: keys computed afresh for every comparison,
// rows exchanged cell by cell. The reference the fast sorts must equal.
void plainSortOnDate(SearchTable &table, int k);
void plainSortOnColumn(SearchTable &table, int k);

// The items of the radio group "СОРТИРОВКА", in their order.
enum SortItem { ByFileName = 0, ByDate, ByPassportNumber, ByOwnerFirm, ByBlockNumber };
constexpr int SortItemCount = 5;
const char *sortItemCaption(int item); // UTF-8

// RadioGroupClick's action for the chosen item: item 0 reloads the table from
// the file list, items 1 to 4 sort by their column, -1 (none) does nothing.
void runSortItem(int item, SearchTable &table, const std::function<void()> &reloadFromFileList);

} // namespace km5
