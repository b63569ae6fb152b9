#include "document/FieldCatalogue.h"
#include "main/CommandLine.h"
#include "main/Startup.h"
#include "platform/AppServices.h"
#include "platform/ShortString.h"
#include "tests/support/FileBytes.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalAnswer.h"

#include <memory>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace km5;
using km5::test::answerMessageBox;
using km5::test::ModalWatch;
using km5::test::SeenBox;

namespace {

// A check that fails here returns from this helper alone: the test is marked as failed, but its
// caller goes on with the next line.
void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

struct Run {
    // Stays -1 when the program timed out or crashed. The tests expect 0 or 2, so neither case can
    // pass for a normal end.
    int exitCode = -1;
    QString out;
    QString err;
};

// The real program, as a user starts it from a terminal without a display.
Run runProgram(const QStringList &arguments, const QString &binary = QStringLiteral(KM5_BINARY),
               const QString &configHome = {}) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!configHome.isEmpty())
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    // QT_QPA_PLATFORM goes with the display variables: a value such as offscreen, inherited from
    // the test's own environment, would let a GUI start without a display and hide that the
    // program needed one.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    // The output is decoded as UTF-8 below, so the program must run in a UTF-8 locale for its
    // Russian text to compare equal.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    process.start(binary, arguments);
    Run run;
    // After 30 seconds the process is killed and waited for, so that no running process is left
    // when QProcess is destroyed. The caller then gets the defaults: -1 and two empty texts.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // exitCode() means nothing after a crash, so a crash is reported as -1 as well.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(prepareCoreApplication(*qApp, m_translator)); }
    void init() { m_dir = std::make_unique<km5::test::MainWindowFixture>(); }
    void cleanup() { m_dir.reset(); }

    void parsing_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("request");
        QTest::addColumn<QString>("file"); // relative to the current folder
        // The enum values travel as int, which spares the enum a metatype declaration for the data
        // column.
        const int run = int(CommandLine::Request::Run), help = int(CommandLine::Request::Help),
                  version = int(CommandLine::Request::Version),
                  error = int(CommandLine::Request::Error);
        QTest::newRow("nothing") << QStringList() << run << "";
        QTest::newRow("a file") << QStringList{"A123.km5"} << run << "A123.km5";
        QTest::newRow("a full path")
            << QStringList{"/data/p/A123.KM5"} << run << "/data/p/A123.KM5";
        // After -- nothing counts as an option, so a file name may begin with a dash.
        QTest::newRow("a name like an option") << QStringList{"--", "-1.km5"} << run << "-1.km5";
        // fusion is the value of -style. Counted as a file instead, it would make a.km5 the second
        // one, and that is an error, as the row "two files" shows.
        QTest::newRow("Qt's own options")
            << QStringList{"-style", "fusion", "-reverse", "a.km5"} << run << "a.km5";
        QTest::newRow("--help") << QStringList{"--help"} << help << "";
        // Help wins over a file given beside it: file() stays empty although a.km5 was named.
        QTest::newRow("-h") << QStringList{"-h", "a.km5"} << help << "";
        QTest::newRow("--version") << QStringList{"--version"} << version << "";
        QTest::newRow("-v") << QStringList{"-v"} << version << "";
        QTest::newRow("unknown option") << QStringList{"--print", "a.km5"} << error << "";
        QTest::newRow("unknown short option") << QStringList{"-x"} << error << "";
        QTest::newRow("two files") << QStringList{"a.km5", "b.km5"} << error << "";
    }
    void parsing() {
        QFETCH(QStringList, arguments);
        QFETCH(int, request);
        QFETCH(QString, file);
        // The first entry is the program's own name, as in argv, and is not an argument.
        const CommandLine line(QStringList{QStringLiteral("km5")} + arguments);
        QCOMPARE(int(line.request()), request);
        // The empty case is kept apart because absoluteFilePath() of an empty name would give the
        // current folder, not an empty text.
        QCOMPARE(line.file(), file.isEmpty() ? QString() : QDir::current().absoluteFilePath(file));
        // The error text is filled for the Error request and empty for the other three.
        QCOMPARE(line.errorText().isEmpty(), request != int(CommandLine::Request::Error));
    }

    // The file of the command line opens as with Open on its first use: no
    // question; the errors are Open's, and the window keeps its start texts.
    void fileOpensAtStart_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // "" for no box
        QTest::newRow("passport") << "passport"
                                  << "";
        QTest::newRow("missing file") << "missing"
                                      << " не существует.";
        QTest::newRow("not a passport") << "binary"
                                        << " не читается или не является файлом паспорта.";
        QTest::newRow("a folder") << "folder"
                                  << " не существует.";
    }
    void fileOpensAtStart() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString path = m_dir->filePath(QStringLiteral("A123.km5"));
        if (kind == QLatin1String("passport"))
            writeBytes(path, toCp1251(QStringLiteral("[Header]\r\nOwnerFirm=Лаборатория\r\n")));
        else if (kind == QLatin1String("binary"))
            writeBytes(path, QByteArray("\x7f"
                                        "ELF\0\0\x01\xff[Header]\0",
                                        17));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));

        Km_5 program;
        TMainForm &main = program.mainForm();
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        SeenBox seen;
        ModalWatch watch = answerMessageBox(QMessageBox::Ok, &seen);
        program.openAtStart(path);
        watch.disarm(); // a box the opening queued has been seen

        auto *owner = main.findChild<QLineEdit *>(QStringLiteral("OwnerFirmEdit"));
        QVERIFY(owner);
        if (message.isEmpty()) {
            QVERIFY(!seen.shown);
            QCOMPARE(main.windowTitle(), path);
            QCOMPARE(owner->text(), QStringLiteral("Лаборатория"));
        } else {
            QVERIFY(seen.shown);
            QCOMPARE(seen.text, QStringLiteral("Файл ") + path + message);
            QCOMPARE(seen.icon, QMessageBox::Critical);
            QCOMPARE(main.windowTitle(), TMainForm::initialCaption());
            QCOMPARE(owner->text(), element("OwnerFirmEdit").textAtStart());
        }
    }

    // A file named in Windows-1251 bytes (km5 $'\xcf\xe0\xf1\xef.km5') opens:
    // its path is shown decoded and leads back to its bytes.
    void windows1251NameOpensAtStart_data() {
        QTest::addColumn<QByteArray>("argument"); // "<dir>" stands for the folder
        QTest::addColumn<bool>("fromFolder");     // run in the file's folder
        QTest::newRow("full path") << QByteArray("<dir>/\xCF\xE0\xF1\xEF.km5") << false;
        QTest::newRow("name alone") << QByteArray("\xCF\xE0\xF1\xEF.km5") << true;
        QTest::newRow("with . and ..") << QByteArray("./sub/..//\xCF\xE0\xF1\xEF.km5") << true;
    }
    void windows1251NameOpensAtStart() {
        QFETCH(QByteArray, argument);
        QFETCH(bool, fromFolder);
        const QByteArray folder = QFile::encodeName(m_dir->path());
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
        const QByteArray raw = folder + "/\xCF\xE0\xF1\xEF.km5";
        QVERIFY(km5::test::writeNativeBytes(
            raw, toCp1251(QStringLiteral("[Header]\r\nOwnerFirm=Лаборатория\r\n"))));
        argument.replace("<dir>", folder);
        const QString before = QDir::currentPath();
        if (fromFolder)
            QVERIFY(QDir::setCurrent(m_dir->path()));
        QByteArray program = "km5";
        char *argv[] = {program.data(), argument.data()};
        const CommandLine line(CommandLine::argumentsOf(2, argv));
        QDir::setCurrent(before);
        QCOMPARE(int(line.request()), int(CommandLine::Request::Run));
        const QString path = m_dir->path() + QStringLiteral("/Пасп.km5");
        QCOMPARE(line.file(), path);

        Km_5 km5;
        TMainForm &main = km5.mainForm();
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        SeenBox seen;
        ModalWatch watch = answerMessageBox(QMessageBox::Ok, &seen);
        km5.openAtStart(line.file());
        watch.disarm();
        QVERIFY2(!seen.shown, qPrintable(seen.text));
        QCOMPARE(main.windowTitle(), path);
        QCOMPARE(main.findChild<QLineEdit *>(QStringLiteral("OwnerFirmEdit"))->text(),
                 QStringLiteral("Лаборатория"));
    }

    // Help and the version are Russian, printed on the terminal, and need no
    // display; the help says where the settings are.
    void helpAndVersion() {
        const Run help = runProgram({QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        QVERIFY2(help.out.contains(QStringLiteral("Использование: ")), qPrintable(help.out));
        QVERIFY(help.out.contains(QStringLiteral("-h, --help")));
        QVERIFY(help.out.contains(QStringLiteral("Показать эту справку.")));
        QVERIFY(help.out.contains(QStringLiteral("Показать версию программы.")));
        QVERIFY(help.out.contains(QStringLiteral("Файл паспорта (*.km5)")));
        // Expects the binary's folder to be writable or to hold a km5.ini. Otherwise the help
        // names the user's own file, as helpNamesTheFileUsed() checks.
        const QString beside =
            QFileInfo(QStringLiteral(KM5_BINARY)).absolutePath() + QStringLiteral("/km5.ini");
        QVERIFY2(help.out.contains(QStringLiteral("Файл настроек: ") + beside + u'\n'),
                 qPrintable(help.out));
        QVERIFY(help.out.contains(QStringLiteral("Windows-1251")));
        // The code a wrong command line ends with, as wrongCommandLine sees it.
        QVERIFY(help.out.contains(QStringLiteral("\n  2  неверная командная строка\n")));
        QVERIFY(!help.out.contains(QStringLiteral("platform"))); // Qt's options stay unlisted
        QVERIFY(help.err.isEmpty());

        const Run version = runProgram({QStringLiteral("--version")});
        QCOMPARE(version.exitCode, 0);
        // The whole output is compared, so one extra line would fail. KM5_VERSION must be a string
        // literal, as it is joined to its neighbours.
        QCOMPARE(version.out, QStringLiteral("km5 " KM5_VERSION "\n"));
    }

    // A copy of the program in a folder it may not write: --help names the
    // km5.ini beside it (a link to a shared file) where there is one, the
    // user's own file otherwise.
    void helpNamesTheFileUsed_data() {
        QTest::addColumn<bool>("linkBeside");
        QTest::newRow("link beside the program") << true;
        QTest::newRow("nothing beside the program") << false;
    }
    void helpNamesTheFileUsed() {
        QFETCH(bool, linkBeside);
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("opt"));
        QVERIFY(QDir().mkdir(program));
        QVERIFY(QFile::copy(QStringLiteral(KM5_BINARY), program + QStringLiteral("/km5")));
        // shared.ini is never created, so the link points to nothing. The help is still expected
        // to name the link itself, not its target.
        if (linkBeside)
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("shared.ini")),
                                program + QStringLiteral("/km5.ini")));
        // Without write permission no km5.ini can be created beside the program; the execute
        // permission stays because the program has to be started from inside this folder.
        QVERIFY(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const QString config = dir.filePath(QStringLiteral("config"));
        const Run help =
            runProgram({QStringLiteral("--help")}, program + QStringLiteral("/km5"), config);
        // Given back before the checks: a failed check returns at once, and QTemporaryDir could
        // not empty a folder it may not write.
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        QCOMPARE(help.exitCode, 0);
        const QString used = linkBeside ? program + QStringLiteral("/km5.ini")
                                        : config + QStringLiteral("/km5/km5.ini");
        QVERIFY2(help.out.contains(QStringLiteral("Файл настроек: ") + used + u'\n'),
                 qPrintable(help.out));
    }

    void wrongCommandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "Неизвестный параметр «bogus»";
        QTest::newRow("two files") << QStringList{"a.km5", "b.km5"} << "Лишний аргумент «b.km5»";
    }
    void wrongCommandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        const Run run = runProgram(arguments);
        QCOMPARE(run.exitCode, 2);
        // Errors go to the error stream alone, so that output sent to a file or pipe stays empty.
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.startsWith(QStringLiteral("km5: ")), qPrintable(run.err));
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
        QVERIFY(run.err.contains(QStringLiteral("km5 --help")));
    }

    // Started with no display, or with one that is not there, the program
    // says so in Russian and ends with the code the help lists for it,
    // instead of Qt's English message and an abort.
    void startWithoutADisplay_data() {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("says");
        QTest::newRow("none") << QString() << QStringLiteral("km5: дисплей не найден");
        QTest::newRow("not there")
            << QStringLiteral(":97") << QStringLiteral("km5: не удалось открыть дисплей «:97»");
    }
    void startWithoutADisplay() {
        QFETCH(QString, display);
        QFETCH(QString, says);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(KM5_BINARY), {m_dir->filePath(QStringLiteral("A1.km5"))});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), CommandLine::NoDisplayExit);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.startsWith(says), qPrintable(err));
        QVERIFY2(err.endsWith(QStringLiteral("окна программы показать негде. Запустите программу "
                                             "в графическом сеансе; справка (km5 --help) "
                                             "дисплея не требует.\n")),
                 qPrintable(err));
        QCOMPARE(err.count(u'\n'), 1); // nothing of Qt's own
        QVERIFY(process.readAllStandardOutput().isEmpty());
        const Run help = runProgram({QStringLiteral("--help")});
        QVERIFY2(help.out.contains(QStringLiteral("\n  %1  нет дисплея: окна программы показать "
                                                  "негде\n")
                                       .arg(CommandLine::NoDisplayExit)),
                 qPrintable(help.out));
    }

    // The manual page says what the help says, rendered as man shows it, and
    // man finds nothing wrong with it. It names no settings path: it is made
    // once for every installation.
    void manualPageSaysWhatHelpSays() {
        const QString page = CommandLine::manualPage();
        QVERIFY(!page.contains(m_dir->path()));
        const QString file = m_dir->filePath(QStringLiteral("km5.1"));
        writeBytes(file, page.toUtf8());

        const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
        QVERIFY2(!man.isEmpty(), "man (man-db) is not installed");
        QProcess process;
        // Starts empty instead of from the system's environment, so that the user's own settings
        // for man and the pager cannot change the output.
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        process.setProcessEnvironment(env);
        // -l formats the given file instead of searching the installed pages. --warnings sends the
        // formatter's complaints to the error stream, which must stay empty below.
        process.start(man, {QStringLiteral("--warnings"), QStringLiteral("-E"),
                            QStringLiteral("UTF-8"), QStringLiteral("-l"), file});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        const QString warnings = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings));
        // simplified() turns each run of spaces and line breaks into one space, so a help line
        // that man wraps at 80 columns is still found as one piece.
        const QString shown = QString::fromUtf8(process.readAllStandardOutput()).simplified();
        QVERIFY(shown.contains(QStringLiteral("НАЗВАНИЕ ") + QCoreApplication::applicationName() +
                               QStringLiteral(" - ПАСПОРТ ВТК")));

        const QString help = CommandLine(QStringList{QStringLiteral("km5")}).helpText();
        int compared = 0;
        // Each help line gets the same treatment before the search: "  2  неверная командная
        // строка" is looked for as "2 неверная командная строка".
        for (const QString &raw : help.split(u'\n')) {
            const QString line = raw.simplified();
            // The usage line and the file in use are this run's; headings end
            // with a colon.
            if (line.isEmpty() || line.endsWith(u':') ||
                line.startsWith(QStringLiteral("Использование:")) ||
                line.startsWith(QStringLiteral("Файл настроек:")))
                continue;
            QVERIFY2(shown.contains(line), qPrintable(line + QStringLiteral("\n\n") + shown));
            ++compared;
        }
        // Guards the loop itself: if the filter skipped nearly all the lines, the test would
        // otherwise pass without having compared anything.
        QVERIFY(compared >= 10);
    }

private:
    QTranslator m_translator;
    std::unique_ptr<km5::test::MainWindowFixture> m_dir;
};

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
