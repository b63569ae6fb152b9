// How fast the search window fills and sorts its table.
//
// Building the table from 10,000 passports is compared with merely reading
// the same files' bytes: the table may cost at most twice the reading.
// Sorting 32,766 rows (the table's limit) must stay under 25 ms for each
// sort item (a std::sort of the same keys computed beforehand is shown
// beside it), and at 5,000 rows the fast sort must beat the selection sort it
// reproduces by at least 100 times. Over the simulated share, saving the
// table as CSV may take at most 1.5 times opening the table there.

#include "document/DateText.h"
#include "platform/IniDocument.h"
#include "platform/IniFile.h"
#include "platform/ShortString.h"
#include "search/GridSort.h"
#include "search/PassportFolder.h"
#include "search/RegisterCsv.h"
#include "search/SearchTable.h"

#include "tests/bench/BenchSummary.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SlowShare.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace km5;
using km5::test::writeBytes;

namespace {

constexpr int FolderPassports = 10000;
constexpr int BigTableRows = SearchTable::MaxDataRows; // 32,766
constexpr int RatioTableRows = 5000;

// Field values as a passport office writes them. Few owners and repeated
// block numbers give the many equal keys that real folders hold.
const char *const Owners[] = {"ОАО \"Северсталь\"",      "ЗАО \"Энскский трубный завод\"",
                              "ООО \"Квадрион\"",        "Лаборатория НК ОАО \"Газпром трансгаз\"",
                              "ЦЗЛ АО \"Уралмаш\"",      "ФГУП \"Энергомонтаж\"",
                              "ООО \"Спецнефтемаш\"",    "АО \"Атомэнергоремонт\"",
                              "ОАО \"РЖД\" ВЧД-7",       "ООО \"Диагностика и контроль\"",
                              "ЗАО \"Ижорские заводы\"", "ПАО \"Магнитка\"",
                              "ёлочный комбинат",        "Завод им. Малышева",
                              "ООО \"Мостострой-11\"",   "ОАО \"Волгоцеммаш\""};
const char *const Towns[] = {"г. Энск", "г. Москва", "г. Екатеринбург", "г. Самара",
                             "г. Нижний Новгород"};
const char *const Steels[] = {" сталь Ст20", " сталь 20", " сталь 45", " сталь 09Г2С"};
const char *const Poveritels[] = {"Иванов И.И.", "Петрова А.С.", "Сидоренко В.П.", "Кузнецов Д.А."};

QString u8(const char *text) {
    return QString::fromUtf8(text);
}

template <std::size_t N> QString pick(std::mt19937 &rng, const char *const (&list)[N]) {
    return u8(list[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)]);
}

int between(std::mt19937 &rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

struct HeaderCells {
    QString date, number, owner, blockNumber;
};

HeaderCells randomHeader(std::mt19937 &rng) {
    HeaderCells h;
    // One in twenty passports carries a hand-typed date the key reads as 0.
    if (between(rng, 0, 19) == 0)
        h.date = u8("НЕТ");
    else {
        const int day = between(rng, 1, 28);
        h.date = FormatDateText(day, between(rng, 1, 12), between(rng, 1995, 2024), day < 10);
    }
    h.number = u8("№ ") + QString::number(between(rng, 1, 3000)).rightJustified(4, u'0');
    h.owner = pick(rng, Owners);
    h.blockNumber = QString::number(between(rng, 1, 400)) + u8("-КМ");
    return h;
}

QByteArray passportBytes(std::mt19937 &rng, const HeaderCells &h) {
    const QString lines[] = {
        u8("[Header]"),
        u8("FirmName=ФБУ \"Энский центр стандартизации, метрологии и испытаний\""),
        u8("Town=") + pick(rng, Towns),
        u8("Date=") + h.date,
        u8("Number=") + h.number,
        u8("OwnerFirm=") + h.owner,
        u8("KM_5Number=") + h.blockNumber,
        u8("DateProduct=") + QString::number(between(rng, 1985, 2020)) + u8(" г."),
        u8("Ref1=Дефектоскоп ультразвуковой УД2-12 № ") + QString::number(between(rng, 100, 9999)) +
            u8(", преобразователь П111-2,5-К12 № ") + QString::number(between(rng, 10, 999)),
        u8("Ref2=Штангенциркуль ШЦ-I-125-0,1 № ") + QString::number(between(rng, 100, 9999)) +
            u8(", толщиномер УТ-93П № ") + QString::number(between(rng, 100, 9999)) +
            u8(", профилометр мод. 296, образцы шероховатости и комплект мер толщины КМТ"),
        u8("[CommonData]"),
        u8("Diametr= 110 мм"),
        u8("LenthEdit= 55 мм"),
        u8("Height= 30 мм"),
        u8("Steel=") + pick(rng, Steels),
        u8("Rz= Rz ") + QString::number(between(rng, 1, 9)) + u8("  "),
        u8("CenterError= 0.2 "),
        u8("Cl= ") + QString::number(between(rng, 5900, 5940)) + u8(" "),
        u8("Ct= ") + QString::number(between(rng, 3240, 3280)) + u8(" "),
        u8("TimeKM5= 33,") + QString::number(between(rng, 60, 80)) + u8(" "),
        u8("MMError= 0,10 "),
        u8("[Sign]"),
        u8("Poveritel=инженер по неразрушающему контролю ") + pick(rng, Poveritels),
        u8("SertificatNumber=№ ") + QString::number(between(rng, 1000, 9999)) + u8("-НК/") +
            QString::number(between(rng, 2000, 2024)),
    };
    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += toCp1251(line);
        bytes += "\r\n";
    }
    return bytes;
}

// Writes the generated passports into dir, the same ones on every run;
// false when a write fails.
bool writePassports(const QTemporaryDir &dir, QStringList *paths, qint64 *totalBytes) {
    std::mt19937 rng(1251);
    for (int i = 0; i < FolderPassports; ++i) {
        const QString path =
            dir.filePath(QStringLiteral("P%1.km5").arg(i, 5, 10, QLatin1Char('0')));
        const QByteArray bytes = passportBytes(rng, randomHeader(rng));
        if (!writeBytes(path, bytes))
            return false;
        *paths << path;
        *totalBytes += bytes.size();
    }
    return true;
}

// The folder of generated passports, written once for the whole run.
struct PassportFolderFixture {
    QTemporaryDir dir;
    QStringList paths;
    qint64 totalBytes = 0;
    bool ok = false;

    PassportFolderFixture() { ok = dir.isValid() && writePassports(dir, &paths, &totalBytes); }
};

// The search window's table of a folder, built as the window builds it.
SearchTable tableOf(const QString &folder) {
    SearchTable table;
    loadGridFrom(table, folder, listPassportFiles(folder).names);
    return table;
}

PassportFolderFixture &folder() {
    static PassportFolderFixture fixture;
    return fixture;
}

void BM_BuildTableFromFolder(benchmark::State &state) {
    PassportFolderFixture &f = folder();
    if (!f.ok) {
        state.SkipWithError("could not write the passport folder");
        return;
    }
    const QString path = f.dir.path();
    for (auto _ : state) {
        const SearchTable table = tableOf(path);
        benchmark::DoNotOptimize(table);
        if (table.rowCount() != FolderPassports + 1 ||
            table.cell(4, FolderPassports) == missingValue()) {
            state.SkipWithError("the table does not list every passport");
            return;
        }
    }
    state.counters["files"] = FolderPassports;
    state.counters["avg_bytes"] = double(f.totalBytes) / FolderPassports;
}

void BM_ReadFolderBytesOnly(benchmark::State &state) {
    PassportFolderFixture &f = folder();
    if (!f.ok) {
        state.SkipWithError("could not write the passport folder");
        return;
    }
    for (auto _ : state) {
        qint64 read = 0;
        for (const QString &path : std::as_const(f.paths)) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                read += file.readAll().size();
        }
        benchmark::DoNotOptimize(read);
        if (read != f.totalBytes) {
            state.SkipWithError("short read");
            return;
        }
    }
    state.counters["files"] = FolderPassports;
}

// Where the time of building the table goes: the listing alone, and the
// reading of the four header values of every file alone.
void BM_ListFolderOnly(benchmark::State &state) {
    PassportFolderFixture &f = folder();
    if (!f.ok) {
        state.SkipWithError("could not write the passport folder");
        return;
    }
    for (auto _ : state) {
        const PassportListing listing = listPassportFiles(f.dir.path());
        benchmark::DoNotOptimize(listing);
    }
}

void BM_ReadHeadersOnly(benchmark::State &state) {
    PassportFolderFixture &f = folder();
    if (!f.ok) {
        state.SkipWithError("could not write the passport folder");
        return;
    }
    for (auto _ : state)
        for (const QString &path : std::as_const(f.paths)) {
            const PassportHeader header = readPassportHeader(path);
            benchmark::DoNotOptimize(header);
        }
}

// Junk under a passport's name: just under 1 MiB of short lines. Plain junk
// is text of no INI shape (a log, a listing): an "=" in every fifth line, a
// "[" in every fiftieth, never at the start of a line. Keyed junk is the worst
// case for any reader that honours the first occurrence of a key: every line
// a key line of one Header section, so each line must be looked at once.
constexpr int JunkFiles = 200;
constexpr qint64 JunkBytes = 1024 * 1024 - 64;

enum class Junk { Plain, Keyed };

QByteArray junkBytes(int seed, Junk kind) {
    QByteArray bytes = kind == Junk::Keyed ? "[Header]\r\n" : "";
    bytes.reserve(JunkBytes);
    std::mt19937 rng(std::uint32_t(4242 + seed));
    for (int line = 0;; ++line) {
        QByteArray next;
        if (kind == Junk::Keyed)
            next = "k" + QByteArray::number(line * 7 + seed, 36) + '=' +
                   QByteArray(between(rng, 0, 8), 'v');
        else if (line % 5 == 0)
            next =
                "x" + QByteArray::number(line, 36) + "=" + QByteArray::number(between(rng, 0, 99));
        else if (line % 50 == 0)
            next = "step " + QByteArray::number(line) + " [ok]";
        else
            next = QByteArray(between(rng, 0, 3), ' ') + "line " + QByteArray::number(line, 16);
        next += "\r\n";
        if (bytes.size() + next.size() > JunkBytes)
            break;
        bytes += next;
    }
    return bytes;
}

// The 10,000 passports again, and 200 junk files among them.
struct JunkFolderFixture {
    QTemporaryDir dir;
    QStringList paths;
    QString junkPath;      // one of the junk files
    QString keyedJunkPath; // the worst case, outside the folder
    qint64 totalBytes = 0;
    bool ok = false;

    JunkFolderFixture() {
        if (!dir.isValid() || !writePassports(dir, &paths, &totalBytes))
            return;
        for (int i = 0; i < JunkFiles; ++i) {
            // Spread over the name order, between the passports.
            const QString path =
                dir.filePath(QStringLiteral("P%1-junk.km5")
                                 .arg(i * (FolderPassports / JunkFiles), 5, 10, QLatin1Char('0')));
            const QByteArray bytes = junkBytes(i, Junk::Plain);
            if (!writeBytes(path, bytes))
                return;
            paths << path;
            totalBytes += bytes.size();
            if (junkPath.isEmpty())
                junkPath = path;
        }
        keyedJunkPath = outside.filePath(QStringLiteral("keyed.km5"));
        if (!writeBytes(keyedJunkPath, junkBytes(0, Junk::Keyed)))
            return;
        ok = true;
    }
    QTemporaryDir outside;
};

JunkFolderFixture &junkFolder() {
    static JunkFolderFixture fixture;
    return fixture;
}

qint64 readAllBytes(const QStringList &paths) {
    qint64 read = 0;
    for (const QString &path : paths) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            read += file.readAll().size();
    }
    return read;
}

void readJunkBytes(benchmark::State &state, Junk kind) {
    JunkFolderFixture &f = junkFolder();
    if (!f.ok) {
        state.SkipWithError("could not write the junk folder");
        return;
    }
    const QString path = kind == Junk::Plain ? f.junkPath : f.keyedJunkPath;
    for (auto _ : state) {
        const qint64 read = readAllBytes({path});
        benchmark::DoNotOptimize(read);
    }
    state.counters["bytes"] = double(QFileInfo(path).size());
}

// The 21 keys a passport is read by, section by section.
const std::pair<const char *, const char *> PassportKeys[] = {
    {"Header", "FirmName"},    {"Header", "Town"},          {"Header", "Date"},
    {"Header", "Number"},      {"Header", "OwnerFirm"},     {"Header", "KM_5Number"},
    {"Header", "DateProduct"}, {"Header", "Ref1"},          {"Header", "Ref2"},
    {"CommonData", "Diametr"}, {"CommonData", "LenthEdit"}, {"CommonData", "Height"},
    {"CommonData", "Steel"},   {"CommonData", "Rz"},        {"CommonData", "CenterError"},
    {"CommonData", "Cl"},      {"CommonData", "Ct"},        {"CommonData", "TimeKM5"},
    {"CommonData", "MMError"}, {"Sign", "Poveritel"},       {"Sign", "SertificatNumber"},
};

void readJunkAndLookUpKeys(benchmark::State &state, Junk kind) {
    JunkFolderFixture &f = junkFolder();
    if (!f.ok) {
        state.SkipWithError("could not write the junk folder");
        return;
    }
    const QString path = kind == Junk::Plain ? f.junkPath : f.keyedJunkPath;
    // Read whole, not turned away as unreadable.
    if (IniFile(path).load().toBytes().size() < JunkBytes / 2) {
        state.SkipWithError("the junk file was not read");
        return;
    }
    for (auto _ : state) {
        const IniDocument document = IniFile(path).load();
        int missing = 0;
        for (const auto &[section, key] : PassportKeys)
            missing += document.readString(QLatin1String(section), QLatin1String(key),
                                           missingValue()) == missingValue();
        benchmark::DoNotOptimize(missing);
        if (missing != 21) {
            state.SkipWithError("the junk file was not read");
            return;
        }
    }
}

void BM_ReadJunkFolderBytesOnly(benchmark::State &state) {
    JunkFolderFixture &f = junkFolder();
    if (!f.ok) {
        state.SkipWithError("could not write the junk folder");
        return;
    }
    for (auto _ : state) {
        const qint64 read = readAllBytes(f.paths);
        benchmark::DoNotOptimize(read);
        if (read != f.totalBytes) {
            state.SkipWithError("short read");
            return;
        }
    }
    state.counters["files"] = double(f.paths.size());
}

void BM_BuildTableFromJunkFolder(benchmark::State &state) {
    JunkFolderFixture &f = junkFolder();
    if (!f.ok) {
        state.SkipWithError("could not write the junk folder");
        return;
    }
    const QString path = f.dir.path();
    for (auto _ : state) {
        const SearchTable table = tableOf(path);
        benchmark::DoNotOptimize(table);
        if (table.rowCount() != FolderPassports + JunkFiles + 1) {
            state.SkipWithError("the table does not list every file");
            return;
        }
    }
    state.counters["files"] = double(f.paths.size());
}

// The same files' headers read one after the other: the work the table
// costs whatever the cores and the load of the machine, which on a shared
// machine hide or show the reads in flight at once.
void BM_ReadJunkFolderHeadersOnly(benchmark::State &state) {
    JunkFolderFixture &f = junkFolder();
    if (!f.ok) {
        state.SkipWithError("could not write the junk folder");
        return;
    }
    for (auto _ : state)
        for (const QString &path : std::as_const(f.paths)) {
            const PassportHeader header = readPassportHeader(path);
            benchmark::DoNotOptimize(header);
        }
}

// The passport folder seen through a simulated network share: a FUSE
// passthrough that waits ShareDelayUs on every request. Needs the FUSE
// program (built where libfuse3 is installed) and a usable /dev/fuse.
constexpr int ShareDelayUs = 1000;

struct ShareFixture {
    std::unique_ptr<km5::test::SlowShare> mount;
    QString mountPoint;
    QString skipped; // why the share benchmarks do not run, or empty

    ShareFixture() {
        PassportFolderFixture &f = folder();
        if (!f.ok) {
            skipped = QStringLiteral("could not write the passport folder");
            return;
        }
        mount = std::make_unique<km5::test::SlowShare>(f.dir.path(), ShareDelayUs);
        mountPoint = mount->mountPoint;
        skipped = mount->skipped;
    }
};

ShareFixture &share() {
    static ShareFixture fixture;
    return fixture;
}

// The table as the search window builds it, over the share. The first time
// the client meets every name; the simulated share then serves lookups one
// at a time (its FUSE library leaves parallel directory operations off), so
// the first opening is timed on its own, and the goal is on later ones.
void BM_TableOverShareFirst(benchmark::State &state);
void BM_TableOverShare(benchmark::State &state) {
    ShareFixture &s = share();
    if (!s.skipped.isEmpty()) {
        state.SkipWithError(qPrintable(s.skipped));
        return;
    }
    for (auto _ : state) {
        const SearchTable table = tableOf(s.mountPoint);
        if (table.rowCount() != FolderPassports + 1 ||
            table.cell(4, FolderPassports) == missingValue()) {
            state.SkipWithError("the table does not list every passport");
            return;
        }
    }
}

void BM_TableOverShareFirst(benchmark::State &state) {
    BM_TableOverShare(state);
}

// One file after the other, as the table was read before.
void BM_TableOverShareSequential(benchmark::State &state) {
    ShareFixture &s = share();
    if (!s.skipped.isEmpty()) {
        state.SkipWithError(qPrintable(s.skipped));
        return;
    }
    for (auto _ : state) {
        const PassportListing listing = listPassportFiles(s.mountPoint);
        int read = 0;
        for (const QString &name : listing.names)
            read += readPassportHeader(passportPath(s.mountPoint, name))[3] != missingValue();
        if (read != FolderPassports) {
            state.SkipWithError("not every passport was read");
            return;
        }
    }
}

// "Сохранить таблицу..." of the whole folder over the share, as the search
// window does it: every passport's record read, the CSV made and written
// (to a local file). Its anchor is the table's own opening over the share
// in the same run.
void BM_RegisterCsvOverShare(benchmark::State &state) {
    ShareFixture &s = share();
    if (!s.skipped.isEmpty()) {
        state.SkipWithError(qPrintable(s.skipped));
        return;
    }
    QTemporaryDir out;
    const QString csvPath = out.filePath(QStringLiteral("register.csv"));
    for (auto _ : state) {
        RegisterReading reading(s.mountPoint, listPassportFiles(s.mountPoint).names);
        reading.start();
        reading.waitForDone();
        QStringList unread;
        const QByteArray bytes = registerCsvBytes(reading, &unread);
        writeCsvFile(csvPath, bytes);
        if (reading.readCount() != FolderPassports || !unread.isEmpty()) {
            state.SkipWithError("not every passport was read");
            return;
        }
    }
}

// The same command as it was before: each passport asked whether it is
// readable (read whole), then read again, one after the other. Timed on the
// first 1,000 passports of the listing only (ten times that is the whole
// folder's time; no goal).
constexpr int OneByOneCsvPassports = 1000;
void BM_RegisterCsvOverShareOneByOne(benchmark::State &state) {
    ShareFixture &s = share();
    if (!s.skipped.isEmpty()) {
        state.SkipWithError(qPrintable(s.skipped));
        return;
    }
    for (auto _ : state) {
        const QStringList names =
            listPassportFiles(s.mountPoint).names.mid(0, OneByOneCsvPassports);
        std::vector<QStringList> records{registerCaptions()};
        for (const QString &name : names) {
            const IniFile file(passportPath(s.mountPoint, name));
            const IniDocument document = file.isReadable() ? file.load() : IniDocument();
            QStringList record{name};
            for (const auto &[section, key] : PassportKeys)
                record << document.readString(QLatin1String(section), QLatin1String(key),
                                              QString());
            records.push_back(std::move(record));
        }
        benchmark::DoNotOptimize(csvBytes(records).size());
    }
}

SearchTable randomTable(int dataRows) {
    std::mt19937 rng(866);
    SearchTable table;
    table.setRowCount(dataRows + 1);
    for (int r = 1; r <= dataRows; ++r) {
        const HeaderCells h = randomHeader(rng);
        table.setCell(0, r, QStringLiteral("P%1.km5").arg(r, 5, 10, QLatin1Char('0')));
        table.setCell(1, r, h.date);
        table.setCell(2, r, h.number);
        table.setCell(3, r, h.owner);
        table.setCell(4, r, h.blockNumber);
    }
    return table;
}

const SearchTable &tableOf(int dataRows) {
    static std::map<int, SearchTable> tables;
    auto it = tables.find(dataRows);
    if (it == tables.end())
        it = tables.emplace(dataRows, randomTable(dataRows)).first;
    return it->second;
}

// The same table as the window fills it from a folder: each row with the
// sort keys the reading threads made for it.
const SearchTable &keyedTableOf(int dataRows) {
    static std::map<int, SearchTable> tables;
    auto it = tables.find(dataRows);
    if (it == tables.end()) {
        SearchTable table = tableOf(dataRows);
        for (int r = 1; r <= dataRows; ++r) {
            SearchTable::Row row;
            for (int c = 0; c < SearchTable::ColCount; ++c)
                row[std::size_t(c)] = table.cell(c, r);
            table.setRowKeys(r, rowKeysOf(row));
        }
        it = tables.emplace(dataRows, std::move(table)).first;
    }
    return it->second;
}

using SortFunction = void (*)(SearchTable &, int);

// Sorts a fresh copy of the unsorted table each iteration; only the sort is
// timed. A table filled with keys (filled) as the window's is, or by its
// texts alone, whose keys the sort makes.
void runSort(benchmark::State &state, SortFunction sort, int column, int dataRows, bool filled) {
    const SearchTable &original = filled ? keyedTableOf(dataRows) : tableOf(dataRows);
    for (auto _ : state) {
        state.PauseTiming();
        SearchTable table = original;
        state.ResumeTiming();
        sort(table, column);
        benchmark::DoNotOptimize(table);
    }
    state.counters["rows"] = dataRows;
}

// The anchor of a sort: the same column's keys, computed beforehand, put in
// order by std::sort of (key, row) pairs; nothing of the table is touched.
template <typename Key> bool keyBefore(const std::pair<Key, int> &a, const std::pair<Key, int> &b) {
    if (atLeast(a.first, b.first) != atLeast(b.first, a.first))
        return atLeast(a.first, b.first);
    return a.second < b.second;
}

template <typename Key, typename KeyOf>
void runKeySort(benchmark::State &state, int column, int dataRows, KeyOf keyOf) {
    const SearchTable &original = tableOf(dataRows);
    std::vector<std::pair<Key, int>> keys;
    for (int r = 1; r <= dataRows; ++r)
        keys.emplace_back(keyOf(original.cell(column, r)), r);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::pair<Key, int>> sorted = keys;
        state.ResumeTiming();
        std::sort(sorted.begin(), sorted.end(), keyBefore<Key>);
        benchmark::DoNotOptimize(sorted.data());
    }
    state.counters["rows"] = dataRows;
}

void BM_SortKeysOnly(benchmark::State &state, int column) {
    if (column == 1)
        runKeySort<Extended>(state, column, BigTableRows,
                             [](const QString &t) { return DateFunctional(t); });
    else
        runKeySort<TextKey>(state, column, BigTableRows,
                            [](const QString &t) { return Functional(t); });
}

// Every sort item 1-4 is timed on the biggest table, then on the smaller one
// against the selection sort. Names carry the column so the summary can pair them.
void registerSorts() {
    struct Item {
        const char *name;
        SortFunction fast;
        SortFunction plain;
        int column;
    };
    const Item items[] = {
        {"date", SortOnDate, plainSortOnDate, 1},
        {"passport_number", SortOnColumn, plainSortOnColumn, 2},
        {"owner_firm", SortOnColumn, plainSortOnColumn, 3},
        {"block_number", SortOnColumn, plainSortOnColumn, 4},
    };
    for (const Item &item : items) {
        benchmark::RegisterBenchmark(
            ("BM_SortFast/" + std::string(item.name) + "/rows:32766").c_str(), runSort, item.fast,
            item.column, BigTableRows, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            ("BM_SortFilled/" + std::string(item.name) + "/rows:32766").c_str(), runSort, item.fast,
            item.column, BigTableRows, true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            ("BM_SortKeysOnly/" + std::string(item.name) + "/rows:32766").c_str(), BM_SortKeysOnly,
            item.column)
            ->Unit(benchmark::kMillisecond);
    }
    for (const Item &item : items) {
        benchmark::RegisterBenchmark(
            ("BM_SortFast/" + std::string(item.name) + "/rows:5000").c_str(), runSort, item.fast,
            item.column, RatioTableRows, false)
            ->Unit(benchmark::kMillisecond);
        // One pass of the selection sort takes seconds; one iteration is enough.
        benchmark::RegisterBenchmark(
            ("BM_SortPlain/" + std::string(item.name) + "/rows:5000").c_str(), runSort, item.plain,
            item.column, RatioTableRows, false)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
}

using km5::bench::GoalLines;
using km5::bench::SummaryReporter;

// Prints one summary line; false when a goal was missed or a result is missing.
bool summarise(const SummaryReporter &reporter) {
    const auto time = [&](const std::string &name) { return reporter.time(name); };
    GoalLines goals(64);
    const auto line = [&](const std::string &what, double value, const char *unit, bool met) {
        goals.line(what, value, unit, met);
    };
    const double build = time("BM_BuildTableFromFolder");
    const double read = time("BM_ReadFolderBytesOnly");
    const double buildRatio = build > 0 && read > 0 ? build / read : -1;
    line("table from 10000 passports / bytes only (<= 2)", buildRatio, "x", buildRatio <= 2.0);
    const double junkLookUp = time("readJunkAndLookUpKeys/plain");
    const double junkRead = time("readJunkBytes/plain");
    const double junkRatio = junkLookUp > 0 && junkRead > 0 ? junkLookUp / junkRead : -1;
    line("1 MiB of short lines, read, 21 keys looked up / bytes (<= 2)", junkRatio, "x",
         junkRatio <= 2.0);
    const double keyedLookUp = time("readJunkAndLookUpKeys/keyed");
    const double keyedRead = time("readJunkBytes/keyed");
    if (keyedLookUp > 0 && keyedRead > 0)
        std::printf("%-64s %9.2f x   (no goal)\n", "1 MiB, every line a Header key, same / bytes",
                    keyedLookUp / keyedRead);
    if (!share().skipped.isEmpty()) {
        std::printf("%-64s skipped: %s\n", "table over a share, 1 ms a request",
                    qPrintable(share().skipped));
    } else {
        const double first = time("BM_TableOverShareFirst");
        if (first > 0)
            std::printf("%-64s %9.2f s   (no goal)\n", "table over a share, first opening", first);
        const double overShare = time("BM_TableOverShare");
        const double sequential = time("BM_TableOverShareSequential");
        line("table over a share, 10000 passports, 1 ms a request (< 3 s)", overShare, "s",
             overShare > 0 && overShare < 3.0);
        const double shareRatio = overShare > 0 && sequential > 0 ? sequential / overShare : -1;
        line("over a share, one file after the other / table (>= 15)", shareRatio, "x",
             shareRatio >= 15.0);
        const double csv = km5::bench::ratio(time("BM_RegisterCsvOverShare"), overShare);
        line("over a share, table saved as CSV / table opened (<= 1.5)", csv, "x",
             csv >= 0 && csv <= 1.5);
        const double oneByOne = time("BM_RegisterCsvOverShareOneByOne");
        if (oneByOne > 0)
            std::printf("%-64s %9.2f s   (no goal; %.1f x the table)\n",
                        "  CSV as before, each file read twice, one by one, 1000 files", oneByOne,
                        km5::bench::ratio(oneByOne * 10, overShare));
    }
    const double junkTable = time("BM_BuildTableFromJunkFolder");
    const double junkFolderRead = time("BM_ReadJunkFolderBytesOnly");
    const double junkTableRatio =
        junkTable > 0 && junkFolderRead > 0 ? junkTable / junkFolderRead : -1;
    line("table from 10000 passports + 200 junk / bytes only (<= 2)", junkTableRatio, "x",
         junkTableRatio <= 2.0);
    const double junkHeaders =
        km5::bench::ratio(time("BM_ReadJunkFolderHeadersOnly"), junkFolderRead);
    line("same, one file after the other / bytes only (<= 2)", junkHeaders, "x",
         junkHeaders >= 0 && junkHeaders <= 2.0);
    for (const char *name : {"date", "passport_number", "owner_firm", "block_number"}) {
        const double big = time("BM_SortFast/" + std::string(name) + "/rows:32766");
        line("sort " + std::string(name) + ", 32766 rows (< 25 ms)", big < 0 ? -1 : big * 1e3, "ms",
             big < 0.025);
        const double filled = time("BM_SortFilled/" + std::string(name) + "/rows:32766");
        line("  the same, table filled with its keys as the window's (< 25 ms)",
             filled < 0 ? -1 : filled * 1e3, "ms", filled >= 0 && filled < 0.025);
        const double keys =
            km5::bench::ratio(filled, time("BM_SortKeysOnly/" + std::string(name) + "/rows:32766"));
        if (keys > 0)
            std::printf("%-64s %9.2f x   (no goal)\n",
                        ("  that / std::sort of its keys computed beforehand"), keys);
    }
    for (const char *name : {"date", "passport_number", "owner_firm", "block_number"}) {
        const double fast = time("BM_SortFast/" + std::string(name) + "/rows:5000");
        const double plain = time("BM_SortPlain/" + std::string(name) + "/rows:5000");
        const double ratio = fast > 0 && plain > 0 ? plain / fast : -1;
        line("sort " + std::string(name) + ", 5000 rows, selection / fast (>= 100)", ratio, "x",
             ratio >= 100.0);
    }
    return goals.allMet();
}

} // namespace

BENCHMARK(BM_ReadFolderBytesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTableFromFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFolderOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadHeadersOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableOverShareFirst)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TableOverShare)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TableOverShareSequential)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RegisterCsvOverShare)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RegisterCsvOverShareOneByOne)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(readJunkBytes, plain, Junk::Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(readJunkAndLookUpKeys, plain, Junk::Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(readJunkBytes, keyed, Junk::Keyed)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(readJunkAndLookUpKeys, keyed, Junk::Keyed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadJunkFolderBytesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTableFromJunkFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadJunkFolderHeadersOnly)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    registerSorts();
    return km5::bench::runWithSummary(argc, argv, summarise);
}
