// The file commands on a stand-in for the main window: plain fields and a
// host that only keeps a caption, no window at all. What the window adds
// (menus, widgets, the caption in its title bar) is tested with the window.
#include "document/PassportFields.h"
#include "document/PassportHost.h"
#include "main/FileCommands.h"
#include "platform/AppServices.h"
#include "platform/IniFile.h"
#include "platform/ShortString.h"
#include "tests/support/ModalAnswer.h"

#include <memory>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace km5;
using km5::test::answerFileDialog;
using km5::test::answerMessageBox;
using km5::test::SeenBox;

namespace {

// The host as the file commands see it: the caption names the current file.
// Loading through the host is the search window's way in; the file commands
// must read into their fields themselves.
class StandInHost : public PassportHost {
public:
    QString currentCaption() const override { return caption; }
    void setCurrentCaption(const QString &c) override { caption = c; }
    void loadPassport(const QString &) override { ++loadsThroughHost; }

    QString caption = FileCommands::noFileCaption();
    int loadsThroughHost = 0;
};

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestFileCommandsHost : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        AppServices::setExeName(m_dir->filePath(QStringLiteral("km5")));
        AppServices::setToday(QDate(2000, 5, 6));
        m_folder = m_dir->filePath(QStringLiteral("passports"));
        QVERIFY(QDir().mkpath(m_folder));
        IniFile(m_dir->filePath(QStringLiteral("km5.ini")))
            .WriteString(QStringLiteral("Setting"), QStringLiteral("FilePath"), m_folder);
        m_savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
        m_fields = std::make_unique<PlainPassport>();
        m_host = std::make_unique<StandInHost>();
        m_commands = std::make_unique<FileCommands>(*m_fields, *m_host, nullptr);
    }
    void cleanup() {
        m_commands.reset();
        qputenv("XDG_CONFIG_HOME", m_savedConfigHome);
        m_dir.reset();
    }

    // Opening reads the Windows-1251 passport into the fields and names it in
    // the caption; over a current file it asks first, and No changes nothing.
    void openReadsIntoFieldsAndCaption_data() {
        QTest::addColumn<bool>("overCurrent");
        QTest::addColumn<bool>("yes");
        QTest::newRow("no file yet, no question") << false << true;
        QTest::newRow("over a current file, Yes") << true << true;
        QTest::newRow("over a current file, No") << true << false;
    }
    void openReadsIntoFieldsAndCaption() {
        QFETCH(bool, overCurrent);
        QFETCH(bool, yes);
        const QString n = m_folder + QStringLiteral("/a.km5");
        writeBytes(n, toCp1251(QStringLiteral("[Header]\r\nOwnerFirm=НИИ\r\n")));
        const QString before =
            overCurrent ? m_folder + QStringLiteral("/old.km5") : FileCommands::noFileCaption();
        m_host->caption = before;
        const QString startText = m_fields->text("OwnerFirmEdit");
        SeenBox question;
        if (overCurrent)
            answerMessageBox(yes ? QMessageBox::Yes : QMessageBox::No, &question);
        m_commands->openChosen(n);
        QCOMPARE(question.shown, overCurrent);
        if (overCurrent)
            QVERIFY(question.text.startsWith(QStringLiteral("При загрузке нового файла")));
        QCOMPARE(m_host->caption, yes ? n : before);
        QCOMPARE(m_fields->text("OwnerFirmEdit"), yes ? QStringLiteral("НИИ") : startText);
        QCOMPARE(m_host->loadsThroughHost, 0);
    }

    // A file that is no passport text is refused with a message: the fields
    // and the caption stay as they were.
    void openRefusesWhatIsNoPassport() {
        const QString n = m_folder + QStringLiteral("/binary.km5");
        writeBytes(n, QByteArray("[Header]\r\nTown=\0\x01\x02\r\n", 20));
        SeenBox error;
        answerMessageBox(QMessageBox::Ok, &error);
        m_commands->openChosen(n);
        QVERIFY(error.shown);
        QVERIFY(error.text.contains(QStringLiteral("не является файлом паспорта")));
        QCOMPARE(m_fields->changeCount(), 0);
        QCOMPARE(m_host->caption, FileCommands::noFileCaption());
    }

    // Write makes the fields a Windows-1251 file that the caption then names;
    // a second write of the current file after another workstation saved it
    // asks first, and No keeps that workstation's file.
    void writeNamesFileAndGuardsOthersSave_data() {
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("Yes: overwritten") << true;
        QTest::newRow("No: the other's file kept") << false;
    }
    void writeNamesFileAndGuardsOthersSave() {
        QFETCH(bool, overwrite);
        const QString n = m_folder + QStringLiteral("/b.km5");
        m_fields->setText("OwnerFirmEdit", QStringLiteral("Завод"));
        km5::test::FileDialogSeen dialog;
        answerFileDialog(n, &dialog, [] { answerMessageBox(QMessageBox::Ok); });
        m_commands->doWrite();
        QCOMPARE(m_host->caption, n);
        QVERIFY(readAll(n).contains(toCp1251(QStringLiteral("OwnerFirm=Завод"))));

        const QByteArray others =
            toCp1251(QStringLiteral("[Header]\r\nOwnerFirm=Другое место\r\n"));
        writeBytes(n, others);
        QList<SeenBox> seen(2);
        answerFileDialog(n, &dialog, [&seen, overwrite] {
            km5::test::answerMessageBoxes(
                {overwrite ? QMessageBox::Yes : QMessageBox::No, QMessageBox::Ok}, &seen);
        });
        m_commands->doWrite();
        QVERIFY(seen[0].text.contains(QStringLiteral("изменён на другом рабочем месте")));
        if (overwrite)
            QVERIFY(readAll(n).contains(toCp1251(QStringLiteral("OwnerFirm=Завод"))));
        else
            QCOMPARE(readAll(n), others);
        QCOMPARE(m_host->caption, n);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    QByteArray m_savedConfigHome;
    std::unique_ptr<PlainPassport> m_fields;
    std::unique_ptr<StandInHost> m_host;
    std::unique_ptr<FileCommands> m_commands;
};

QTEST_MAIN(TestFileCommandsHost)
#include "tst_filecommandshost.moc"
