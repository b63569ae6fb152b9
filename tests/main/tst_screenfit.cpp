#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Runs the worker on a screen of that geometry and scale, the settings
// file's passports folder being the temporary folder; what it printed.
QStringList runWorker(const QTemporaryDir &dir, const QRect &screen, const QString &scale,
                      const QStringList &mode) {
    // A screen of that size, and window frames as a desktop draws them.
    writeFile(dir.filePath(QStringLiteral("screen.json")),
              QStringLiteral(R"({"windowFrameMargins": true, "screens": [
            {"name": "screen", "x": %1, "y": %2, "width": %3, "height": %4,
             "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                  .arg(screen.x())
                  .arg(screen.y())
                  .arg(screen.width())
                  .arg(screen.height())
                  .toUtf8());
    writeFile(dir.filePath(QStringLiteral("km5.ini")),
              "[Setting]\r\nFilePath=" + QDir::toNativeSeparators(dir.path()).toLocal8Bit() +
                  "\r\n");
    QProcess worker;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") +
                                                      dir.filePath(QStringLiteral("screen.json")));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    worker.setProcessEnvironment(env);
    worker.start(QStringLiteral(KM5_SCREENFIT_WORKER), QStringList{dir.path()} + mode);
    if (!worker.waitForFinished(60000) || worker.exitCode() != 0)
        return {QStringLiteral("worker failed: ") +
                QString::fromUtf8(worker.readAllStandardError())};
    return QString::fromUtf8(worker.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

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
        const QStringList seen = runWorker(dir, QRect(QPoint(0, 0), screen), scale, {});
        QCOMPARE(seen, QStringList({"MainForm inside", "SerchFileForm inside",
                                    "PasportNumberForm inside", "FilePathForm inside"}));
    }

    // The five file dialogs, the print preview, the print dialog with its
    // options shown and the search window's numbers table, each opened by its
    // command on a screen with a 40-pixel panel at its top (the screen's
    // room starts below it): frame and every control inside the room, the
    // columns after the name as wide as their texts, every command of the
    // preview's tool bar in sight rather than in its overflow.
    void dialogsInsideTheScreen_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("scale");
        const QSize screens[] = {{1024, 768}, {1280, 1024}};
        const char *scales[] = {"1", "1.5", "2"};
        for (const QSize &s : screens)
            for (const char *scale : scales)
                QTest::addRow("%dx%d at %s", s.width(), s.height(), scale)
                    << s << QString::fromLatin1(scale);
    }
    void dialogsInsideTheScreen() {
        QFETCH(QSize, screen);
        QFETCH(QString, scale);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // One file of each kind the dialogs list, of 88 bytes, and a folder.
        const QByteArray passport = "[Header]\r\nNumber=\xb9 0007\r\nOwnerFirm=\xcb\xe0\xe1"
                                    "\r\n[CommonData]\r\nName=012345678901234567890123456\r\n";
        QCOMPARE(passport.size(), 88);
        for (const char *name : {"A1.km5", "A1.pdf", "A1.csv", "folder/A2.km5"}) {
            QVERIFY(
                QDir(dir.path()).mkpath(QFileInfo(dir.filePath(QString::fromLatin1(name))).path()));
            writeFile(dir.filePath(QString::fromLatin1(name)), passport);
        }
        const QRect belowPanel(0, 40, screen.width(), screen.height() - 40);
        QStringList seen = runWorker(dir, belowPanel, scale, {QStringLiteral("dialogs")});
        // Qt's print dialog with its options shown is 526 pixels wide at the
        // least in Russian: on 1024x768 at 2 times (512 pixels) its right
        // edge stays 14 pixels beyond the screen, though it is moved in.
        const QString printOptions = seen.value(4);
        seen.removeAt(4);
        QCOMPARE(seen,
                 QStringList({"Open inside", "Write inside", "SavePdf inside", "Preview inside",
                              "SaveTable inside", "SavePdfSelected inside", "Numbers inside"}));
        QEXPECT_FAIL("1024x768 at 2", "Qt's print dialog is wider than the screen at the least",
                     Continue);
        QCOMPARE(printOptions, QStringLiteral("PrintOptions inside"));
    }
};

QTEST_MAIN(TestScreenFit)
#include "tst_screenfit.moc"
