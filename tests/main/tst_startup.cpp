#include "document/PassportFields.h"
#include "document/PassportFile.h"
#include "main/Startup.h"
#include "platform/AppServices.h"
#include "platform/PlatformError.h"
#include "tests/support/MainWindowFixture.h"

#include <memory>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace km5;

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(prepareApplication(*qApp, m_translator),
                 "qtbase_ru.qm not found (package qt6-translations-l10n)");
    }

    // Past a file-size limit a save fails with its error instead of ending
    // the program: the file written in place (a read-only folder) or
    // replaced keeps its old bytes.
    void fileSizeLimitFailsTheWrite_data() {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("replaced") << false;
        QTest::newRow("written in place") << true;
    }
    void fileSizeLimitFailsTheWrite() {
        QFETCH(bool, inPlace);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("passports"));
        QVERIFY(QDir().mkdir(folder));
        const QString n = folder + QStringLiteral("/A1.km5");
        const QByteArray old = "[Header]\r\nTown=Tver\r\n";
        {
            QFile f(n);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        if (inPlace)
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const rlimit limit{200, 200};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            PlainPassport passport;
            passport.setText("TownEdit", QString(300, u'ж'));
            try {
                SaveToFile(passport, n);
            } catch (const PlatformError &e) {
                ::_exit(e.message() == QStringLiteral("Unable to write to ") + n ? 0 : 1);
            }
            ::_exit(1);
        }
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        QVERIFY2(WIFEXITED(status), "ended by a signal");
        QCOMPARE(WEXITSTATUS(status), 0);
        QFile f(n);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), old);
    }

    // The title belongs to the application object, but not as its display
    // name, which Qt would append to every window title.
    void programTitle() {
        QCOMPARE(qApp->property("Title").toString(), QStringLiteral("ПАСПОРТ ВТК"));
        QCOMPARE(QApplication::applicationDisplayName(), QApplication::applicationName());
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("km5"));
    }

    // The buttons of every message box are Qt's own and must read Russian.
    void standardButtonsAreRussian_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("Yes") << int(QMessageBox::Yes) << "Да";
        QTest::newRow("No") << int(QMessageBox::No) << "Нет";
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << "Отмена";
    }
    void standardButtonsAreRussian() {
        QFETCH(int, button);
        QFETCH(QString, text);
        QMessageBox box;
        box.setStandardButtons(QMessageBox::StandardButton(button));
        QCOMPARE(box.button(QMessageBox::StandardButton(button))->text().remove(QLatin1Char('&')),
                 text);
    }

    void layoutFaceIsAnArialWithCyrillic() {
        if (!QFontDatabase::families().contains(QStringLiteral("Liberation Sans")))
            QSKIP("Liberation Sans is not installed (package fonts-liberation2)");
        const QFont font(QStringLiteral("Arial Cyr"));
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
        QVERIFY(QFontMetrics(font).inFont(QChar(0x0416))); // Ж
    }

    // The main window comes first and owns the other three, which follow in
    // their order and stay hidden; closing it ends the program.
    void fourWindowsInOrder() {
        auto program = std::make_unique<Km_5>();
        TMainForm &main = program->mainForm();
        QStringList order;
        for (QObject *child : main.children())
            if (auto *w = qobject_cast<QWidget *>(child);
                w && w->isWindow() && !w->objectName().endsWith(u"Dialog"))
                order << w->objectName();
        QCOMPARE(order,
                 QStringList({QStringLiteral("SerchFileForm"), QStringLiteral("PasportNumberForm"),
                              QStringLiteral("FilePathForm")}));
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(!program->serchFileForm().isVisible());
        QVERIFY(!program->pasportNumberForm().isVisible());
        QVERIFY(!program->filePathForm().isVisible());

        // The event loop ends on its own once the main window is closed; a
        // window that kept it alive would reach the guard's exit code instead.
        QTimer::singleShot(0, &main, [&main] { main.close(); });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        guard.start(10000);
        QCOMPARE(QApplication::exec(), 0);
        program.reset(); // the windows are torn down without a fault
    }

private:
    QTranslator m_translator;
    km5::test::MainWindowFixture m_dir;
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
