/*
 * Checks that the program's windows fit the screen by running a separate worker program on a
 * simulated one. Each row writes a screen description and a settings file to a temporary folder,
 * starts the worker with them and compares the lines it prints. A new process is needed per row,
 * because Qt reads the platform and scale factor when the application starts.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Every window opens inside the screen, whatever its size and scale: each
// row starts the program's windows in a process of their own on a screen of
// that size, at that scale factor.
class TestScreenFit : public QObject {
    Q_OBJECT
private slots:
    void windowsInsideTheScreen_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("scale");
        const QSize screens[] = {{1024, 768}, {1366, 768}, {1280, 1024}, {1920, 1080}};
        const char *scales[] = {"1", "1.25", "1.5", "2"};
        // Four sizes by four scales make 16 rows. The tightest is 1024x768 at 2, which leaves
        // 512x384 logical pixels.
        for (const QSize &s : screens)
            for (const char *scale : scales)
                QTest::addRow("%dx%d at %s", s.width(), s.height(), scale)
                    << s << QString::fromLatin1(scale);
    }
    void windowsInsideTheScreen() {
        QFETCH(QSize, screen);
        QFETCH(QString, scale);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A screen of that size, and window frames as a desktop draws them.
        QFile config(dir.filePath(QStringLiteral("screen.json")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // The device pixel ratio stays at 1, so the scaling comes from QT_SCALE_FACTOR alone.
        config.write(QStringLiteral(R"({"windowFrameMargins": true, "screens": [
            {"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,
             "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                         .arg(screen.width())
                         .arg(screen.height())
                         .toUtf8());
        // Closing writes the buffered text out before the worker reads it.
        config.close();
        QFile settings(dir.filePath(QStringLiteral("km5.ini")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(
            "[Setting]\r\nFilePath=" + QDir::toNativeSeparators(dir.path()).toLocal8Bit() + "\r\n");
        settings.close();

        QProcess worker;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"),
                   QStringLiteral("offscreen:configfile=") + config.fileName());
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        // The environment must be set before start, as later changes do not reach a running
        // process.
        worker.setProcessEnvironment(env);
        worker.start(QStringLiteral(KM5_SCREENFIT_WORKER), {dir.path()});
        // The limit is 60 seconds, so a worker that hangs fails the row instead of blocking the
        // run.
        QVERIFY(worker.waitForFinished(60000));
        QCOMPARE(worker.exitCode(), 0);
        const QStringList seen = QString::fromUtf8(worker.readAllStandardOutput())
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The order of the lines counts too, and a window that is missing or reported otherwise
        // fails the comparison.
        QCOMPARE(seen, QStringList({"MainForm inside", "SerchFileForm inside",
                                    "PasportNumberForm inside", "FilePathForm inside"}));
    }
};

QTEST_MAIN(TestScreenFit)
#include "tst_screenfit.moc"
