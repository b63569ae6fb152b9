// How fast a page is composed, and how much memory it takes.
//
// One page for the printable area of A4 at 600 dpi is composed onto a QImage
// and compared with merely allocating and filling the same four panel images:
// the whole page may cost at most twice that. Peak memory while a page is
// composed may be the page plus the largest panel image, nothing more.

#include "assets/Assets.h"
#include "document/FieldCatalogue.h"
#include "document/PassportFields.h"
#include "printing/PageComposer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <map>
#include <QApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <string>

using namespace km5;

// Counts the heap in use and its peak. Qt's images take their pixels from
// malloc, so every panel image and the page pass through here. Left out under
// the sanitizers, which bring their own allocator.
#if !defined(__SANITIZE_ADDRESS__)
#define KM5_COUNT_HEAP 1
namespace {
std::atomic<long long> heapInUse{0};
std::atomic<long long> heapPeak{0};

void counted(void *p) {
    if (!p)
        return;
    const long long now = heapInUse += static_cast<long long>(malloc_usable_size(p));
    long long peak = heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now))
        ;
}
void released(void *p) {
    if (p)
        heapInUse -= static_cast<long long>(malloc_usable_size(p));
}
} // namespace

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);

void *malloc(size_t n) {
    void *p = __libc_malloc(n);
    counted(p);
    return p;
}
void *calloc(size_t n, size_t size) {
    void *p = __libc_calloc(n, size);
    counted(p);
    return p;
}
void *realloc(void *old, size_t n) {
    released(old);
    void *p = __libc_realloc(old, n);
    // A failed realloc leaves the old block in place.
    counted(p ? p : (n ? old : nullptr));
    return p;
}
void *memalign(size_t alignment, size_t n) {
    void *p = __libc_memalign(alignment, n);
    counted(p);
    return p;
}
void *aligned_alloc(size_t alignment, size_t n) {
    return memalign(alignment, n);
}
int posix_memalign(void **out, size_t alignment, size_t n) {
    void *p = memalign(alignment, n);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
void free(void *p) {
    released(p);
    __libc_free(p);
}
}
#endif

namespace {

constexpr int Dpi = 600;

// The printable area of A4 at 600 dpi, as the program's printer sets it up
// (Qt's default margins for a PDF file).
QSize printableA4() {
    static const QSize size = [] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(Dpi);
        printer.setFullPage(false);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        return printer.pageLayout().paintRectPixels(Dpi).size();
    }();
    return size;
}

QImage newPage(QSize size) {
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    return page;
}

// The four panel images the composer makes for that page.
QList<QSize> panelSizes(QSize page) {
    const double M = PageComposer::pageValues(page.width(), page.height()).M;
    QList<QSize> sizes;
    for (const PanelSpec &p : printedPanels())
        sizes.append(QSize(int(M * p.width), int(M * p.height)));
    return sizes;
}

long long imageBytes(QSize s) {
    return 4LL * s.width() * s.height();
}

const QImage &drawing() {
    static const QImage image = blockDrawing().toImage();
    return image;
}

void BM_ComposePage(benchmark::State &state) {
    PlainPassport fields;
    const PageComposer composer(&fields, drawing());
    QImage page = newPage(printableA4());
    for (auto _ : state) {
        QPainter painter(&page);
        benchmark::DoNotOptimize(composer.composePage(painter));
    }
}
BENCHMARK(BM_ComposePage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The least any composer must do: make each panel image, fill it, let it go.
void BM_FillPanelsOnly(benchmark::State &state) {
    const QList<QSize> sizes = panelSizes(printableA4());
    for (auto _ : state) {
        for (const QSize s : sizes) {
            QImage panel(s, QImage::Format_RGB32);
            panel.fill(Qt::white);
            benchmark::DoNotOptimize(panel.constBits());
        }
    }
}
BENCHMARK(BM_FillPanelsOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each benchmark's time per iteration for the ratio printed at the end.
class Recorder : public benchmark::ConsoleReporter {
public:
    Recorder() : ConsoleReporter(OO_None) {}
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                perIteration[r.run_name.function_name] =
                    r.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perIteration; // seconds
};

long long vmHighWaterKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atoll(line.c_str() + 6);
    return -1;
}

// Resets the resident peak to what is resident now (Linux 4.0 and later).
bool resetHighWater() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear.flush());
}

double MiB(long long bytes) {
    return double(bytes) / (1024.0 * 1024.0);
}

void reportMemory() {
    const QSize pageSize = printableA4();
    const QList<QSize> sizes = panelSizes(pageSize);
    long long largest = 0;
    for (const QSize s : sizes)
        largest = std::max(largest, imageBytes(s));
    const long long goal = imageBytes(pageSize) + largest;

    PlainPassport fields;
    const PageComposer composer(&fields, drawing());
    {
        // Once before measuring: fonts and glyph caches are loaded on first use.
        QImage page = newPage(pageSize);
        QPainter painter(&page);
        composer.composePage(painter);
    }

    std::printf("\nPage %d x %d px (A4 printable at %d dpi), panels", pageSize.width(),
                pageSize.height(), Dpi);
    for (const QSize s : sizes)
        std::printf(" %dx%d", s.width(), s.height());
    std::printf("\nGoal: page %.1f MiB + largest panel %.1f MiB = %.1f MiB\n",
                MiB(imageBytes(pageSize)), MiB(largest), MiB(goal));

#ifdef KM5_COUNT_HEAP
    const long long heapBefore = heapInUse.load();
    heapPeak = heapBefore;
#endif
    const bool hwm = resetHighWater();
    const long long hwmBefore = vmHighWaterKiB();
    {
        QImage page = newPage(pageSize);
        QPainter painter(&page);
        composer.composePage(painter);
    }
    const long long hwmAfter = vmHighWaterKiB();
#ifdef KM5_COUNT_HEAP
    const long long heapGrowth = heapPeak.load() - heapBefore;
    std::printf("Peak heap while composing a page (page included): %.1f MiB (%.2f x goal)\n",
                MiB(heapGrowth), double(heapGrowth) / double(goal));
#endif
    if (hwm && hwmBefore >= 0 && hwmAfter >= 0)
        std::printf("Peak resident growth (VmHWM): %.1f MiB\n", (hwmAfter - hwmBefore) / 1024.0);
}

} // namespace

int main(int argc, char **argv) {
    // Fonts and the printer's page need an application; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);

    const auto compose = recorder.perIteration.find("BM_ComposePage");
    const auto fill = recorder.perIteration.find("BM_FillPanelsOnly");
    if (compose != recorder.perIteration.end() && fill != recorder.perIteration.end())
        std::printf("\nCompose page / fill panels only: %.2f x (goal: at most 2 x)\n",
                    compose->second / fill->second);
    reportMemory();
    benchmark::Shutdown();
    return 0;
}
