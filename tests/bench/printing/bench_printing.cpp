// How fast a printed page is composed, how big its PDF file is, and how much
// memory it takes, with every text drawn.
//
// A4 at 600 dpi, as the program's printer has it:
// - on a raster page, against allocating that page image and filling it
//   white and nothing else (goal: at most 2x);
// - one copy to a PDF file in memory, written as the program writes every
//   PDF (PDF/A-1b, finished with the document information), against a page
//   written the same way that draws the same texts in the same fonts and the
//   drawing as the same paths with plain QPainter calls at places worked out
//   beforehand (goal: at most 1.5x the time, 1.2x the bytes); the same copy
//   through a 300 and a 1200 dpi page (no goal);
// - the heap at its peak while a raster page is composed, against the page
//   image itself (goal: at most 1.1x).
// The summary prints one line per goal; the program exits with 1 when a
// goal is missed.

#include "assets/Assets.h"
#include "assets/BlockDrawing.h"
#include "document/FieldCatalogue.h"
#include "document/PassportFields.h"
#include "platform/ShortString.h"
#include "printing/ArchivalPdf.h"
#include "printing/PageComposer.h"
#include "printing/PassportPdfInfo.h"

#include "tests/bench/BenchSummary.h"
#include "tests/bench/PageBenchApplication.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <QApplication>
#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <string>
#include <unistd.h>
#include <vector>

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

// The page of A4 at 600 dpi as the program's printer sets it up (Qt's
// default margins for a PDF file).
const QPageLayout &pageLayout() {
    static const QPageLayout layout = [] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(Dpi);
        printer.setFullPage(false);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        return printer.pageLayout();
    }();
    return layout;
}

QSize printableA4() {
    return pageLayout().paintRectPixels(Dpi).size();
}

long long imageBytes(QSize s) {
    return 4LL * s.width() * s.height();
}

const QImage &drawing() {
    static const QImage image = [] {
        // As the composer flattens it: the picture on white.
        const QImage source = blockDrawing().toImage();
        QImage flat(source.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, source);
        return flat;
    }();
    return image;
}

void BM_ComposeRasterPage(benchmark::State &state) {
    PlainPassport fields;
    const PageComposer composer(&fields, drawing());
    for (auto _ : state) {
        QImage page(printableA4(), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        benchmark::DoNotOptimize(composer.composePage(painter));
    }
}

// The least any raster page costs: its image, allocated and filled white.
void BM_FillPageOnly(benchmark::State &state) {
    for (auto _ : state) {
        QImage page(printableA4(), QImage::Format_RGB32);
        page.fill(Qt::white);
        benchmark::DoNotOptimize(page.constBits());
    }
}

void drawPaths(QPainter &p) {
    drawBlock(p, DrawingOutput::Paths);
}

// A one-page PDF file in memory, on the program's page at `dpi`, written as
// the program writes every PDF: PDF/A-1b, then finished with the passport's
// document information.
template <typename Draw> qint64 writePdf(Draw &&draw, int dpi = Dpi) {
    static const PlainPassport fields;
    const PdfDocumentInfo info = passportDocumentInfo(fields);
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&file);
        pdf.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
        pdf.setResolution(dpi);
        pdf.setPageLayout(pageLayout());
        pdf.setTitle(info.title);
        pdf.setCreator(info.creator);
        QPainter painter(&pdf);
        draw(painter);
    }
    const std::optional<QByteArray> finished = finishArchivalPdf(file.data(), info);
    if (!finished) {
        std::fprintf(stderr, "the PDF file could not be finished\n");
        std::exit(1);
    }
    return finished->size();
}

// One copy as the program writes it, with the drawing as paths, on a page
// of `dpi`.
void composePdf(benchmark::State &state, int dpi) {
    PlainPassport fields;
    const PageComposer composer(&fields, drawing(), drawPaths);
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = writePdf([&](QPainter &page) { composer.composePage(page); }, dpi);
    state.counters["bytes"] = double(bytes);
}

void BM_ComposePdf(benchmark::State &state) {
    composePdf(state, Dpi);
}
// The same copy through a 300 and a 1200 dpi page (no goal).
void BM_ComposePdf300(benchmark::State &state) {
    composePdf(state, 300);
}
void BM_ComposePdf1200(benchmark::State &state) {
    composePdf(state, 1200);
}

// The same texts and the picture, each drawn with one plain call at a place
// worked out before the clock runs: what any page of these texts costs.
struct PlainText {
    QFont font;
    QColor color;
    QPoint baseline;
    QString text;
};
struct PlainPage {
    std::vector<PlainText> texts;
    QRect picture;
};

PlainPage plainPage() {
    PlainPassport fields;
    PlainPage page;
    QPdfWriter metricsDevice(QStringLiteral("/dev/null"));
    metricsDevice.setResolution(Dpi);
    const QSize size = printableA4();
    const PageValues v = PageComposer::pageValues(size.width(), size.height());
    int top = v.T;
    for (const PanelSpec &p : printedPanels()) {
        const QSize panel = PageComposer::panelSize(p, v.M);
        for (const ElementSpec *e : panelChildren(p.id)) {
            const QPoint at(v.L + int(e->left * v.M), top + int(e->top * v.M));
            if (e->kind == ElementKind::Image) {
                page.picture = QRect(at, QSize(int(e->width * v.M), int(e->height * v.M)));
                continue;
            }
            const QString text = shortString(fields.elementText(*e));
            if (text.isEmpty())
                continue;
            const QFont font = PageComposer::printFont(e->font, v.M);
            const QColor color =
                e->font.color == ColorRole::Grey ? QColor(128, 128, 128) : QColor(Qt::black);
            page.texts.push_back(PlainText{
                font, color, at + QPoint(0, QFontMetrics(font, &metricsDevice).ascent()), text});
        }
        top += panel.height() + 4;
    }
    return page;
}

void BM_PlainPdf(benchmark::State &state) {
    const PlainPage plain = plainPage();
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = writePdf([&](QPainter &page) {
            // The picture as the program puts it on paper: paths.
            page.save();
            page.translate(plain.picture.topLeft());
            page.scale(double(plain.picture.width()) / BlockDrawingSize.width(),
                       double(plain.picture.height()) / BlockDrawingSize.height());
            drawPaths(page);
            page.restore();
            for (const PlainText &t : plain.texts) {
                page.setFont(t.font);
                page.setPen(t.color);
                page.drawText(t.baseline, t.text);
            }
        });
    state.counters["bytes"] = double(bytes);
}

using km5::bench::GoalLines;
using km5::bench::ratio;
using km5::bench::SummaryReporter;

double MiB(long long bytes) {
    return double(bytes) / (1024.0 * 1024.0);
}

// The heap's growth at its peak while one raster page is allocated and
// composed, the page image included; -1 where the heap is not counted.
long long peakHeapOfPage() {
#ifdef KM5_COUNT_HEAP
    PlainPassport fields;
    const PageComposer composer(&fields, drawing());
    {
        // Once before measuring: fonts and caches are loaded on first use.
        QImage page(printableA4(), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        composer.composePage(painter);
    }
    const long long before = heapInUse.load();
    heapPeak = before;
    {
        QImage page(printableA4(), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        composer.composePage(painter);
    }
    return heapPeak.load() - before;
#else
    return -1;
#endif
}

// Ink in the cell of the form's title on a composed raster page: a page
// that came out fast because its texts were lost must not pass.
int titleInk() {
    PlainPassport fields;
    const PageComposer composer(&fields, drawing());
    QImage page(printableA4(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    const PageValues v = composer.composePage(painter);
    painter.end();
    const ElementSpec &title = element("NameDocumentLabel");
    const QFontMetrics metrics(PageComposer::printFont(title.font, v.M), &page);
    const QRect cell(v.Rect[0].left() + int(title.left * v.M),
                     v.Rect[0].top() + int(title.top * v.M),
                     metrics.horizontalAdvance(fields.elementText(title)), metrics.height());
    int ink = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            ink += (page.pixel(x, y) & 0xffffff) != 0xffffff ? 1 : 0;
    return ink;
}

// Prints one summary line per goal; false when a goal was missed or a
// result is missing.
bool summarise(const SummaryReporter &reporter) {
    const QSize page = printableA4();
    std::printf("\nPage %d x %d px (A4 printable at %d dpi), image %.1f MiB\n", page.width(),
                page.height(), Dpi, MiB(imageBytes(page)));
    const double pdfBytes = reporter.bytesOf("BM_ComposePdf");
    const double plainBytes = reporter.bytesOf("BM_PlainPdf");
    std::printf("One copy as PDF: %.1f KiB; the plain page: %.1f KiB; at 300 and 1200 dpi: "
                "%.1f and %.1f KiB\n",
                pdfBytes / 1024.0, plainBytes / 1024.0,
                reporter.bytesOf("BM_ComposePdf300") / 1024.0,
                reporter.bytesOf("BM_ComposePdf1200") / 1024.0);
    const int ink = titleInk();
    std::printf("Ink pixels in the title's cell on the raster page: %d%s\n", ink,
                ink > 0 ? "" : " (texts lost: no figure below counts)");
    const long long heap = peakHeapOfPage();
    if (heap >= 0)
        std::printf("Peak heap while composing a raster page (page included): %.1f MiB\n",
                    MiB(heap));

    GoalLines goals(66);
    const auto line = [&](const std::string &what, double value, const char *unit, double goal) {
        goals.line(what, value, unit, value <= goal);
    };
    line("raster page composed / page allocated and filled white (<= 2)",
         ratio(reporter.time("BM_ComposeRasterPage"), reporter.time("BM_FillPageOnly")), "x", 2.0);
    line("one copy to PDF / plain drawText page, time (<= 1.5)",
         ratio(reporter.time("BM_ComposePdf"), reporter.time("BM_PlainPdf")), "x", 1.5);
    line("one copy to PDF / plain drawText page, bytes (<= 1.2)", ratio(pdfBytes, plainBytes), "x",
         1.2);
    line("peak heap composing a raster page / page image (<= 1.1)",
         heap < 0 ? -1.0 : double(heap) / double(imageBytes(page)), "x", 1.1);
    return goals.allMet() && ink > 0;
}

} // namespace

BENCHMARK(BM_ComposeRasterPage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FillPageOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ComposePdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ComposePdf300)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ComposePdf1200)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainPdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char **argv) {
    km5::bench::PageBenchApplication app(argc, argv);
    return km5::bench::runWithSummary(argc, argv, summarise);
}
