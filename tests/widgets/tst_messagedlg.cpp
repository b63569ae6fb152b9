#include "platform/AppServices.h"
#include "platform/CommandGuard.h"
#include "platform/MessageDlg.h"
#include "platform/PlatformError.h"
#include "tests/support/ModalAnswer.h"

#include <QAbstractButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

using namespace km5;
using km5::test::answerMessageBox;
using km5::test::SeenBox;

// Lets the test table carry a MessageKind in a column and QFETCH read it back. The macro
// specializes a Qt template, so it has to stand outside any namespace and name the type in full.
Q_DECLARE_METATYPE(km5::MessageKind)

class TestMessageDlg : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this once before the other slots. The last part of the path, km5, is also the
    // title that the Custom rows expect.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        AppServices::setExeName(m_dir.filePath(QStringLiteral("km5")));
    }

    void kinds_data() {
        QTest::addColumn<MessageKind>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QList<QMessageBox::StandardButton>>("buttons");
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("goesOn");
        using B = QMessageBox::StandardButton;
        const QList<B> ok{QMessageBox::Ok}, okCancel{QMessageBox::Ok, QMessageBox::Cancel},
            yesNo{QMessageBox::Yes, QMessageBox::No};
        QTest::newRow("information OK")
            << MessageKind::Information << "Информация" << int(QMessageBox::Information) << ok
            << int(QMessageBox::Ok) << int(QMessageBox::Ok) << true;
        QTest::newRow("error OK") << MessageKind::Error << "Ошибка" << int(QMessageBox::Critical)
                                  << ok << int(QMessageBox::Ok) << int(QMessageBox::Ok) << true;
        // With OK as the sole button the result can still be false: Escape ends the box without
        // consent, so true means that the button was pressed, not merely that the box is gone.
        QTest::newRow("error closed")
            << MessageKind::Error << "Ошибка" << int(QMessageBox::Critical) << ok
            << int(QMessageBox::Ok) << int(QMessageBox::Escape) << false;
        QTest::newRow("confirmation OK")
            << MessageKind::Confirmation << "Подтверждение" << int(QMessageBox::Question)
            << okCancel << int(QMessageBox::Ok) << int(QMessageBox::Ok) << true;
        QTest::newRow("confirmation Cancel")
            << MessageKind::Confirmation << "Подтверждение" << int(QMessageBox::Question)
            << okCancel << int(QMessageBox::Ok) << int(QMessageBox::Cancel) << false;
        QTest::newRow("confirmation Esc")
            << MessageKind::Confirmation << "Подтверждение" << int(QMessageBox::Question)
            << okCancel << int(QMessageBox::Ok) << int(QMessageBox::Escape) << false;
        QTest::newRow("question Yes")
            << MessageKind::Custom << "km5" << int(QMessageBox::NoIcon) << yesNo
            << int(QMessageBox::Yes) << int(QMessageBox::Yes) << true;
        QTest::newRow("question No")
            << MessageKind::Custom << "km5" << int(QMessageBox::NoIcon) << yesNo
            << int(QMessageBox::Yes) << int(QMessageBox::No) << false;
        QTest::newRow("question Esc")
            << MessageKind::Custom << "km5" << int(QMessageBox::NoIcon) << yesNo
            << int(QMessageBox::Yes) << int(QMessageBox::Escape) << false;
    }

    void kinds() {
        QFETCH(MessageKind, kind);
        QFETCH(QString, title);
        QFETCH(int, icon);
        QFETCH(QList<QMessageBox::StandardButton>, buttons);
        QFETCH(int, defaultButton);
        QFETCH(int, answer);
        QFETCH(bool, goesOn);
        SeenBox seen;
        // Must come before MessageDlg, which returns only after the box has been answered.
        answerMessageBox(QMessageBox::StandardButton(answer), &seen);
        // Markup in a path must come out as typed.
        const QString text = QStringLiteral("Файл /tmp/<b>a</b>.km5\nвторая строка");
        QCOMPARE(MessageDlg(text, kind), goesOn);
        // Stops the run here if no box came up, so the comparisons below never judge an unfilled
        // record.
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, text);
        QCOMPARE(seen.title, title);
        QCOMPARE(int(seen.icon), icon);
        // Sorting both lists makes the check one of which buttons are there, not of their order.
        std::sort(seen.buttons.begin(), seen.buttons.end());
        std::sort(buttons.begin(), buttons.end());
        QCOMPARE(seen.buttons, buttons);
        // The rows with a lone OK button skip this check, so their defaultButton value has no
        // effect.
        if (buttons.size() > 1)
            QCOMPARE(int(seen.defaultButton), defaultButton);
    }

    // A summary naming a thousand files (a batch the print server refused
    // half of) still fits the screen with its OK button in reach, and every
    // name stays readable in the box.
    void longListFitsTheScreen() {
        QStringList lines{QStringLiteral("Задания на печать отправлены. Паспортов: 407."),
                          QStringLiteral("Не напечатаны:")};
        for (int i = 0; i < 1000; ++i)
            lines << QStringLiteral("q%1.km5: Диспетчер печати не принял задание q%1.km5 "
                                    "Копия:001: Too many active jobs.")
                         .arg(i);
        const QString text = lines.join(QLatin1Char('\n'));
        QRect frame, room;
        QString shown, details;
        km5::test::whenModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            frame = box->frameGeometry();
            room = box->screen()->availableGeometry();
            shown = box->text();
            details = box->detailedText();
            box->button(QMessageBox::Ok)->click();
        });
        QVERIFY(MessageDlg(text, MessageKind::Error));
        QVERIFY2(room.contains(frame), qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                                      .arg(frame.width())
                                                      .arg(frame.height())
                                                      .arg(room.width())
                                                      .arg(room.height())));
        QVERIFY(shown.startsWith(lines[0] + QLatin1Char('\n') + lines[1] + QLatin1Char('\n')));
        QVERIFY2(shown.contains(QStringLiteral("ещё строк: ")), qPrintable(shown));
        QCOMPARE(details, text);
    }

    // The general handler: the error ends the command, what it did before
    // stays done, the message is shown in the error box, and nothing escapes.
    void runCommandShowsErrors_data() {
        // Picks the throw in the command: 0 and 1 throw exceptions that carry the expected text,
        // while 2 throws a bare int, which has none, so a fixed message is expected.
        QTest::addColumn<int>("what");
        QTest::addColumn<QString>("message");
        QTest::newRow("platform error") << 0 << "Unable to write to /x/km5.ini";
        QTest::newRow("standard exception") << 1 << "сломалось";
        QTest::newRow("anything else") << 2 << "Неизвестная ошибка";
    }

    void runCommandShowsErrors() {
        QFETCH(int, what);
        QFETCH(QString, message);
        int steps = 0;
        SeenBox seen;
        answerMessageBox(QMessageBox::Ok, &seen);
        runCommand(nullptr, [&] {
            // Counted before the throw, so a final value of 1 shows that the command ran once and
            // was not repeated after the error.
            ++steps;
            if (what == 0)
                throw PlatformError::unableToWrite(QStringLiteral("/x/km5.ini"));
            if (what == 1)
                throw std::runtime_error("сломалось");
            // An int does not derive from std::exception, so only a catch-all handler can stop it.
            throw 42;
        });
        QCOMPARE(steps, 1);
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, message);
        QCOMPARE(seen.title, QStringLiteral("Ошибка"));
        QCOMPARE(int(seen.icon), int(QMessageBox::Critical));
    }

private:
    // Lives as long as the test object, and its destructor removes the directory.
    QTemporaryDir m_dir;
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestMessageDlg)
#include "tst_messagedlg.moc"
