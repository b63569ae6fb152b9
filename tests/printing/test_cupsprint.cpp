// Prints through a CUPS server of the test's own: a scheduler on a free
// 127.0.0.1 port with its configuration, spool, logs and cache in a temporary
// folder, and a stopped queue on a file: device, so the jobs stay pending with
// their attributes and can be read back over IPP.

#include "main/MainForm.h"
#include "platform/AppServices.h"
#include "platform/PlatformError.h"
#include "platform/ShortString.h"
#include "printing/ArchivalPdf.h"
#include "printing/PageComposer.h"
#include "printing/PassportPdfInfo.h"
#include "printing/PrintCommand.h"
#include "printing/Printer.h"
#include "printing/SystemPrinter.h"
#include "tests/printing/ArchivalChecks.h"
#include "tests/printing/CaptionHost.h"
#include "tests/printing/FrameChecks.h"
#include "tests/printing/PdfTools.h"
#include "tests/printing/PrintDialogAnswer.h"
#include "tests/printing/TestFields.h"
#include "tests/support/BoxSpy.h"
#include "tests/support/LocalScheduler.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/PlatformErrors.h"

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace km5;
using namespace km5::test;

namespace {

const QString Queue = QStringLiteral("km5test");
int cupsPort = 0;

QString host() {
    return QStringLiteral("127.0.0.1:%1").arg(cupsPort);
}

bool writeFile(const QString &path, const QString &text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

// A printer of its own paper, margins and resolution, as its PPD describes it.
struct PpdQueue {
    QString name;
    QString paper;  // the default PageSize: "Letter", "A4" or "A5"
    QString margin; // ImageableArea's margins, in points: left bottom right top
    int dpi = 0;
};
const PpdQueue LetterQueue{QStringLiteral("km5letter"), QStringLiteral("Letter"),
                           QStringLiteral("18 36 18 36"), 300};
const PpdQueue A4Queue{QStringLiteral("km5a4"), QStringLiteral("A4"), QStringLiteral("30 50 25 42"),
                       1200};
const PpdQueue A5Queue{QStringLiteral("km5a5"), QStringLiteral("A5"), QStringLiteral("14 20 14 20"),
                       600};
const PpdQueue &ppdQueue(const QString &name) {
    return name == A4Queue.name ? A4Queue : name == A5Queue.name ? A5Queue : LetterQueue;
}

// A PostScript printer that takes PDF as it is (the queue is stopped, so no
// filter ever runs) with A4, A5 and Letter paper, each also borderless, as
// the PPDs CUPS makes for driverless printers list them ("A4.Fullbleed",
// shown as "A4 (Borderless)", after A4).
QString ppdText(const PpdQueue &q) {
    const QStringList m = q.margin.split(QLatin1Char(' '));
    const auto area = [&](int w, int h) {
        return QStringLiteral("%1 %2 %3 %4")
            .arg(m[0].toInt())
            .arg(m[1].toInt())
            .arg(w - m[2].toInt())
            .arg(h - m[3].toInt());
    };
    struct Paper {
        const char *name;
        int w, h;
    };
    QString sizes, regions, areas, dimensions;
    for (const Paper &p :
         {Paper{"Letter", 612, 792}, Paper{"A4", 595, 842}, Paper{"A5", 420, 595}}) {
        const QString n = QString::fromLatin1(p.name);
        const QString dim = QStringLiteral("%1 %2").arg(p.w).arg(p.h);
        for (const QString &key : {n, n + QStringLiteral(".Fullbleed")}) {
            const bool borderless = key != n;
            const QString shown =
                borderless ? QStringLiteral("/%1 (Borderless)").arg(n) : QStringLiteral("/") + n;
            sizes += QStringLiteral("*PageSize %1%2: \"<</PageSize[%3]>>setpagedevice\"\n")
                         .arg(key, shown, dim);
            regions += QStringLiteral("*PageRegion %1%2: \"<</PageSize[%3]>>setpagedevice\"\n")
                           .arg(key, shown, dim);
            areas += QStringLiteral("*ImageableArea %1: \"%2\"\n")
                         .arg(key, borderless ? QStringLiteral("0 0 ") + dim : area(p.w, p.h));
            dimensions += QStringLiteral("*PaperDimension %1: \"%2\"\n").arg(key, dim);
        }
    }
    return QStringLiteral(
               "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
               "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
               "*PCFileName: \"KM5TEST.PPD\"\n*Manufacturer: \"km5\"\n"
               "*Product: \"(km5 test)\"\n*ModelName: \"km5 %1\"\n"
               "*ShortNickName: \"km5 %1\"\n*NickName: \"km5 %1\"\n"
               "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
               "*ColorDevice: False\n*DefaultColorSpace: Gray\n*FileSystem: False\n"
               "*Throughput: \"1\"\n*TTRasterizer: Type42\n"
               "*cupsFilter: \"application/pdf 0 -\"\n"
               "*OpenUI *PageSize: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
               "*DefaultPageSize: %2\n%3*CloseUI: *PageSize\n"
               "*OpenUI *PageRegion: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n"
               "*DefaultPageRegion: %2\n%4*CloseUI: *PageRegion\n"
               "*DefaultImageableArea: %2\n%5*DefaultPaperDimension: %2\n%6"
               "*OpenUI *Resolution: PickOne\n*OrderDependency: 10 AnySetup *Resolution\n"
               "*DefaultResolution: %7dpi\n"
               "*Resolution %7dpi: \"<</HWResolution[%7 %7]>>setpagedevice\"\n"
               "*CloseUI: *Resolution\n"
               "*DefaultFont: Courier\n*Font Courier: Standard \"(002.004S)\" Standard ROM\n")
        .arg(q.name, q.paper, sizes, regions, areas, dimensions)
        .arg(q.dpi);
}

// The margins a queue's PPD gives, in points.
QMarginsF ppdMargins(const PpdQueue &q) {
    const QStringList m = q.margin.split(QLatin1Char(' '));
    return QMarginsF(m[0].toDouble(), m[3].toDouble(), m[2].toDouble(), m[1].toDouble());
}

// The printable area the PPD gives a paper (its own margins, or none for
// its borderless variant), in pixels at the queue's resolution.
QRect ppdPaintRect(const PpdQueue &q, bool borderless = false) {
    const QPageSize::PageSizeId paper = q.paper == QLatin1String("A4")   ? QPageSize::A4
                                        : q.paper == QLatin1String("A5") ? QPageSize::A5
                                                                         : QPageSize::Letter;
    return QPageLayout(QPageSize(paper), QPageLayout::Portrait,
                       borderless ? QMarginsF() : ppdMargins(q), QPageLayout::Point)
        .paintRectPixels(q.dpi);
}

// The panels' rectangles on a printable area of this size.
PageValues pageOf(QSize printable) {
    QImage page(printable, QImage::Format_RGB32);
    QPainter painter(&page);
    TestFields fields;
    return PageComposer(&fields, QImage()).composePage(painter);
}

// The pending jobs of the queue, read over IPP: one entry per job, in job order.
struct QueuedJob {
    int id = 0;
    QString name;
    int copies = 1;
    int kilobytes = 0;
    QString state;
    QString media; // the paper the job asks for
};

} // namespace

using km5::test::BoxSpy;

class TestCupsPrint : public QObject {
    Q_OBJECT
public:
    ~TestCupsPrint() override { stopScheduler(); }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        AppServices::setExeName(m_dir.filePath(QStringLiteral("km5")));
        const QString cupsd = QFile::exists(QStringLiteral("/usr/sbin/cupsd"))
                                  ? QStringLiteral("/usr/sbin/cupsd")
                                  : tool(QStringLiteral("cupsd"));
        for (const QString &t :
             {cupsd, tool(QStringLiteral("lpadmin")), tool(QStringLiteral("cupsdisable")),
              tool(QStringLiteral("ipptool")), tool(QStringLiteral("cupsreject")),
              tool(QStringLiteral("cupsaccept"))})
            if (t.isEmpty())
                QSKIP("No CUPS scheduler or client tools here (packages cups, cups-client, "
                      "cups-ipp-utils)");
        QVERIFY2(cupsPort > 0, "no free port on 127.0.0.1");

        for (const char *sub : {"conf", "spool", "log", "cache", "state", "tmp"})
            QVERIFY(QDir(m_dir.path()).mkpath(QString::fromLatin1(sub)));
        const QString d = m_dir.path();
        // Anyone on the loopback may do anything, and job names are not private:
        // the test reads them back without signing in.
        QVERIFY(writeFile(d + "/conf/cupsd.conf",
                          QStringLiteral("Listen %1\n"
                                         "LogLevel info\n"
                                         "Browsing No\n"
                                         "WebInterface No\n"
                                         "DefaultAuthType None\n"
                                         "<Location />\n  Order allow,deny\n  Allow all\n"
                                         "</Location>\n"
                                         "<Policy default>\n"
                                         "  JobPrivateAccess all\n  JobPrivateValues none\n"
                                         "  SubscriptionPrivateAccess all\n"
                                         "  SubscriptionPrivateValues none\n"
                                         "  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                         "</Policy>\n")
                              .arg(host())));
        // Everything the scheduler writes stays in the temporary folder, the
        // printcap included. No User line: the scheduler refuses "User root";
        // started by root it keeps its default account (lp) for filters and
        // backends, which never run on a stopped queue; started by anyone else
        // it runs as that user.
        QVERIFY(
            writeFile(d + "/conf/cups-files.conf", QStringLiteral("ServerRoot %1/conf\n"
                                                                  "RequestRoot %1/spool\n"
                                                                  "CacheDir %1/cache\n"
                                                                  "StateDir %1/state\n"
                                                                  "TempDir %1/tmp\n"
                                                                  "ErrorLog %1/log/error_log\n"
                                                                  "AccessLog %1/log/access_log\n"
                                                                  "PageLog %1/log/page_log\n"
                                                                  "Printcap %1/printcap\n"
                                                                  "FileDevice Yes\n")
                                                       .arg(d)));

        m_cupsd.setProgram(cupsd);
        m_cupsd.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), d + "/conf/cupsd.conf",
                              QStringLiteral("-s"), d + "/conf/cups-files.conf"});
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        // The scheduler dies with the test, even when the test itself crashes.
        m_cupsd.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_cupsd.start();
        QVERIFY2(m_cupsd.waitForStarted(5000), qPrintable(m_cupsd.errorString()));
        const QDeadlineTimer deadline(10000);
        while (!listening(cupsPort)) {
            if (m_cupsd.state() != QProcess::Running || deadline.hasExpired())
                QFAIL(qPrintable(QStringLiteral("the CUPS scheduler did not start: ") +
                                 schedulerLog()));
            QThread::msleep(50);
        }

        // A queue that accepts jobs but is stopped: they stay pending.
        QVERIFY2(
            run(tool(QStringLiteral("lpadmin")),
                {QStringLiteral("-h"), host(), QStringLiteral("-p"), Queue, QStringLiteral("-v"),
                 QStringLiteral("file:/dev/null"), QStringLiteral("-E")}),
            qPrintable(m_lastOutput + schedulerLog()));
        QVERIFY2(run(tool(QStringLiteral("cupsdisable")), {QStringLiteral("-h"), host(), Queue}),
                 qPrintable(m_lastOutput));
        // Three printers of their own paper, margins and resolution; the raw
        // queue is the default one.
        for (const PpdQueue &q : {LetterQueue, A4Queue, A5Queue}) {
            const QString ppd = d + QStringLiteral("/%1.ppd").arg(q.name);
            QVERIFY(writeFile(ppd, ppdText(q)));
            QVERIFY2(run(tool(QStringLiteral("lpadmin")),
                         {QStringLiteral("-h"), host(), QStringLiteral("-p"), q.name,
                          QStringLiteral("-v"), QStringLiteral("file:/dev/null"),
                          QStringLiteral("-P"), ppd, QStringLiteral("-E")}),
                     qPrintable(m_lastOutput + schedulerLog()));
            QVERIFY2(
                run(tool(QStringLiteral("cupsdisable")), {QStringLiteral("-h"), host(), q.name}),
                qPrintable(m_lastOutput));
        }
        QVERIFY2(run(tool(QStringLiteral("lpadmin")),
                     {QStringLiteral("-h"), host(), QStringLiteral("-d"), Queue}),
                 qPrintable(m_lastOutput));

        // The request the test reads the jobs with.
        QVERIFY(writeFile(d + "/get-jobs.test",
                          QStringLiteral("{\n"
                                         "  NAME \"Pending jobs\"\n"
                                         "  OPERATION Get-Jobs\n"
                                         "  GROUP operation-attributes-tag\n"
                                         "  ATTR charset attributes-charset utf-8\n"
                                         "  ATTR language attributes-natural-language en\n"
                                         "  ATTR uri printer-uri $uri\n"
                                         "  ATTR name requesting-user-name km5\n"
                                         "  ATTR keyword which-jobs not-completed\n"
                                         "  ATTR keyword requested-attributes "
                                         "job-id,job-name,job-state,copies,job-k-octets,media\n"
                                         "  STATUS successful-ok\n"
                                         "}\n")));

        // Qt sees the queue on this server.
        QVERIFY2(QPrinterInfo::availablePrinterNames().contains(Queue),
                 qPrintable(QPrinterInfo::availablePrinterNames().join(", ")));
    }

    void cleanupTestCase() { stopScheduler(); }

    // Two copies through the real print command and the system's printer:
    // two pending jobs, one copy each, named by the caption's file-name part
    // and the copy stamp, each with a page in it.
    void twoCopiesReachTheSpooler() {
        const qsizetype before = pendingJobs().size();
        QWidget window;
        TestFields fields;
        const CaptionHost editor(QStringLiteral("/home/lab/PASP/A123.km5"));
        PrintCommand command(&window, &fields, &editor);

        bool chosen = false;
        QList<SeenBox> boxes(1);
        answerPrintDialog(2, &chosen, [&] { answerMessageBoxes({QMessageBox::Ok}, &boxes); });
        command.PrintClick();
        QVERIFY(chosen);
        QCOMPARE(m_seen.fileEntry, QStringLiteral("disabled"));
        QVERIFY(!command.printer().printing());
        // A raw queue reports no resolution of its own.
        QCOMPARE(command.printer().settings().resolution(), 600);
        QVERIFY(boxes[0].shown);
        QCOMPARE(boxes[0].text, QStringLiteral("Задание на печать документа A123.km5 отправлено "
                                               "Диспетчеру печати (Print Manager)."));

        const QList<QueuedJob> jobs = pendingJobs().mid(before);
        QCOMPARE(jobs.size(), 2);
        QCOMPARE(jobs[0].name, QStringLiteral("A123.km5  Копия:001"));
        QCOMPARE(jobs[1].name, QStringLiteral("A123.km5  Копия:002"));
        for (const QueuedJob &job : jobs) {
            QCOMPARE(job.state, QStringLiteral("pending"));
            QCOMPARE(job.copies, 1);
            QVERIFY2(job.kilobytes > 0, "the job holds no page");
            // The page as vector text and one picture, as in a PDF file.
            QVERIFY2(job.kilobytes <= 200, qPrintable(QString::number(job.kilobytes)));
        }
    }

    // The job a queue holds is the page as an archival PDF, every blank of
    // its text a blank, and no temporary file of the program stays behind.
    void spooledJobIsArchival() {
        const QStringList tempBefore = QDir::temp().entryList({QStringLiteral("km5-job-*")});
        QWidget window;
        TestFields fields;
        fields.set("OwnerFirmEdit", QStringLiteral("ООО «Центр метрологии»"));
        fields.set("NumberProtocolEdit", QStringLiteral("№ 0042"));
        const CaptionHost editor(QStringLiteral("/p/C42.km5"));
        PrintCommand command(&window, &fields, &editor);
        bool chosen = false;
        QList<SeenBox> boxes(1);
        answerPrintDialog(1, &chosen, [&] { answerMessageBoxes({QMessageBox::Ok}, &boxes); });
        command.PrintClick();
        QVERIFY(chosen && boxes[0].shown);
        QCOMPARE(QDir::temp().entryList({QStringLiteral("km5-job-*")}), tempBefore);

        // The stopped queue keeps the job's document in the spool folder.
        const QDir spool(m_dir.filePath(QStringLiteral("spool")));
        const QStringList documents =
            spool.entryList({QStringLiteral("d*-001")}, QDir::Files, QDir::Time);
        QVERIFY(!documents.isEmpty());
        const QString document = spool.filePath(documents.first());
        const PdfDocumentInfo info = passportDocumentInfo(fields);
        QCOMPARE(info.title, QStringLiteral("ПАСПОРТ КМ-5 № 0042"));
        checkArchivalPdf(document,
                         {info.title, info.author, info.subject, info.keywords, info.creator},
                         drawnTexts(fields));
        // A raw queue's page at 600 dpi: the frames on their pixels under
        // either rasteriser.
        const QPrinter &settings = command.printer().settings();
        QCOMPARE(settings.resolution(), 600);
        const QRect paint = settings.pageLayout().paintRectPixels(600);
        const QString faults =
            framesOffTheirPixels(document, 600, paint.topLeft(), pageOf(paint.size()));
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    // "Печать выбранных" spools each passport's page as the editor prints it:
    // the job of each passport of the selection and the job of the same
    // passport opened in the editor and printed hold the same text and the
    // same page at 150 dpi, pixel for pixel, the date under the signature
    // and the number under the drawing included.
    void batchJobIsTheEditorsPage() {
        QTemporaryDir dir;
        const QStringList paths{dir.filePath(QStringLiteral("dated.km5")),
                                dir.filePath(QStringLiteral("undated.km5"))};
        const char *texts[] = {"[Header]\r\nDate=25 июля 2020г.\r\nNumber=№ 0042\r\n"
                               "KM_5Number=№ 51592\r\n[Sign]\r\nPoveritel=Петров П.П.\r\n",
                               "[Header]\r\nNumber=№ 0043\r\nKM_5Number=№ 7\r\n"};
        for (int i = 0; i < 2; ++i) {
            QFile f(paths[i]);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(toCp1251(QString::fromUtf8(texts[i])));
        }
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const qsizetype before = pendingJobs().size();
        bool chosen = false;
        answerPrintDialog(1, &chosen, [&] { answerMessageBoxes({QMessageBox::Ok}); });
        form.printPassports(paths, &form);
        QVERIFY(chosen);
        for (const QString &path : paths) {
            // Each opened in a window of its own, as the search window opens
            // it: a key missing from one file leaves a field as it was.
            TMainForm editor;
            editor.show();
            QVERIFY(QTest::qWaitForWindowExposed(&editor));
            editor.setCurrentCaption(path);
            editor.loadPassport(path);
            answerPrintDialog(1, &chosen, [&] { answerMessageBoxes({QMessageBox::Ok}); });
            editor.PrintClick();
            QVERIFY(chosen);
        }
        const QList<QueuedJob> jobs = pendingJobs().mid(before);
        QCOMPARE(jobs.size(), 4);
        const auto document = [&](const QueuedJob &job) {
            return m_dir.filePath(
                QStringLiteral("spool/d%1-001").arg(job.id, 5, 10, QLatin1Char('0')));
        };
        const auto layoutText = [](const QString &pdf) {
            return PdfTools::run(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        };
        const auto page = [](const QString &pdf) {
            return QImage::fromData(PdfTools::output(QStringLiteral("pdftoppm"),
                                                     {QStringLiteral("-r"), QStringLiteral("150"),
                                                      QStringLiteral("-gray"), pdf}),
                                    "PGM");
        };
        for (int i = 0; i < 2; ++i) {
            const QString batch = document(jobs[i]), single = document(jobs[i + 2]);
            QCOMPARE(jobs[i].name, jobs[i + 2].name);
            const QString text = layoutText(single);
            QCOMPARE(PdfTools::compact(text).count(i == 0 ? QStringLiteral("№51592")
                                                          : QStringLiteral("№7")),
                     2);
            QCOMPARE(layoutText(batch), text);
            const QImage one = page(single);
            QVERIFY(!one.isNull());
            QVERIFY(page(batch) == one);
        }
        const QString dated = layoutText(document(jobs[0]));
        QCOMPARE(dated.count(QStringLiteral("25 июля 2020г.")), 2);
        QCOMPARE(dated.count(QStringLiteral("№ 51592")), 2);
    }

    // A job whose PDF cannot be finished as PDF/A is still spooled, as Qt's
    // plain PDF, and the box after Print says it is not PDF/A.
    void notArchivalJobIsSpooledAndSaid() {
        const qsizetype before = pendingJobs().size();
        QWidget window;
        TestFields fields;
        const CaptionHost editor(QStringLiteral("/p/F1.km5"));
        PrintCommand command(&window, &fields, &editor);
        auto *printer = dynamic_cast<SystemPrinter *>(&command.printer());
        QVERIFY(printer);
        printer->setPdfFinisher([](const QByteArray &, const PdfDocumentInfo &) {
            return std::optional<QByteArray>();
        });
        bool chosen = false;
        QList<SeenBox> boxes(1);
        answerPrintDialog(1, &chosen, [&] { answerMessageBoxes({QMessageBox::Ok}, &boxes); });
        command.PrintClick();
        QVERIFY(chosen);
        QCOMPARE(boxes[0].text,
                 QStringLiteral("Задание на печать документа F1.km5 отправлено Диспетчеру печати "
                                "(Print Manager).\nЗадание передано не в формате PDF/A: обычным "
                                "PDF, не архивным."));
        const QList<QueuedJob> jobs = pendingJobs().mid(before);
        QCOMPARE(jobs.size(), 1);
        QVERIFY(jobs[0].kilobytes > 0);
        const QString spooled = m_dir.filePath(
            QStringLiteral("spool/d%1-001").arg(jobs[0].id, 5, 10, QLatin1Char('0')));
        QCOMPARE(PdfTools::pageCount(spooled), 1);
        // Qt's file as it wrote it: not made over by the program.
        static const QRegularExpression ours(QStringLiteral("^Creator:\\s+km5 "),
                                             QRegularExpression::MultilineOption);
        QVERIFY(!PdfTools::run(QStringLiteral("pdfinfo"), {spooled}).contains(ours));
    }

    // An error while copy 2 of 3 is composed: copy 1 is queued, the half-drawn
    // copy 2 never reaches the queue, no job stays open, and Print works again.
    void errorMidCopyQueuesNothingOfThatCopy() {
        const qsizetype before = pendingJobs().size();
        QWidget window;
        TestFields fields;
        int pages = 0;
        fields.onRead = [&](const ElementSpec &e) {
            if (e.qname() == QLatin1String("Label14") && ++pages == 2)
                throw PlatformError::rangeCheck();
        };
        const CaptionHost editor(QStringLiteral("/p/B7.km5"));
        PrintCommand command(&window, &fields, &editor);

        bool chosen = false;
        answerPrintDialog(3, &chosen);
        QString message;
        try {
            command.PrintClick();
        } catch (const PlatformError &e) {
            message = e.message();
        }
        QVERIFY(chosen);
        QCOMPARE(message, QStringLiteral("Range check error"));
        QVERIFY(!command.printer().printing());
        QList<QueuedJob> jobs = pendingJobs().mid(before);
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].name, QStringLiteral("B7.km5  Копия:001"));

        fields.onRead = {};
        QList<SeenBox> boxes(1);
        answerPrintDialog(1, &chosen, [&] { answerMessageBoxes({QMessageBox::Ok}, &boxes); });
        command.PrintClick();
        QVERIFY(boxes[0].shown);
        jobs = pendingJobs().mid(before);
        QCOMPARE(jobs.size(), 2);
        QCOMPARE(jobs[1].name, QStringLiteral("B7.km5  Копия:001"));
    }

    // A queue that refuses jobs: the first copy is an error with the
    // spooler's own words, no later copy is tried, no final message, nothing
    // queued, and no job stays open.
    void refusedJobIsAnError() {
        QVERIFY2(run(tool(QStringLiteral("cupsreject")), {QStringLiteral("-h"), host(), Queue}),
                 qPrintable(m_lastOutput));
        const qsizetype before = pendingJobs().size();
        QWidget window;
        TestFields fields;
        int pages = 0;
        fields.onRead = [&](const ElementSpec &e) {
            if (e.qname() == QLatin1String("NameDocumentLabel"))
                ++pages;
        };
        const CaptionHost editor(QStringLiteral("/p/C5.km5"));
        PrintCommand command(&window, &fields, &editor);
        BoxSpy spy;
        bool chosen = false;
        answerPrintDialog(3, &chosen);
        const QString message = errorOf([&] { command.PrintClick(); });
        QVERIFY(run(tool(QStringLiteral("cupsaccept")), {QStringLiteral("-h"), host(), Queue}));
        QVERIFY(chosen);
        QVERIFY2(message.startsWith(
                     QStringLiteral("Диспетчер печати не принял задание C5.km5  Копия:001: ")),
                 qPrintable(message));
        QVERIFY2(message.size() > 60, qPrintable(message)); // the spooler's reason follows
        QCOMPARE(pages, 1);
        QVERIFY(spy.texts.isEmpty());
        QVERIFY(!command.printer().printing());
        QCOMPARE(pendingJobs().size(), before);
    }

    // Each printer brings its own paper (never the borderless variant listed
    // beside it), margins and resolution, whichever printed before and
    // whether it was chosen in the print dialog or in "Уст. принтера": the
    // job asks for that paper, the page is composed at the printer's
    // resolution with the frames on the pixels the page arithmetic gives on
    // the printable area the PPD describes, and the dialog offers no choice
    // of pages.
    void eachPrinterItsOwnPage_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("setup");
        const std::pair<const PpdQueue *, const PpdQueue *> pairs[] = {{&LetterQueue, &A4Queue},
                                                                       {&A4Queue, &LetterQueue},
                                                                       {&A4Queue, &A5Queue},
                                                                       {&A5Queue, &LetterQueue}};
        for (const auto &[first, second] : pairs)
            for (const bool setup : {false, true})
                QTest::addRow("%s, then %s at %d dpi, %s", qPrintable(first->paper),
                              qPrintable(second->paper), second->dpi,
                              setup ? "set-up" : "print dialog")
                    << first->name << second->name << setup;
    }
    void eachPrinterItsOwnPage() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, setup);
        const PpdQueue &q = ppdQueue(second);
        QWidget window;
        TestFields fields;
        const CaptionHost editor(QStringLiteral("/p/E1.km5"));
        PrintCommand command(&window, &fields, &editor);
        QStringList rangeChoices;
        for (const QString &queue : {first, second}) {
            if (setup && queue == second) {
                QString offered;
                answerSetupDialog(second, QString(), &offered);
                command.SetPrinterClick();
                QCOMPARE(offered, q.paper);
            }
            bool chosen = false;
            answerPrintDialog(
                1, &chosen, [&] { answerMessageBoxes({QMessageBox::Ok}); }, queue);
            command.PrintClick();
            QVERIFY(chosen);
            rangeChoices << m_seen.rangeChoices;
        }
        // The printer chosen in the set-up is what the print dialog offers.
        if (setup)
            QCOMPARE(m_seen.printerOffered, second);
        checkOwnPage(command.printer().settings(), q);
        QCOMPARE(rangeChoices, QStringList());
    }

    // The default printer, printed on as the dialog offers it, brings its own
    // paper and margins too: nobody chose it, so nothing else was chosen.
    void defaultPrinterItsOwnPage_data() {
        QTest::addColumn<QString>("queue");
        QTest::newRow("Letter at 300 dpi") << LetterQueue.name;
        QTest::newRow("A4 at 1200 dpi") << A4Queue.name;
        QTest::newRow("A5 at 600 dpi") << A5Queue.name;
    }
    void defaultPrinterItsOwnPage() {
        QFETCH(QString, queue);
        const PpdQueue &q = ppdQueue(queue);
        QVERIFY2(run(tool(QStringLiteral("lpadmin")),
                     {QStringLiteral("-h"), host(), QStringLiteral("-d"), q.name}),
                 qPrintable(m_lastOutput));
        const auto restore = qScopeGuard([this] {
            run(tool(QStringLiteral("lpadmin")),
                {QStringLiteral("-h"), host(), QStringLiteral("-d"), Queue});
        });
        QWidget window;
        TestFields fields;
        {
            // "Уст. принтера" offers it too, before anything was printed.
            const CaptionHost freshEditor(QStringLiteral("/p/E5.km5"));
            PrintCommand fresh(&window, &fields, &freshEditor);
            QString offered;
            answerSetupDialog(q.name, QString(), &offered);
            fresh.SetPrinterClick();
            QCOMPARE(offered, q.paper);
        }
        const CaptionHost editor(QStringLiteral("/p/E5.km5"));
        PrintCommand command(&window, &fields, &editor);
        bool chosen = false;
        answerPrintDialog(
            1, &chosen, [&] { answerMessageBoxes({QMessageBox::Ok}); }, q.name);
        command.PrintClick();
        QVERIFY(chosen);
        QCOMPARE(m_seen.printerOffered, q.name);
        checkOwnPage(command.printer().settings(), q);
    }

    // A paper chosen for a printer in "Уст. принтера" stays that printer's,
    // another printer printing in between; the set-up offers each printer its
    // own paper.
    void setupPaperKeptForItsPrinter() {
        QWidget window;
        TestFields fields;
        const CaptionHost editor(QStringLiteral("/p/E2.km5"));
        PrintCommand command(&window, &fields, &editor);
        QString offered;
        answerSetupDialog(LetterQueue.name, QString(), &offered);
        command.SetPrinterClick();
        QCOMPARE(offered, QStringLiteral("Letter"));
        answerSetupDialog(A4Queue.name, QStringLiteral("A5"), &offered);
        command.SetPrinterClick();
        QCOMPARE(offered, QStringLiteral("A4"));

        bool chosen = false;
        answerPrintDialog(
            1, &chosen, [&] { answerMessageBoxes({QMessageBox::Ok}); }, LetterQueue.name);
        command.PrintClick();
        QCOMPARE(m_seen.printerOffered, A4Queue.name);
        QCOMPARE(command.printer().settings().pageLayout().pageSize().key(),
                 QStringLiteral("Letter"));
        answerPrintDialog(
            1, &chosen, [&] { answerMessageBoxes({QMessageBox::Ok}); }, A4Queue.name);
        command.PrintClick();
        QCOMPARE(m_seen.printerOffered, LetterQueue.name);
        QCOMPARE(command.printer().settings().pageLayout().pageSize().key(), QStringLiteral("A5"));
        const QString spooled =
            m_dir.filePath(QStringLiteral("spool/d%1-001")
                               .arg(pendingJobs(A4Queue.name).last().id, 5, 10, QLatin1Char('0')));
        QVERIFY(PdfTools::run(QStringLiteral("pdfinfo"), {spooled})
                    .contains(QStringLiteral("pts (A5)")));

        // The set-up offers the paper chosen for the printer, and its own
        // for another.
        answerSetupDialog(A4Queue.name, QString(), &offered);
        command.SetPrinterClick();
        QCOMPARE(offered, QStringLiteral("A5"));
        answerSetupDialog(LetterQueue.name, QString(), &offered);
        command.SetPrinterClick();
        QCOMPARE(offered, QStringLiteral("Letter"));
    }

    // A printer picked in the print dialog and then cancelled changes
    // nothing: the next job goes where the one before went, on its paper.
    void cancelledDialogKeepsThePrinter() {
        QWidget window;
        TestFields fields;
        const CaptionHost editor(QStringLiteral("/p/E4.km5"));
        PrintCommand command(&window, &fields, &editor);
        QString offered;
        answerSetupDialog(LetterQueue.name, QString(), &offered);
        command.SetPrinterClick();
        bool picked = false;
        whenModal([&](QWidget *w) {
            auto *printers = w->findChild<QComboBox *>(QStringLiteral("printers"));
            auto *dialog = qobject_cast<QDialog *>(w);
            const int index = printers ? printers->findText(A4Queue.name) : -1;
            if (!dialog || index < 0) {
                w->close();
                return;
            }
            printers->setCurrentIndex(index);
            picked = true;
            dialog->reject();
        });
        command.PrintClick();
        QVERIFY(picked);
        const QPrinter &settings = command.printer().settings();
        QCOMPARE(settings.printerName(), LetterQueue.name);
        QCOMPARE(settings.pageLayout().pageSize().key(), QStringLiteral("Letter"));
        QCOMPARE(settings.resolution(), LetterQueue.dpi);
    }

    // The borderless paper is the printer's only when the user picks it: the
    // job asks for it and the page has no margins; it stays that printer's
    // choice, and the printer before it gets its own page back.
    void borderlessPaperOnlyWhenPicked() {
        QWidget window;
        TestFields fields;
        const CaptionHost editor(QStringLiteral("/p/F2.km5"));
        PrintCommand command(&window, &fields, &editor);
        bool chosen = false;
        answerPrintDialog(
            1, &chosen, [&] { answerMessageBoxes({QMessageBox::Ok}); }, A4Queue.name);
        command.PrintClick();
        QString offered;
        answerSetupDialog(LetterQueue.name, QStringLiteral("Letter.Fullbleed"), &offered);
        command.SetPrinterClick();
        QCOMPARE(offered, QStringLiteral("Letter"));
        answerPrintDialog(
            1, &chosen, [&] { answerMessageBoxes({QMessageBox::Ok}); }, LetterQueue.name);
        command.PrintClick();
        QVERIFY(chosen);
        checkOwnPage(command.printer().settings(), LetterQueue, true);

        answerSetupDialog(A4Queue.name, QString(), &offered);
        command.SetPrinterClick();
        QCOMPARE(offered, QStringLiteral("A4"));
        answerPrintDialog(
            1, &chosen, [&] { answerMessageBoxes({QMessageBox::Ok}); }, A4Queue.name);
        command.PrintClick();
        checkOwnPage(command.printer().settings(), A4Queue);

        answerSetupDialog(LetterQueue.name, QString(), &offered);
        command.SetPrinterClick();
        QCOMPARE(offered, QStringLiteral("Letter.Fullbleed"));
    }

    // A cancelled set-up leaves the printer, its paper and margins as they
    // were, whatever was picked in it before Cancel.
    void cancelledSetupChangesNothing() {
        QWidget window;
        TestFields fields;
        const CaptionHost editor(QStringLiteral("/p/F3.km5"));
        PrintCommand command(&window, &fields, &editor);
        bool chosen = false;
        answerPrintDialog(
            1, &chosen, [&] { answerMessageBoxes({QMessageBox::Ok}); }, A4Queue.name);
        command.PrintClick();
        QString offered;
        answerSetupDialog(LetterQueue.name, QStringLiteral("Letter.Fullbleed"), &offered, false);
        command.SetPrinterClick();
        answerPrintDialog(
            1, &chosen, [&] { answerMessageBoxes({QMessageBox::Ok}); }, A4Queue.name);
        command.PrintClick();
        QCOMPARE(m_seen.printerOffered, A4Queue.name);
        checkOwnPage(command.printer().settings(), A4Queue);

        answerSetupDialog(A5Queue.name, QString(), &offered);
        command.SetPrinterClick();
        answerSetupDialog(LetterQueue.name, QStringLiteral("Letter.Fullbleed"), &offered, false);
        command.SetPrinterClick();
        QCOMPARE(offered, QStringLiteral("Letter"));
        answerPrintDialog(
            1, &chosen, [&] { answerMessageBoxes({QMessageBox::Ok}); }, A5Queue.name);
        command.PrintClick();
        QCOMPARE(m_seen.printerOffered, A5Queue.name);
        checkOwnPage(command.printer().settings(), A5Queue);
    }

    // A queue that names no papers (the raw one) and a PDF file keep no
    // margins of the printer before them, by either road: their page has
    // the margins of a page of its own, the frames on their pixels at 600 dpi.
    void noPrintableAreaNoOldMargins_data() {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<bool>("setup");
        QTest::newRow("raw queue, print dialog") << Queue << false;
        QTest::newRow("raw queue, set-up") << Queue << true;
        QTest::newRow("PDF file, print dialog") << QString() << false;
        QTest::newRow("PDF file, set-up") << QString() << true;
    }
    void noPrintableAreaNoOldMargins() {
        QFETCH(QString, queue);
        QFETCH(bool, setup);
        QWidget window;
        TestFields fields;
        const CaptionHost editor(QStringLiteral("/p/F4.km5"));
        PrintCommand command(&window, &fields, &editor);
        bool chosen = false;
        answerPrintDialog(
            1, &chosen, [&] { answerMessageBoxes({QMessageBox::Ok}); }, A4Queue.name);
        command.PrintClick();
        if (setup) {
            QString offered;
            answerSetupDialog(queue, QString(), &offered);
            command.SetPrinterClick();
            QCOMPARE(offered, QStringLiteral("A4"));
        }
        const QString file = queue.isEmpty() ? m_dir.filePath(QStringLiteral("F4.pdf")) : QString();
        answerPrintDialog(
            1, &chosen, [&] { answerMessageBoxes({QMessageBox::Ok}); }, queue, file);
        command.PrintClick();
        QVERIFY(chosen);
        const QPrinter &settings = command.printer().settings();
        QCOMPARE(settings.pageLayout().pageSize().id(), QPageSize::A4);
        QCOMPARE(settings.pageLayout().margins(QPageLayout::Point), SystemPrinter::OwnMargins);
        QCOMPARE(settings.resolution(), 600);
        const QString page =
            file.isEmpty()
                ? m_dir.filePath(QStringLiteral("spool/d%1-001")
                                     .arg(pendingJobs().last().id, 5, 10, QLatin1Char('0')))
                : file;
        const QRect paint = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                        SystemPrinter::OwnMargins, QPageLayout::Point)
                                .paintRectPixels(600);
        const QString faults =
            framesOffTheirPixels(page, 600, paint.topLeft(), pageOf(paint.size()));
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    // "Файл PDF" chosen in "Уст. принтера" is what Print offers: the page
    // goes to the file, at 600 dpi with the frames on their pixels, and no
    // job to any queue.
    void pdfChosenInSetupIsWhatPrintOffers() {
        QWidget window;
        TestFields fields;
        const CaptionHost editor(QStringLiteral("/p/E3.km5"));
        PrintCommand command(&window, &fields, &editor);
        QString offered;
        answerSetupDialog(QString(), QStringLiteral("A4"), &offered);
        command.SetPrinterClick();
        const qsizetype before = pendingJobs().size();
        const QString file = m_dir.filePath(QStringLiteral("E3.pdf"));
        bool chosen = false;
        answerPrintDialog(
            1, &chosen, [&] { answerMessageBoxes({QMessageBox::Ok}); }, QString(), file);
        command.PrintClick();
        QVERIFY(chosen);
        QCOMPARE(m_seen.printerOffered,
                 QCoreApplication::translate("QPrintDialog", "Print to File (PDF)"));
        QCOMPARE(m_seen.fileEntry, QStringLiteral("enabled"));
        QCOMPARE(pendingJobs().size(), before);
        QVERIFY(
            PdfTools::run(QStringLiteral("pdfinfo"), {file}).contains(QStringLiteral("pts (A4)")));
        const QPrinter &settings = command.printer().settings();
        QCOMPARE(settings.resolution(), 600);
        const QRect paint = settings.pageLayout().paintRectPixels(600);
        const QString faults =
            framesOffTheirPixels(file, 600, paint.topLeft(), pageOf(paint.size()));
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    // The scheduler goes away between the dialog and the job: an error too.
    // Runs last, as nothing can print after it.
    void schedulerGoneIsAnError() {
        QWidget window;
        TestFields fields;
        const CaptionHost editor(QStringLiteral("/p/D6.km5"));
        PrintCommand command(&window, &fields, &editor);
        BoxSpy spy;
        bool chosen = false;
        answerPrintDialog(2, &chosen, [this] { stopScheduler(); });
        const QString message = errorOf([&] { command.PrintClick(); });
        QVERIFY(chosen);
        QVERIFY2(message.startsWith(
                     QStringLiteral("Диспетчер печати не принял задание D6.km5  Копия:001: ")),
                 qPrintable(message));
        QVERIFY(spy.texts.isEmpty());
        QVERIFY(!command.printer().printing());
    }

private:
    // Answers the next print dialog as a user would: picks the queue (or the
    // file entry when queue is empty, writing to file), sets the copies and
    // confirms; then() arms whatever comes after it.
    void answerPrintDialog(int copies, bool *chosen, std::function<void()> then = {},
                           const QString &queue = Queue, const QString &file = {}) {
        *chosen = false;
        km5::test::answerPrintDialog(PrintDialogAnswer{copies, queue, file,
                                                       [chosen, then] {
                                                           *chosen = true;
                                                           if (then)
                                                               then();
                                                       }},
                                     &m_seen);
    }

    // Answers the next "Уст. принтера" with this printer ("" for a PDF file)
    // and paper (its key; empty: as offered), confirming it or, when accept
    // is false, cancelling it; offered is the key of the paper it showed for
    // the printer.
    void answerSetupDialog(const QString &queue, const QString &paper, QString *offered,
                           bool accept = true) {
        whenModal([=](QWidget *w) {
            auto *printers = w->findChild<QComboBox *>(QStringLiteral("printers"));
            auto *papers = w->findChild<QComboBox *>(QStringLiteral("papers"));
            auto *dialog = qobject_cast<QDialog *>(w);
            const int index = printers ? printers->findData(queue) : -1;
            if (!dialog || !papers || index < 0) {
                w->close();
                return;
            }
            printers->setCurrentIndex(index);
            const auto paperAt = [&](int i) {
                return papers->itemData(i).value<QPageSize>().key();
            };
            *offered = paperAt(papers->currentIndex());
            for (int i = 0; i < papers->count(); ++i)
                if (paperAt(i) == paper)
                    papers->setCurrentIndex(i);
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
    }

    // The last job on the queue is on its own paper, margins and resolution
    // (or its borderless paper, with none), in the settings and as spooled,
    // and its panels' frames are where the page arithmetic puts them on the
    // printable area the PPD gives.
    void checkOwnPage(const QPrinter &settings, const PpdQueue &q, bool borderless = false) {
        QString spooled;
        const QString own = ownPageFaults(settings, q, &spooled, borderless);
        QVERIFY2(own.isEmpty(), qPrintable(own));
        const QRect paint = ppdPaintRect(q, borderless);
        const QString faults =
            framesOffTheirPixels(spooled, q.dpi, paint.topLeft(), pageOf(paint.size()));
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    // What differs from the queue's own paper, resolution and margins, in the
    // settings and in the last job spooled to it; empty when nothing does.
    QString ownPageFaults(const QPrinter &settings, const PpdQueue &q, QString *spooled,
                          bool borderless = false) {
        const QString paper = borderless ? q.paper + QStringLiteral(".Fullbleed") : q.paper;
        const QList<QueuedJob> jobs = pendingJobs(q.name);
        if (jobs.isEmpty())
            return QStringLiteral("no job on ") + q.name;
        *spooled = m_dir.filePath(
            QStringLiteral("spool/d%1-001").arg(jobs.last().id, 5, 10, QLatin1Char('0')));
        QStringList faults;
        const QString info = PdfTools::run(QStringLiteral("pdfinfo"), {*spooled});
        if (!info.contains(
                QStringLiteral("pts (%1)")
                    .arg(q.paper == QLatin1String("Letter") ? QStringLiteral("letter") : q.paper)))
            faults << QStringLiteral("spooled page: ") + info;
        if (settings.pageLayout().pageSize().key() != paper)
            faults << QStringLiteral("paper ") + settings.pageLayout().pageSize().key();
        if (jobs.last().media != paper)
            faults << QStringLiteral("media sent ") + jobs.last().media;
        if (settings.resolution() != q.dpi)
            faults << QStringLiteral("resolution %1").arg(settings.resolution());
        const QMarginsF margins = settings.pageLayout().margins(QPageLayout::Point);
        const QMarginsF own = borderless ? QMarginsF() : ppdMargins(q);
        if (qAbs(margins.left() - own.left()) >= 0.5 || qAbs(margins.top() - own.top()) >= 0.5 ||
            qAbs(margins.right() - own.right()) >= 0.5 ||
            qAbs(margins.bottom() - own.bottom()) >= 0.5)
            faults << QStringLiteral("margins %1 %2 %3 %4")
                          .arg(margins.left())
                          .arg(margins.top())
                          .arg(margins.right())
                          .arg(margins.bottom());
        return faults.join(QLatin1Char('\n'));
    }

    QList<QueuedJob> pendingJobs(const QString &queue = Queue) {
        QList<QueuedJob> jobs;
        const bool ok =
            run(tool(QStringLiteral("ipptool")),
                {QStringLiteral("-tv"), QStringLiteral("ipp://%1/printers/%2").arg(host(), queue),
                 m_dir.filePath(QStringLiteral("get-jobs.test"))});
        if (!ok) {
            return jobs;
        }
        // "        job-name (nameWithoutLanguage) = A123.km5  Копия:001", one
        // group of lines per job, the groups parted by "-- separator --".
        static const QRegularExpression attribute(
            QStringLiteral("^\\s+(job-[a-z-]+|copies|media) \\([^)]*\\) = (.*)$"));
        bool newJob = true;
        for (const QString &line : m_lastOutput.split(QLatin1Char('\n'))) {
            if (line.trimmed() == QLatin1String("-- separator --")) {
                newJob = true;
                continue;
            }
            const QRegularExpressionMatch m = attribute.match(line);
            if (!m.hasMatch())
                continue;
            if (newJob)
                jobs.append(QueuedJob{});
            newJob = false;
            const QString name = m.captured(1), value = m.captured(2);
            QueuedJob &job = jobs.last();
            if (name == QLatin1String("job-id"))
                job.id = value.toInt();
            else if (name == QLatin1String("job-name"))
                job.name = value;
            else if (name == QLatin1String("copies"))
                job.copies = value.toInt();
            else if (name == QLatin1String("job-k-octets"))
                job.kilobytes = value.toInt();
            else if (name == QLatin1String("job-state"))
                job.state = value;
            else if (name == QLatin1String("media"))
                job.media = value;
        }
        // The server lists the newest first; the test wants them as sent.
        std::sort(jobs.begin(), jobs.end(),
                  [](const QueuedJob &a, const QueuedJob &b) { return a.id < b.id; });
        return jobs;
    }

    // Runs a client tool to its end (killed after 10 s), keeps its output.
    bool run(const QString &program, const QStringList &args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        p.start(program, args);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(1000);
        }
        m_lastOutput = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QString schedulerLog() {
        QFile log(m_dir.filePath(QStringLiteral("log/error_log")));
        return QString::fromUtf8(m_cupsd.readAll()) +
               (log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString());
    }

    void stopScheduler() {
        if (m_cupsd.state() == QProcess::NotRunning)
            return;
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(3000)) {
            m_cupsd.kill();
            m_cupsd.waitForFinished(3000);
        }
    }

    QTemporaryDir m_dir;
    QProcess m_cupsd;
    QString m_lastOutput;
    PrintDialogSeen m_seen; // what the last print dialog answered offered
};

int main(int argc, char **argv) {
    // Before anything asks CUPS: the client library reads its server once.
    cupsPort = freePort();
    qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(cupsPort).toLatin1());
    QApplication app(argc, argv);
    TestCupsPrint test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_cupsprint.moc"
