// Prints through a CUPS server of the test's own: a scheduler on a free
// 127.0.0.1 port with its configuration, spool, logs and cache in a temporary
// folder, and a stopped queue on a file: device, so the jobs stay pending with
// their attributes and can be read back over IPP.

#include "platform/AppServices.h"
#include "platform/PlatformError.h"
#include "printing/ArchivalPdf.h"
#include "printing/PrintCommand.h"
#include "printing/Printer.h"
#include "tests/printing/ArchivalChecks.h"
#include "tests/printing/TestFields.h"
#include "tests/support/BoxSpy.h"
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
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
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

// A port nobody listens on now. The scheduler binds it a moment later.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

bool listening(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

QString host() {
    return QStringLiteral("127.0.0.1:%1").arg(cupsPort);
}

QString tool(const QString &name) {
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(
            name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    return path;
}

bool writeFile(const QString &path, const QString &text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

// The pending jobs of the queue, read over IPP: one entry per job, in job order.
struct QueuedJob {
    int id = 0;
    QString name;
    int copies = 1;
    int kilobytes = 0;
    QString state;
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
                                         "job-id,job-name,job-state,copies,job-k-octets\n"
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
        PrintCommand command(&window, &fields,
                             [] { return QStringLiteral("/home/lab/PASP/A123.km5"); });

        bool chosen = false;
        QList<SeenBox> boxes(1);
        answerPrintDialog(2, &chosen, [&] { answerMessageBoxes({QMessageBox::Ok}, &boxes); });
        command.PrintClick();
        QVERIFY(chosen);
        QCOMPARE(m_fileEntry, QStringLiteral("disabled"));
        QVERIFY(!command.printer().printing());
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
        PrintCommand command(&window, &fields, [] { return QStringLiteral("/p/C42.km5"); });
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
        PrintCommand command(&window, &fields, [] { return QStringLiteral("/p/B7.km5"); });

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
        PrintCommand command(&window, &fields, [] { return QStringLiteral("/p/C5.km5"); });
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

    // The scheduler goes away between the dialog and the job: an error too.
    // Runs last, as nothing can print after it.
    void schedulerGoneIsAnError() {
        QWidget window;
        TestFields fields;
        PrintCommand command(&window, &fields, [] { return QStringLiteral("/p/D6.km5"); });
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
    // Answers the next print dialog as a user would: picks the test's queue,
    // sets the copies and confirms; then() arms whatever comes after it.
    void answerPrintDialog(int copies, bool *chosen, std::function<void()> then = {}) {
        *chosen = false;
        whenModal([=, this](QWidget *w) {
            auto *dialog = qobject_cast<QPrintDialog *>(w);
            auto *printers = w->findChild<QComboBox *>(QStringLiteral("printers"));
            auto *spin = w->findChild<QSpinBox *>(QStringLiteral("copies"));
            const int index = printers ? printers->findText(Queue) : -1;
            if (!dialog || !spin || index < 0) {
                w->close();
                return;
            }
            // The print-to-file entry: shown disabled beside an installed printer.
            const QString file = QCoreApplication::translate("QPrintDialog", "Print to File (PDF)");
            const int fileIndex = printers->findText(file);
            auto *model = qobject_cast<QStandardItemModel *>(printers->model());
            m_fileEntry = fileIndex < 0 || !model               ? QStringLiteral("absent")
                          : model->item(fileIndex)->isEnabled() ? QStringLiteral("enabled")
                                                                : QStringLiteral("disabled");
            printers->setCurrentIndex(index);
            spin->setValue(copies);
            *chosen = true;
            if (then)
                then();
            dialog->accept();
        });
    }

    QList<QueuedJob> pendingJobs() {
        QList<QueuedJob> jobs;
        const bool ok =
            run(tool(QStringLiteral("ipptool")),
                {QStringLiteral("-tv"), QStringLiteral("ipp://%1/printers/%2").arg(host(), Queue),
                 m_dir.filePath(QStringLiteral("get-jobs.test"))});
        if (!ok) {
            return jobs;
        }
        // "        job-name (nameWithoutLanguage) = A123.km5  Копия:001", one
        // group of lines per job, the groups parted by "-- separator --".
        static const QRegularExpression attribute(
            QStringLiteral("^\\s+(job-[a-z-]+|copies) \\([^)]*\\) = (.*)$"));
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
    QString m_fileEntry;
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
