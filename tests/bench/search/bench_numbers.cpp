// The search window's numbers table: opened over 10,000 passports and a
// journal of 10,000 records, it must take at most 1.2x the time the window's
// own table takes to open over the same folder. Both are built as the windows
// build them (the folder listed, the headers read many at once), with the
// files in the page cache. The program exits with 1 when the goal is missed.

#include "document/CsvText.h"
#include "document/LedgerRecord.h"
#include "document/NumberLedger.h"
#include "search/NumberAccount.h"
#include "search/PassportFolder.h"
#include "search/SearchTable.h"

#include "tests/bench/BenchSummary.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

using namespace km5;

namespace {

constexpr int Passports = 10000;
constexpr int Records = 10000;

QString u8(const char *text) {
    return QString::fromUtf8(text);
}

bool writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A passport of about 700 bytes, as the lab writes them. Every 40th number
// is typed by hand, every 100th is held by two files.
QByteArray passportBytes(int i) {
    QStringEncoder cp1251("windows-1251");
    const int number = i % 100 == 99 ? i - 1 : i;
    const QString numberText =
        i % 40 == 0 ? u8("№ ") + QString::number(i) + u8("/А") : passportNumberText(number + 1);
    const QString text =
        u8("[Header]\r\nFirmName=ФБУ \"Энский центр стандартизации, метрологии и испытаний\"\r\n"
           "Town=г. Энск\r\nDate= 4 января 2027 г.\r\nNumber=") +
        numberText + u8("\r\nOwnerFirm=ООО \"Диагностика и контроль\"\r\nKM_5Number=") +
        QString::number(i) +
        u8("-КМ\r\nDateProduct=2011 г.\r\nRef1=Дефектоскоп ультразвуковой УД2-12 № 4411, "
           "преобразователь П111-2,5-К12 № 112\r\nRef2=Штангенциркуль ШЦ-I-125-0,1 № 7781, "
           "толщиномер УТ-93П № 1204, профилометр мод. 296\r\n[CommonData]\r\nDiametr= 110 "
           "мм\r\nLenthEdit= 55 мм\r\nHeight= 30 мм\r\nSteel= сталь 20\r\nRz= Rz 4  \r\n"
           "CenterError= 0.2 \r\nCl= 5920 \r\nCt= 3260 \r\nTimeKM5= 33,70 \r\nMMError= 0,10 "
           "\r\n[Sign]\r\nPoveritel=инженер по неразрушающему контролю Иванов И.И.\r\n"
           "SertificatNumber=№ 1234-НК/2026\r\n");
    return cp1251.encode(text);
}

// 9,000 numbers issued, 1,000 of them written (a record each), by eight
// workstations.
QByteArray journalBytes() {
    QByteArray bytes = "\xEF\xBB\xBF" + csvRecord(ledgerCaptions());
    int records = 0;
    for (int n = 1; records < Records; ++n) {
        LedgerRecord r;
        r.kind = LedgerKind::Issued;
        r.number = n;
        r.when = QStringLiteral("2027-01-04 10:20:30");
        r.login = QStringLiteral("user%1").arg(n % 8);
        r.host = QStringLiteral("lab-%1").arg(n % 8);
        bytes += ledgerLine(r);
        ++records;
        if (n % 9 == 0 && records < Records) {
            r.kind = LedgerKind::Saved;
            r.file =
                QStringLiteral("/mnt/lab/km5/passports/P%1.km5").arg(n, 5, 10, QLatin1Char('0'));
            bytes += ledgerLine(r);
            ++records;
        }
    }
    return bytes;
}

struct Fixture {
    QTemporaryDir dir;
    QString folder;
    QString journal;
    bool ok = false;
    Fixture() {
        folder = dir.filePath("passports");
        journal = dir.filePath("km5-номера.csv");
        ok = dir.isValid() && QDir().mkdir(folder) && writeBytes(journal, journalBytes());
        for (int i = 0; ok && i < Passports; ++i)
            ok = writeBytes(folder + QStringLiteral("/P%1.km5").arg(i, 5, 10, QLatin1Char('0')),
                            passportBytes(i));
    }
};

Fixture &fixture() {
    static Fixture f;
    return f;
}

void BM_RegisterOpening(benchmark::State &state) {
    Fixture &f = fixture();
    if (!f.ok) {
        state.SkipWithError("could not write the fixture");
        return;
    }
    for (auto _ : state) {
        SearchTable table;
        loadGridFrom(table, f.folder, listPassportFiles(f.folder).names);
        benchmark::DoNotOptimize(table);
        if (table.rowCount() != Passports + 1) {
            state.SkipWithError("the register does not list every passport");
            return;
        }
    }
}

void BM_NumbersOpening(benchmark::State &state) {
    Fixture &f = fixture();
    if (!f.ok) {
        state.SkipWithError("could not write the fixture");
        return;
    }
    for (auto _ : state) {
        SearchTable table;
        const NumbersOpening opening = openNumbersTable(table, f.folder, f.journal, 9000);
        benchmark::DoNotOptimize(table);
        if (opening.ledger.records.size() != std::size_t(Records) || table.rowCount() < Passports) {
            state.SkipWithError("the numbers table is incomplete");
            return;
        }
    }
}

void BM_JournalReadOnly(benchmark::State &state) {
    Fixture &f = fixture();
    for (auto _ : state) {
        const LedgerReading reading = readLedger(f.journal);
        benchmark::DoNotOptimize(reading);
    }
}

// The table from a journal already read and the folder's numbers already
// known: the work that follows the reading.
void BM_AccountOnly(benchmark::State &state) {
    Fixture &f = fixture();
    const LedgerReading reading = readLedger(f.journal);
    QStringList names;
    std::vector<QString> numbers;
    for (int i = 0; i < Passports; ++i) {
        names << QStringLiteral("P%1.km5").arg(i, 5, 10, QLatin1Char('0'));
        numbers.push_back(i % 40 == 0 ? u8("№ ") + QString::number(i) + u8("/А")
                                      : passportNumberText(i + 1));
    }
    for (auto _ : state) {
        SearchTable table;
        fillNumbersTable(table, reading, 9000, names, numbers);
        benchmark::DoNotOptimize(table);
    }
}

bool summarise(const km5::bench::SummaryReporter &reporter) {
    km5::bench::GoalLines goals(60);
    const double ratio =
        km5::bench::ratio(reporter.time("BM_NumbersOpening"), reporter.time("BM_RegisterOpening"));
    goals.line("numbers table / register, 10000 passports, 10000 records (<= 1.2)", ratio, "x",
               ratio >= 0 && ratio <= 1.2);
    return goals.allMet();
}

} // namespace

BENCHMARK(BM_RegisterOpening)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_NumbersOpening)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_JournalReadOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AccountOnly)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    return km5::bench::runWithSummary(argc, argv, summarise);
}
