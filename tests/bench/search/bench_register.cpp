// The search window as a register.
//
// - The filter line at 10,000 rows: one keystroke (the rows it lets through
//   chosen anew) must take under 30 ms, for texts that match many rows, few
//   and none; the anchor is copying the table's rows once. In the search
//   window itself, the first keystroke after it has opened and a later one
//   must each take under 30 ms.
// - "Сохранить выбранные в PDF..." for 100 passports (each file read, its
//   page composed and its PDF file written) must take at most 1.2x the time
//   of drawing the same 100 pages as single exports into PDF files in memory.
// The summary prints one line per goal; the program exits with 1 when a goal
// is missed.

#include "assets/Assets.h"
#include "assets/BlockDrawing.h"
#include "document/FieldCatalogue.h"
#include "document/PassportFields.h"
#include "document/PassportFile.h"
#include "document/PassportHost.h"
#include "platform/AppServices.h"
#include "platform/ShortString.h"
#include "printing/ArchivalPdf.h"
#include "printing/PageComposer.h"
#include "printing/PassportPdfInfo.h"
#include "printing/PrintCommand.h"
#include "printing/SystemPrinter.h"
#include "search/RowFilter.h"
#include "search/SearchTable.h"
#include "search/SerchFileForm.h"

#include "tests/bench/BenchSummary.h"
#include "tests/bench/PageBenchApplication.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <QAbstractItemModel>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <random>
#include <string>
#include <vector>

using namespace km5;

namespace {

constexpr int FilterRows = 10000;
constexpr int PdfPassports = 100;

QString u8(const char *text) {
    return QString::fromUtf8(text);
}

// 10,000 rows as a passport office fills them: dates, numbers, a few dozen
// owners, block numbers.
const SearchTable &filterTable() {
    static const SearchTable table = [] {
        const char *const owners[] = {"ОАО \"Северсталь\"", "ЗАО \"Энскский трубный завод\"",
                                      "ООО \"Квадрион\"",   "Лаборатория НК ОАО \"Газпром\"",
                                      "ЦЗЛ АО \"Уралмаш\"", "ёлочный комбинат",
                                      "Завод им. Малышева", "ООО \"Мостострой-11\""};
        const char *const months[] = {"января",   "февраля", "марта",  "апреля",
                                      "мая",      "июня",    "июля",   "августа",
                                      "сентября", "октября", "ноября", "декабря"};
        std::mt19937 rng(1251);
        auto between = [&rng](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(rng);
        };
        SearchTable t;
        t.setRowCount(FilterRows + 1);
        for (int row = 1; row <= FilterRows; ++row) {
            t.setCell(0, row, QStringLiteral("P%1.km5").arg(row, 5, 10, QLatin1Char('0')));
            t.setCell(1, row,
                      QString::number(between(1, 28)) + u8(" ") + u8(months[between(0, 11)]) +
                          u8(" ") + QString::number(between(1995, 2024)) + u8("г."));
            t.setCell(2, row, u8("№ ") + QString::number(between(1, 3000)).rightJustified(4, u'0'));
            t.setCell(3, row, u8(owners[between(0, 7)]));
            t.setCell(4, row, QString::number(between(1, 400)) + u8("-КМ"));
        }
        return t;
    }();
    return table;
}

void BM_CopyRows(benchmark::State &state) {
    const SearchTable &table = filterTable();
    for (auto _ : state) {
        SearchTable copy = table;
        benchmark::DoNotOptimize(copy);
    }
}

// Texts typed into the filter line: many rows, some, one, none (every cell
// read to its end).
const char *const Typed[] = {"о", "завод", "№ 12", "P09999", "нет такого"};
const char *const TypedNames[] = {"many", "some", "few", "one", "none"};

void BM_FilterKeystroke(benchmark::State &state, int which) {
    const SearchTable &table = filterTable();
    const QString typed = u8(Typed[which]);
    std::size_t shown = 0;
    for (auto _ : state) {
        const std::vector<int> rows = RowFilter(typed).shownRows(table);
        shown = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = double(shown);
}

// The search window itself at 10,000 passports: the first keystroke in its
// filter line after the window has opened, against a later one (the same
// work once whatever the first builds is there). Each round makes a new
// window, opens it on the folder and types "о", then "об"; only the
// keystrokes, with the repainting they cause, are timed.
struct FilterWindowFixture {
    QTemporaryDir dir;
    bool ok = false;
    FilterWindowFixture() {
        if (!dir.isValid() || !QDir(dir.path()).mkdir(QStringLiteral("passports")))
            return;
        const QString folder = dir.filePath(QStringLiteral("passports"));
        const SearchTable &table = filterTable();
        for (int row = 1; row <= FilterRows; ++row) {
            QFile file(folder + u'/' + table.cell(0, row));
            if (!file.open(QIODevice::WriteOnly))
                return;
            file.write("[Header]\r\nDate=" + toCp1251(table.cell(1, row)) +
                       "\r\nNumber=" + toCp1251(table.cell(2, row)) +
                       "\r\nOwnerFirm=" + toCp1251(table.cell(3, row)) +
                       "\r\nKM_5Number=" + toCp1251(table.cell(4, row)) + "\r\n");
        }
        QFile ini(dir.filePath(QStringLiteral("km5.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return;
        ini.write("[Setting]\r\nFilePath=" + folder.toUtf8() + "\r\n");
        AppServices::setExeName(dir.filePath(QStringLiteral("km5")));
        ok = true;
    }
};

// One character typed as a keyboard with that layout types it, then what the
// keystroke leaves to do (the filter, the repainting) done.
void typeKey(QWidget *widget, const QString &character) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, character);
    QApplication::sendEvent(widget, &release);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

class NoHost : public PassportHost {
public:
    QString currentCaption() const override { return QString(); }
    void setCurrentCaption(const QString &) override {}
    void loadPassport(const QString &) override {}
    void printPassports(const QStringList &, QWidget *) override {}
    void savePassportsPdf(const QStringList &, QWidget *) override {}
};

void BM_FilterWindowKeystroke(benchmark::State &state, bool first) {
    static FilterWindowFixture fixture;
    if (!fixture.ok) {
        state.SkipWithError("could not write the passport folder");
        return;
    }
    NoHost host;
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<TSerchFileForm>(&host);
        form->closeCheckBox()->setChecked(false);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()) ||
            form->table().rowCount() != FilterRows + 1) {
            state.SkipWithError("the window did not open on the folder");
            return;
        }
        QCoreApplication::processEvents();
        QLineEdit *edit = form->filterEdit();
        edit->setFocus();
        QCoreApplication::processEvents();
        if (first)
            state.ResumeTiming();
        typeKey(edit, u8("о"));
        if (first)
            state.PauseTiming();
        else
            state.ResumeTiming();
        typeKey(edit, u8("б"));
        if (!first)
            state.PauseTiming();
        if (form->fileStringGrid()->model()->rowCount() == FilterRows) {
            state.SkipWithError("the filter did not act");
            return;
        }
        form.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// 100 passports that differ in their number, owner and block number.
std::vector<PlainPassport> passports() {
    std::vector<PlainPassport> all(PdfPassports);
    for (int i = 0; i < PdfPassports; ++i) {
        all[std::size_t(i)].setText("NumberProtocolEdit", u8("№ ") + QString::number(i + 1));
        all[std::size_t(i)].setText("OwnerFirmEdit",
                                    u8("ООО \"Предприятие ") + QString::number(i) + u8("\""));
        all[std::size_t(i)].setText("KM_5NumberEdit", QString::number(100 + i) + u8("-КМ"));
    }
    return all;
}

// The page a single export draws: the printer's page layout and resolution,
// an archival PDF file in memory, the passport composed onto it with the
// drawing as paths, then finished.
void BM_SingleExportsDrawing(benchmark::State &state) {
    const std::vector<PlainPassport> all = passports();
    SystemPrinter printer;
    const QImage picture = blockDrawing().toImage();
    for (auto _ : state) {
        for (const PlainPassport &fields : all) {
            const PdfDocumentInfo info = passportDocumentInfo(fields);
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            {
                QPdfWriter pdf(&buffer);
                pdf.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
                pdf.setResolution(printer.settings().resolution());
                pdf.setPageLayout(printer.settings().pageLayout());
                pdf.setTitle(info.title);
                pdf.setCreator(info.creator);
                QPainter painter(&pdf);
                PageComposer(&fields, picture, [](QPainter &p) {
                    drawBlock(p, DrawingOutput::Paths);
                }).composePage(painter);
                painter.end();
            }
            benchmark::DoNotOptimize(finishArchivalPdf(buffer.data(), info)->size());
        }
    }
}

// The command's own work for 100 chosen files: each read, composed and
// written to its PDF file in a folder.
void BM_PdfFilesOfSelection(benchmark::State &state) {
    QTemporaryDir dir;
    const std::vector<PlainPassport> all = passports();
    QStringList paths, pdfs;
    for (int i = 0; i < PdfPassports; ++i) {
        paths << dir.filePath(QStringLiteral("P%1.km5").arg(i, 3, 10, QLatin1Char('0')));
        SaveToFile(all[std::size_t(i)], paths.last());
        pdfs << PrintCommand::pdfFileName(dir.path(), paths.last());
    }
    PlainPassport window;
    const NoHost host;
    PrintCommand command(nullptr, &window, &host);
    for (auto _ : state) {
        const QStringList failures = command.writePdfFiles(paths, pdfs);
        if (!failures.isEmpty())
            state.SkipWithError(failures.front().toStdString().c_str());
    }
}

using km5::bench::GoalLines;
using km5::bench::SummaryReporter;

bool summarise(const SummaryReporter &reporter) {
    GoalLines goals(62);
    const double copy = reporter.time("BM_CopyRows");
    double slowest = -1;
    for (std::size_t i = 0; i < std::size(Typed); ++i) {
        const double t = reporter.time(std::string("BM_FilterKeystroke/") + TypedNames[i]);
        std::printf("filter \"%s\": %.2f ms, %.1f x copying the rows\n", Typed[i], t * 1e3,
                    km5::bench::ratio(t, copy));
        slowest = t < 0 ? -1 : std::max(slowest, t);
    }
    goals.line("filter keystroke, 10000 rows, slowest text (< 30 ms)",
               slowest < 0 ? -1 : slowest * 1e3, "ms", slowest >= 0 && slowest < 0.030);
    const double firstKey = reporter.time("BM_FilterWindowKeystroke/first");
    const double laterKey = reporter.time("BM_FilterWindowKeystroke/later");
    std::printf("search window, 10000 rows: first keystroke %.2f ms, later one %.2f ms, %.2f x\n",
                firstKey * 1e3, laterKey * 1e3, km5::bench::ratio(firstKey, laterKey));
    goals.line("search window, first filter keystroke (< 30 ms)",
               firstKey < 0 ? -1 : firstKey * 1e3, "ms", firstKey >= 0 && firstKey < 0.030);
    goals.line("search window, later filter keystroke (< 30 ms)",
               laterKey < 0 ? -1 : laterKey * 1e3, "ms", laterKey >= 0 && laterKey < 0.030);
    const double pdfRatio = km5::bench::ratio(reporter.time("BM_PdfFilesOfSelection"),
                                              reporter.time("BM_SingleExportsDrawing"));
    goals.line("100 passports to PDF files / 100 single drawings (<= 1.2)", pdfRatio, "x",
               pdfRatio >= 0 && pdfRatio <= 1.2);
    return goals.allMet();
}

} // namespace

BENCHMARK(BM_CopyRows)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterKeystroke, many, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterKeystroke, some, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterKeystroke, few, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterKeystroke, one, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterKeystroke, none, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterWindowKeystroke, first, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_FilterWindowKeystroke, later, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);
BENCHMARK(BM_SingleExportsDrawing)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PdfFilesOfSelection)->Unit(benchmark::kMillisecond)->MinTime(3.0);

int main(int argc, char **argv) {
    km5::bench::PageBenchApplication app(argc, argv);
    return km5::bench::runWithSummary(argc, argv, summarise);
}
