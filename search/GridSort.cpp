#include "search/GridSort.h"

#include "platform/ShortString.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace km5 {

TextKey Functional(QStringView st) {
    // Each character is upper-cased as it is taken: no upper-cased copy of
    // the cell is made.
    const qsizetype l = st.size();
    TextKey key;
    Extended dv = 1;
    for (qsizetype i = 0; i < std::min<qsizetype>(l, 8); ++i) {
        key.hi = key.hi - Extended(cp1251Code(ansiUpperChar(st[i]))) / dv;
        dv = dv * 256;
    }
    dv = 1;
    for (qsizetype i = 8; i < l; ++i) {
        key.lo = key.lo - Extended(cp1251Code(ansiUpperChar(st[i]))) / dv;
        dv = dv * 256;
    }
    return key;
}

RowKeys rowKeysOf(const SearchTable::Row &row) {
    RowKeys keys;
    keys.date = DateFunctional(row[1]);
    for (std::size_t i = 0; i < keys.text.size(); ++i)
        keys.text[i] = Functional(row[i + 2]);
    return keys;
}

namespace {

Extended dateKey(const QString &text) {
    return DateFunctional(text);
}
TextKey textKey(const QString &text) {
    return Functional(text);
}

// The key of row r's cell in column k as the table knows it, or none.
const Extended *knownKey(const SearchTable &table, int k, int r, const Extended *) {
    const RowKeys *keys = k == 1 ? table.rowKeys(r) : nullptr;
    return keys ? &keys->date : nullptr;
}
const TextKey *knownKey(const SearchTable &table, int k, int r, const TextKey *) {
    const RowKeys *keys = k >= 2 && k <= 4 ? table.rowKeys(r) : nullptr;
    return keys ? &keys->text[std::size_t(k - 2)] : nullptr;
}

// Each step of the selection sort takes, over positions j to R - 1, the last
// position holding the greatest key. A segment tree over the positions gives
// that position at its root; a position already filled leaves the tree.
// Because every node keeps the last maximum of its range and the right child
// always covers later positions, the root equals what the scan would find.
template <typename Key> class LastMaxTree {
public:
    explicit LastMaxTree(const std::vector<Key> &keys) : m_keys(keys) {
        const int positions = int(keys.size());
        while (m_leaves < positions)
            m_leaves *= 2;
        m_node.assign(std::size_t(2 * m_leaves), None);
        for (int p = 0; p < positions; ++p)
            m_node[std::size_t(m_leaves + p)] = p;
        for (int i = m_leaves - 1; i >= 1; --i)
            m_node[std::size_t(i)] =
                best(m_node[std::size_t(2 * i)], m_node[std::size_t(2 * i + 1)]);
    }

    int lastMax() const { return m_node[1]; }
    // The key at p changed (m_keys is the caller's vector) or p left the tree.
    void refresh(int p) { recompute(p, p); }
    void remove(int p) { recompute(p, None); }

private:
    static constexpr int None = -1;

    int best(int left, int right) const {
        if (left == None)
            return right;
        if (right == None)
            return left;
        return atLeast(m_keys[std::size_t(right)], m_keys[std::size_t(left)]) ? right : left;
    }

    void recompute(int p, int leafValue) {
        int i = m_leaves + p;
        m_node[std::size_t(i)] = leafValue;
        for (i /= 2; i >= 1; i /= 2)
            m_node[std::size_t(i)] =
                best(m_node[std::size_t(2 * i)], m_node[std::size_t(2 * i + 1)]);
    }

    const std::vector<Key> &m_keys;
    int m_leaves = 1;
    std::vector<int> m_node;
};

template <typename Key, typename KeyOf> void fastSort(SearchTable &table, int k, KeyOf keyOf) {
    const int rows = table.rowCount();
    if (rows - 2 < 1)
        return;
    // keys[p] is the key of data row p + 1.
    std::vector<Key> keys;
    keys.reserve(std::size_t(rows - 1));
    for (int r = 1; r < rows; ++r) {
        const Key *known = knownKey(table, k, r, static_cast<const Key *>(nullptr));
        keys.push_back(known ? *known : keyOf(table.cell(k, r)));
    }
    // The exchanges are made on the row numbers, not on the rows' texts; the
    // rows are put in their new order once at the end.
    std::vector<int> order(std::size_t(rows - 1));
    for (int p = 0; p < rows - 1; ++p)
        order[std::size_t(p)] = p + 1;
    LastMaxTree<Key> tree(keys);
    for (int j = 1; j <= rows - 2; ++j) {
        const int p = j - 1;
        const int n = tree.lastMax();
        if (n != p) {
            std::swap(order[std::size_t(p)], order[std::size_t(n)]);
            std::swap(keys[std::size_t(p)], keys[std::size_t(n)]);
            tree.refresh(n);
        }
        tree.remove(p);
    }
    table.reorderDataRows(order);
}

template <typename Key, typename KeyOf> void plainSort(SearchTable &table, int k, KeyOf keyOf) {
    const int r = table.rowCount();
    const int c = table.colCount();
    if (r - 2 < 1)
        return;
    for (int j = 1; j <= r - 2; ++j) {
        Key max = keyOf(table.cell(k, j));
        int n = j;
        for (int i = j; i <= r - 1; ++i) {
            const Key num = keyOf(table.cell(k, i));
            if (atLeast(num, max)) {
                max = num;
                n = i;
            }
        }
        for (int h = 0; h <= c - 1; ++h) {
            const QString t = table.cell(h, j);
            table.setCell(h, j, table.cell(h, n));
            table.setCell(h, n, t);
        }
    }
}

} // namespace

void SortOnDate(SearchTable &table, int k) {
    fastSort<Extended>(table, k, dateKey);
}
void SortOnColumn(SearchTable &table, int k) {
    fastSort<TextKey>(table, k, textKey);
}
void plainSortOnDate(SearchTable &table, int k) {
    plainSort<Extended>(table, k, dateKey);
}
void plainSortOnColumn(SearchTable &table, int k) {
    plainSort<TextKey>(table, k, textKey);
}

const char *sortItemCaption(int item) {
    static const char *const captions[SortItemCount] = {
        "по имени файла", "по дате", "по номеру паспорта", "по названию организации",
        "по номеру КМ-5"};
    return item >= 0 && item < SortItemCount ? captions[item] : "";
}

void runSortItem(int item, SearchTable &table, const std::function<void()> &reloadFromFileList) {
    switch (item) {
    case ByFileName:
        reloadFromFileList();
        break;
    case ByDate:
        SortOnDate(table, 1);
        break;
    case ByPassportNumber:
    case ByOwnerFirm:
    case ByBlockNumber:
        SortOnColumn(table, item);
        break;
    default:
        break;
    }
}

} // namespace km5
