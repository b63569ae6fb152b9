// One printed copy to a CUPS queue against `lp` of the same PDF.
//
// A scheduler of the benchmark's own runs on a free 127.0.0.1 port with its
// configuration, spool and logs in a temporary folder, and one raw queue on a
// file: device, stopped, so the jobs stay pending. One copy is what the print
// command does for it once the print dialog has been answered: the queue's
// resolution asked, the page composed on the system's printer and the job
// handed to the queue. The anchor hands the same PDF file to the same queue
// with `lp`. Goal: at most twice the anchor. Needs cupsd and the CUPS client
// tools (packages cups, cups-client); without them it says "skipped".

#include "assets/Assets.h"
#include "assets/BlockDrawing.h"
#include "document/PassportFields.h"
#include "printing/ArchivalPdf.h"
#include "printing/PageComposer.h"
#include "printing/PassportPdfInfo.h"
#include "printing/SystemPrinter.h"

#include "tests/bench/BenchSummary.h"
#include "tests/support/LocalScheduler.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <csignal>
#include <netinet/in.h>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace km5;
using km5::test::freePort;
using km5::test::listening;
using km5::test::tool;

namespace {

const QString Queue = QStringLiteral("km5bench");
int cupsPort = 0;

QString host() {
    return QStringLiteral("127.0.0.1:%1").arg(cupsPort);
}

bool run(const QString &program, const QStringList &args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool writeFile(const QString &path, const QByteArray &text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// The scheduler and its stopped raw queue, for the whole run.
struct Scheduler {
    QTemporaryDir dir;
    QProcess cupsd;
    QString skipped; // why nothing runs, or empty

    Scheduler() {
        const QString daemon = QFile::exists(QStringLiteral("/usr/sbin/cupsd"))
                                   ? QStringLiteral("/usr/sbin/cupsd")
                                   : tool(QStringLiteral("cupsd"));
        for (const QString &t :
             {daemon, tool(QStringLiteral("lpadmin")), tool(QStringLiteral("cupsdisable")),
              tool(QStringLiteral("lp")), tool(QStringLiteral("cancel"))})
            if (t.isEmpty()) {
                skipped = QStringLiteral("no CUPS scheduler or client tools here");
                return;
            }
        if (cupsPort <= 0 || !dir.isValid()) {
            skipped = QStringLiteral("no free port or temporary folder");
            return;
        }
        const QString d = dir.path();
        for (const char *sub : {"conf", "spool", "log", "cache", "state", "tmp"})
            QDir(d).mkpath(QString::fromLatin1(sub));
        writeFile(d + "/conf/cupsd.conf",
                  QStringLiteral(
                      "Listen %1\nLogLevel warn\nAccessLogLevel all\nBrowsing No\nWebInterface No\n"
                      "DefaultAuthType None\n<Location />\n  Order allow,deny\n"
                      "  Allow all\n</Location>\n<Policy default>\n"
                      "  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                      .arg(host())
                      .toUtf8());
        writeFile(d + "/conf/cups-files.conf",
                  QStringLiteral("ServerRoot %1/conf\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                                 "StateDir %1/state\nTempDir %1/tmp\nErrorLog %1/log/error_log\n"
                                 "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                                 "Printcap %1/printcap\nFileDevice Yes\n")
                      .arg(d)
                      .toUtf8());
        cupsd.setProgram(daemon);
        cupsd.setProcessChannelMode(QProcess::MergedChannels);
        cupsd.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), d + "/conf/cupsd.conf",
                            QStringLiteral("-s"), d + "/conf/cups-files.conf"});
        cupsd.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        cupsd.start();
        cupsd.waitForStarted(5000);
        const QDeadlineTimer deadline(10000);
        while (!listening(cupsPort)) {
            if (cupsd.state() != QProcess::Running || deadline.hasExpired()) {
                cupsd.waitForFinished(1000);
                QFile log(d + "/log/error_log");
                skipped =
                    QStringLiteral("the CUPS scheduler did not start: ") +
                    QString::fromUtf8(cupsd.readAll()) +
                    (log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString());
                return;
            }
            QThread::msleep(50);
        }
        if (!run(tool(QStringLiteral("lpadmin")),
                 {QStringLiteral("-h"), host(), QStringLiteral("-p"), Queue, QStringLiteral("-v"),
                  QStringLiteral("file:/dev/null"), QStringLiteral("-E")}) ||
            !run(tool(QStringLiteral("cupsdisable")), {QStringLiteral("-h"), host(), Queue}))
            skipped = QStringLiteral("the queue could not be made");
    }
    ~Scheduler() {
        cupsd.terminate();
        if (!cupsd.waitForFinished(3000))
            cupsd.kill();
        cupsd.waitForFinished(3000);
    }
    // Requests the scheduler has answered so far (one line each in its log).
    int requests() const {
        QFile log(dir.filePath(QStringLiteral("log/access_log")));
        return log.open(QIODevice::ReadOnly) ? int(log.readAll().count('\n')) : -1;
    }
    // The pending jobs go, so that the queue does not grow over the run.
    void cancelJobs() {
        run(tool(QStringLiteral("cancel")),
            {QStringLiteral("-h"), host(), QStringLiteral("-a"), Queue});
    }
};

Scheduler &scheduler() {
    static Scheduler s;
    return s;
}

PlainPassport passport() {
    PlainPassport fields;
    fields.setText("NumberProtocolEdit", QStringLiteral("№ 0007"));
    fields.setText("OwnerFirmEdit", QStringLiteral("ООО \"Предприятие\""));
    return fields;
}

// What the print command does for one copy once its dialog is answered.
void printOneCopy(SystemPrinter &printer, const PlainPassport &fields, const QImage &picture) {
    QPrinter &settings = printer.settings();
    settings.setResolution(SystemPrinter::pageResolution(settings));
    printer.setTitle(QStringLiteral("A1.km5  Копия:001"));
    printer.setDocumentInfo(passportDocumentInfo(fields));
    QPainter &painter = printer.beginDoc();
    PageComposer(&fields, picture, [](QPainter &p) {
        drawBlock(p, DrawingOutput::Paths);
    }).composePage(painter);
    printer.endDoc();
}

void BM_OneCopyToQueue(benchmark::State &state) {
    Scheduler &s = scheduler();
    if (!s.skipped.isEmpty()) {
        state.SkipWithError(qPrintable(s.skipped));
        return;
    }
    const PlainPassport fields = passport();
    const QImage picture = blockDrawing().toImage();
    SystemPrinter printer;
    printer.settings().setPrinterName(Queue);
    // Two copies untimed first: the requests the second makes to the scheduler.
    printOneCopy(printer, fields, picture);
    const int before = s.requests();
    printOneCopy(printer, fields, picture);
    state.counters["requests"] = s.requests() - before;
    int done = 0;
    for (auto _ : state) {
        try {
            printOneCopy(printer, fields, picture);
        } catch (const std::exception &) {
            state.SkipWithError("the queue refused the job");
            return;
        }
        if (++done % 50 == 0) {
            state.PauseTiming();
            s.cancelJobs();
            state.ResumeTiming();
        }
    }
}

void BM_LpSamePdf(benchmark::State &state) {
    Scheduler &s = scheduler();
    if (!s.skipped.isEmpty()) {
        state.SkipWithError(qPrintable(s.skipped));
        return;
    }
    // The same copy as a PDF file, finished as a job is.
    const QString pdf = s.dir.filePath(QStringLiteral("copy.pdf"));
    {
        const PlainPassport fields = passport();
        SystemPrinter printer;
        printer.settings().setOutputFileName(pdf);
        printOneCopy(printer, fields, blockDrawing().toImage());
    }
    const QString lp = tool(QStringLiteral("lp"));
    const int before = s.requests();
    run(lp, {QStringLiteral("-h"), host(), QStringLiteral("-d"), Queue, pdf});
    state.counters["requests"] = s.requests() - before;
    int done = 0;
    for (auto _ : state) {
        if (!run(lp, {QStringLiteral("-h"), host(), QStringLiteral("-d"), Queue,
                      QStringLiteral("-t"), QStringLiteral("A1.km5  Копия:001"), pdf})) {
            state.SkipWithError("lp failed");
            return;
        }
        if (++done % 50 == 0) {
            state.PauseTiming();
            s.cancelJobs();
            state.ResumeTiming();
        }
    }
}

bool summarise(const km5::bench::SummaryReporter &reporter) {
    km5::bench::GoalLines goals(60);
    const double copy = reporter.time("BM_OneCopyToQueue");
    const double lp = reporter.time("BM_LpSamePdf");
    if (!scheduler().skipped.isEmpty()) {
        std::printf("%-60s skipped: %s\n", "one copy to a CUPS queue",
                    qPrintable(scheduler().skipped));
        return true;
    }
    std::printf("one copy %.1f ms, lp of the same PDF %.1f ms\n", copy * 1e3, lp * 1e3);
    const double r = km5::bench::ratio(copy, lp);
    goals.line("one copy to a CUPS queue / lp of the same PDF (<= 2)", r, "x", r >= 0 && r <= 2);
    return goals.allMet();
}

} // namespace

// Each twice, alternating; the summary takes the second of each. Wall time:
// the waiting for the scheduler is what is measured.
BENCHMARK(BM_LpSamePdf)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_OneCopyToQueue)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_LpSamePdf)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_OneCopyToQueue)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

int main(int argc, char **argv) {
    // Before anything asks CUPS: the client library reads its server once.
    cupsPort = freePort();
    qputenv("CUPS_SERVER", host().toLatin1());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFont::insertSubstitution(QStringLiteral("Arial Cyr"), QStringLiteral("Liberation Sans"));
    return km5::bench::runWithSummary(argc, argv, summarise);
}
