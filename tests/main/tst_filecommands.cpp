#include "document/FieldCatalogue.h"
#include "main/MainForm.h"
#include "platform/AppServices.h"
#include "platform/FileNames.h"
#include "platform/FileReplacement.h"
#include "platform/IniFile.h"
#include "platform/PlainEdit.h"
#include "platform/ShortString.h"
#include "search/PassportFolder.h"
#include "tests/support/FileBytes.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalAnswer.h"

#include <memory>
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

using namespace km5;
using km5::test::answerMessageBox;
using km5::test::answerMessageBoxes;
using km5::test::FileDialogSeen;
using km5::test::SeenBox;
using km5::test::whenModal;

namespace {

using DialogSeen = FileDialogSeen;

// Answers the next file dialog as answerFileDialog() does; `boxes` answers
// the message boxes that follow, in order.
void answerFileDialog(const QString &typed, DialogSeen *seen,
                      const QList<QMessageBox::StandardButton> &boxes,
                      QList<SeenBox> *seenBoxes = nullptr) {
    // The lambda copies `boxes`, as it runs after this function has returned. `seen` and
    // `seenBoxes` are copied as bare pointers, so the caller's objects must live until the
    // triggered command is done.
    km5::test::answerFileDialog(typed, seen, [=] { answerMessageBoxes(boxes, seenBoxes); });
}

// A file that is missing or cannot be read gives empty bytes, the same as an empty file. Where the
// difference matters, the tests check for existence as well.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Passport files are Windows-1251: the fixture's text is stored as such bytes.
void writeFile(const QString &path, const char *utf8Text) {
    // The text ends at its first zero byte, so tests that need zeros or raw bytes in a file write
    // it through QFile themselves. A failed open returns from this helper alone.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(toCp1251(QString::fromUtf8(utf8Text)));
}

// Another workstation creates a passport of the name being created, after
// the check that the name is free and before the new file is put in place.
QString takenMeanwhile;
// Given to FileReplacement as its step hook and called with the name of a system call. It acts
// once, at the first renameat2: the name is cleared afterwards, so the second try, after the
// user's Yes, meets no new rival. With takenMeanwhile empty it changes nothing.
bool takeTheNameFirst(const char *call) {
    if (!takenMeanwhile.isEmpty() && std::strcmp(call, "renameat2") == 0) {
        QFile f(takenMeanwhile);
        // NewOnly fails if the file already exists, so the hook can never overwrite a passport
        // that is there.
        if (f.open(QIODevice::NewOnly))
            f.write(toCp1251(QStringLiteral("[Header]\r\nTown=Там\r\n")));
        takenMeanwhile.clear();
    }
    return true;
}

// A share with neither a rename that refuses to replace nor hard links.
int noLinks(const char *call) {
    if (std::strcmp(call, "renameat2") == 0)
        return EINVAL;
    return std::strcmp(call, "link") == 0 ? EPERM : 0;
}

} // namespace

class TestFileCommands : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_dir = std::make_unique<km5::test::MainWindowFixture>(QDate(2000, 5, 6));
        m_files = m_dir->filePath(QStringLiteral("passports"));
        QVERIFY(QDir().mkpath(m_files));
        IniFile(m_dir->filePath(QStringLiteral("km5.ini")))
            .WriteString(QStringLiteral("Setting"), QStringLiteral("FilePath"), m_files);
        // The user's own configuration, where the last files are kept.
        m_savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
        m_form = std::make_unique<TMainForm>();
        QVERIFY(m_dir->show(*m_form, km5::test::MainWindowFixture::Shown::Exposed));
    }
    void cleanup() {
        m_form.reset();
        qputenv("XDG_CONFIG_HOME", m_savedConfigHome);
        m_dir.reset();
    }

    // The passports opened and written last, newest first, in the user's own
    // configuration and not in the shared settings; choosing one opens it as
    // Open does.
    void recentFilesOpenAsOpenDoes() {
        QCOMPARE(recentEntries(), QStringList{QStringLiteral("(список пуст)")});
        edit("OwnerFirmEdit")->setFieldText(QStringLiteral("Завод"));
        DialogSeen dialog;
        // The one Ok answers the box that reports the new file; the typed name b gets its
        // extension from the program.
        answerFileDialog(QStringLiteral("b"), &dialog, {QMessageBox::Ok});
        trigger("Write");
        const QString b = m_files + QStringLiteral("/b.km5");
        QCOMPARE(m_form->windowTitle(), b);
        // The & in the name is the point: in a menu text a single & marks the shortcut letter, so
        // the entry must show it doubled, while the & before the number is a real shortcut mark.
        const QString a = m_files + QStringLiteral("/a&b.km5");
        writeFile(a, "[Header]\r\nOwnerFirm=НИИ\r\n");
        // b.km5 is current after the Write, so opening another file asks first.
        answerMessageBox(QMessageBox::Yes);
        m_form->openFile(a);
        QCOMPARE(m_form->windowTitle(), a);
        QCOMPARE(recentEntries(),
                 QStringList({QStringLiteral("&1 ") + m_files + QStringLiteral("/a&&b.km5"),
                              QStringLiteral("&2 ") + b}));
        QVERIFY(
            readAll(m_dir->filePath(QStringLiteral("config/km5/recent.ini"))).contains("b.km5"));
        QVERIFY(!readAll(m_dir->filePath(QStringLiteral("km5.ini"))).contains("b.km5"));

        SeenBox question;
        answerMessageBox(QMessageBox::Yes, &question);
        // The entries are numbered from 1, newest first. a&b.km5 was opened last and is entry 1,
        // so entry 2 is b.km5; opening it moves it to the top again.
        trigger("RecentFile2");
        QVERIFY(question.text.startsWith(QStringLiteral("При загрузке нового файла")));
        QCOMPARE(m_form->windowTitle(), b);
        // The field held НИИ from the other file until now, so Завод shows that b.km5 was really
        // loaded.
        QCOMPARE(edit("OwnerFirmEdit")->text(), QStringLiteral("Завод"));
        QCOMPARE(recentEntries().value(0), QStringLiteral("&1 ") + b);
    }

    // A last file that is gone leaves the list, with a message, and the
    // editor keeps what it has.
    void missingRecentFileLeavesTheList() {
        const QString a = m_files + QStringLiteral("/a.km5");
        writeFile(a, "[Header]\r\nOwnerFirm=НИИ\r\n");
        m_form->openFile(a);
        // An unsaved change as a witness: it would be gone if the failed command had loaded or
        // cleared anything.
        edit("OwnerFirmEdit")->setFieldText(QStringLiteral("правка"));
        // Called for its signal, not its result: the menu fills its entries as if it were opened,
        // while the file still exists, so that RecentFile1 then leads to a file that has gone
        // since.
        recentEntries();
        QVERIFY(QFile::remove(a));
        SeenBox error;
        // The first box to appear is the one recorded, so the check below also shows that no
        // question about losing the data came before the error.
        answerMessageBox(QMessageBox::Ok, &error);
        trigger("RecentFile1");
        QCOMPARE(error.text,
                 QStringLiteral("Файл ") + a +
                     QStringLiteral(" не существует и убран из списка последних файлов."));
        QCOMPARE(int(error.icon), int(QMessageBox::Critical));
        QCOMPARE(edit("OwnerFirmEdit")->text(), QStringLiteral("правка"));
        QCOMPARE(recentEntries(), QStringList{QStringLiteral("(список пуст)")});
    }

    // "О программе": name, version, the settings file and the passports'
    // folder in use, under the program's name.
    void aboutNamesTheSettingsInUse() {
        SeenBox about;
        answerMessageBox(QMessageBox::Ok, &about);
        trigger("About");
        QCOMPARE(about.text, QStringLiteral("ПАСПОРТ ВТК\nВерсия ") + QStringLiteral(KM5_VERSION) +
                                 QStringLiteral("\nФайл настроек: ") +
                                 m_dir->filePath(QStringLiteral("km5.ini")) +
                                 QStringLiteral("\nПапка паспортов: ") + m_files);
        QCOMPARE(int(about.icon), int(QMessageBox::Information));
        QCOMPARE(about.title, QStringLiteral("ПАСПОРТ ВТК"));
    }

    void writeCreatesThenUpdates() {
        DialogSeen dialog;
        QList<SeenBox> boxes(1);
        // The typed .txt is replaced: the file created below is first.km5.
        answerFileDialog(QStringLiteral("first.txt"), &dialog, {QMessageBox::Ok}, &boxes);
        trigger("Write");
        QCOMPARE(dialog.title, QStringLiteral("Записать файл (как)"));
        QCOMPARE(dialog.folder, m_files);
        QCOMPARE(dialog.name, QStringLiteral("noname.km5"));
        const QString n = m_files + QStringLiteral("/first.km5");
        QCOMPARE(boxes[0].text, QStringLiteral("Создан файл ") + n);
        QCOMPARE(int(boxes[0].icon), int(QMessageBox::Information));
        // From here on first.km5 is the current file. That is why the second Write below reports
        // an update and asks nothing.
        QCOMPARE(m_form->windowTitle(), n);
        QCOMPARE(IniFile(n).ReadString(QStringLiteral("Header"), QStringLiteral("FirmName"), {}),
                 QStringLiteral("Квадрион"));

        // The current file again: updated without a question.
        edit("OwnerFirmEdit")->setFieldText(QStringLiteral("Завод"));
        DialogSeen again;
        QList<SeenBox> update(1);
        answerFileDialog(QStringLiteral("first.km5"), &again, {QMessageBox::Ok}, &update);
        trigger("Write");
        QCOMPARE(again.name, QStringLiteral("first.km5"));
        QCOMPARE(update[0].text, QStringLiteral("Обновлен файл ") + n);
        QCOMPARE(IniFile(n).ReadString(QStringLiteral("Header"), QStringLiteral("OwnerFirm"), {}),
                 QStringLiteral("Завод"));
    }

    // The dialog proposes the current file, which exists and is selected in
    // its list: a name typed over it is the one written, and the current
    // file keeps what it held; typed by the test's helper, and key by key
    // into the focused field of the active dialog, as a user types it.
    void typedNameOverTheProposedCurrentFile_data() {
        QTest::addColumn<bool>("keys");
        QTest::newRow("the helper") << false;
        QTest::newRow("keys into the focused field") << true;
    }
    void typedNameOverTheProposedCurrentFile() {
        QFETCH(bool, keys);
        DialogSeen dialog;
        answerFileDialog(QStringLiteral("a"), &dialog, {QMessageBox::Ok});
        trigger("Write");
        const QString a = m_files + QStringLiteral("/a.km5");
        QCOMPARE(m_form->windowTitle(), a);
        const QByteArray kept = readAll(a);
        edit("OwnerFirmEdit")->setFieldText(QStringLiteral("Завод"));
        DialogSeen again;
        QList<SeenBox> boxes(1);
        bool focused = true;
        if (keys) {
            km5::test::whenModal([&](QWidget *w) {
                auto *fileDialog = qobject_cast<QFileDialog *>(w);
                fileDialog->activateWindow();
                auto *name = QTest::qWaitForWindowActive(fileDialog)
                                 ? qobject_cast<QLineEdit *>(QApplication::focusWidget())
                                 : nullptr;
                focused = name && name->objectName() == QStringLiteral("fileNameEdit");
                if (!focused) {
                    fileDialog->reject();
                    return;
                }
                again.name = name->text();
                QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(name, QStringLiteral("b"));
                answerMessageBoxes({QMessageBox::Ok}, &boxes);
                QTest::keyClick(name, Qt::Key_Return);
            });
        } else {
            answerFileDialog(QStringLiteral("b"), &again, {QMessageBox::Ok}, &boxes);
        }
        trigger("Write");
        QVERIFY(focused);
        QCOMPARE(again.name, QStringLiteral("a.km5"));
        const QString b = m_files + QStringLiteral("/b.km5");
        QCOMPARE(boxes[0].text, QStringLiteral("Создан файл ") + b);
        QCOMPARE(m_form->windowTitle(), b);
        QCOMPARE(readAll(a), kept);
        QCOMPARE(IniFile(b).ReadString(QStringLiteral("Header"), QStringLiteral("OwnerFirm"), {}),
                 QStringLiteral("Завод"));
    }

    // A passport whose name is Windows-1251 bytes (from an archive of the old
    // system), opened from the search window, is updated in place of itself:
    // no second file under the name's UTF-8 spelling.
    void writeOverWindows1251Name() {
        // The path is kept as raw bytes, because a QString path would be encoded as UTF-8 and name
        // a different file. [Extra] stands for data that the window does not edit: it must survive
        // the update.
        const QByteArray raw = QFile::encodeName(m_files) + "/\xCF\xE0\xF1\xEF\xEE\xF0\xF2.km5";
        QVERIFY(km5::test::writeNativeBytes(
            raw, toCp1251(QStringLiteral("[Header]\r\nOwnerFirm=НИИ\r\n[Extra]\r\nKept=1\r\n"))));
        // The path must come from the listing and passportPath(), as it does for the search
        // window, so that the decoded name leads back to the file with the raw bytes.
        const PassportListing listing = listPassportFiles(m_files);
        QCOMPARE(listing.names, QStringList{QStringLiteral("Паспорт.km5")});
        const QString path = passportPath(m_files, listing.names[0]);
        openChangeAndWrite(path, QStringLiteral("Паспорт.km5"));
        QCOMPARE(listPassportFiles(m_files).total, 1);
        QVERIFY(!QFileInfo::exists(path)); // no twin under the UTF-8 spelling
        const QByteArray bytes = km5::test::readNativeBytes(raw);
        QVERIFY(bytes.contains(toCp1251(QStringLiteral("OwnerFirm=Завод"))));
        QVERIFY(bytes.contains("[Extra]\r\nKept=1"));
    }

    // The same beside its UTF-8 twin: each is loaded and written as itself.
    void writeOverWindows1251NameBesideItsTwin() {
        const QByteArray raw = QFile::encodeName(m_files) + "/\xC0.km5";
        QVERIFY(km5::test::writeNativeBytes(
            raw, toCp1251(QStringLiteral("[Header]\r\nOwnerFirm=НИИ\r\n"))));
        // The twin's name shows the same letter А, but stored as UTF-8, so two different files
        // would read alike on the screen.
        const QString twin = m_files + QStringLiteral("/А.km5");
        const QByteArray twinBytes = toCp1251(QStringLiteral("[Header]\r\nOwnerFirm=Двойник\r\n"));
        QVERIFY(km5::test::writeBytes(twin, twinBytes));
        const PassportListing listing = listPassportFiles(m_files);
        QCOMPARE(listing.names.size(), 2);
        // Relies on the listing's order. openChangeAndWrite() expects НИИ, which is in the
        // Windows-1251 file and not in the twin, so a changed order fails there.
        const QString path = passportPath(m_files, listing.names[1]);
        openChangeAndWrite(path, listing.names[1]);
        // The twin must keep every byte: writing by the displayed name alone could have hit it
        // instead.
        QCOMPARE(readAll(twin), twinBytes);
        const QByteArray bytes = km5::test::readNativeBytes(raw);
        QVERIFY(bytes.contains(toCp1251(QStringLiteral("OwnerFirm=Завод"))));
        QCOMPARE(listPassportFiles(m_files).total, 2);
    }

    // A passport of the old system whose name is Windows-1251 bytes, its name
    // typed into a file dialog of a window that has not listed its folder
    // (the dialog shows UTF-8 names only): each command acts on that file,
    // and no file appears under the name's UTF-8 spelling.
    void windows1251NameTypedInADialog_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QList<QMessageBox::StandardButton>>("answers");
        QTest::addColumn<QString>("lastBox"); // %1: the chosen path
        // lastBox is the text of the last box a command shows. For Open and Write that is the
        // question itself; Delete has a question and then a report, hence its two answers.
        QTest::newRow("Open") << "Open" << QList<QMessageBox::StandardButton>{QMessageBox::Yes}
                              << "При загрузке нового файла \n%1\nданные в редакторе будут "
                                 "потеряны.\n Загрузить файл?";
        QTest::newRow("Write") << "Write" << QList<QMessageBox::StandardButton>{QMessageBox::Yes}
                               << "Файл %1 уже существует. Переписать данные в этот файл?";
        QTest::newRow("Delete") << "Delete"
                                << QList<QMessageBox::StandardButton>{QMessageBox::Yes,
                                                                      QMessageBox::Ok}
                                << "Файл %1 успешно уничтожен.";
    }
    void windows1251NameTypedInADialog() {
        QFETCH(QString, action);
        QFETCH(QList<QMessageBox::StandardButton>, answers);
        QFETCH(QString, lastBox);
        const QByteArray raw = QFile::encodeName(m_files) + "/\xCF\xE0\xF1\xEF.km5";
        const QByteArray old = toCp1251(QStringLiteral("[Header]\r\nOwnerFirm=НИИ\r\n"));
        QVERIFY(km5::test::writeNativeBytes(raw, old));
        const QString n = m_files + QStringLiteral("/Пасп.km5");
        // Another passport is current, so each command asks or reports.
        m_form->setCurrentCaption(m_files + QStringLiteral("/other.km5"));
        edit("OwnerFirmEdit")->setFieldText(QStringLiteral("Завод"));
        DialogSeen dialog;
        QList<SeenBox> boxes(answers.size());
        // The name is typed as ordinary text. Nothing has listed the folder in this test, so the
        // command itself must find the file with the raw bytes.
        answerFileDialog(QStringLiteral("Пасп.km5"), &dialog, answers, &boxes);
        trigger(action.toUtf8().constData());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(boxes.last().text, lastBox.arg(n));
        QVERIFY(!QFileInfo::exists(n)); // no twin under the UTF-8 spelling
        const QByteArray bytes = km5::test::readNativeBytes(raw);
        if (action == u"Open") {
            QCOMPARE(m_form->windowTitle(), n);
            QCOMPARE(edit("OwnerFirmEdit")->text(), QStringLiteral("НИИ"));
            QCOMPARE(bytes, old);
        } else if (action == u"Write") {
            QCOMPARE(m_form->windowTitle(), n);
            QVERIFY(bytes.contains(toCp1251(QStringLiteral("OwnerFirm=Завод"))));
        } else {
            struct stat info {};
            // lstat() takes the raw bytes of the name, so it looks at this very file. A result
            // other than 0 shows that it is gone. The word struct in the declaration is needed
            // because a function is also called stat.
            QVERIFY(::lstat(raw.constData(), &info) != 0);
        }
    }

    // The extension is kept if it is km5 in any letter case; otherwise the part after the last dot
    // is replaced, or .km5 is added when there is none. A longer one such as km50 does not count
    // as km5.
    void writeExtensionForced_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "a"
                                      << "a.km5";
        QTest::newRow("other extension") << "b.txt"
                                         << "b.km5";
        QTest::newRow("upper case kept") << "C.KM5"
                                         << "C.KM5";
        QTest::newRow("mixed case kept") << "c.Km5"
                                         << "c.Km5";
        QTest::newRow("longer extension") << "e.km50"
                                          << "e.km5";
        // Just the last extension is replaced, so the KM5 in the middle stays and the name ends up
        // with two.
        QTest::newRow("upper case before another extension") << "f.KM5.txt"
                                                             << "f.KM5.km5";
        // The dot belongs to the folder, so the file has no extension. A search for the last dot
        // in the whole path would cut it down to v1.km5.
        QTest::newRow("dot in a folder name") << "v1.2/d"
                                              << "v1.2/d.km5";
    }
    void writeExtensionForced() {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        // Needed by the last row; for the others it is an empty folder that does no harm.
        QDir(m_files).mkpath(QStringLiteral("v1.2"));
        DialogSeen dialog;
        answerFileDialog(m_files + QLatin1Char('/') + typed, &dialog, {QMessageBox::Ok});
        trigger("Write");
        QCOMPARE(m_form->windowTitle(), m_files + QLatin1Char('/') + written);
        QVERIFY(QFile::exists(m_files + QLatin1Char('/') + written));
    }

    // Another existing file: asked first; No leaves the file and the caption.
    void writeOverAnotherFileAsks_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("No") << int(QMessageBox::No);
        QTest::newRow("Yes") << int(QMessageBox::Yes);
    }
    void writeOverAnotherFileAsks() {
        QFETCH(int, answer);
        const QString n = m_files + QStringLiteral("/other.km5");
        // The file starts without a [Header] section, so finding one afterwards tells whether the
        // passport was written.
        writeFile(n, "[Setting]\r\nKeep=1\r\n");
        DialogSeen dialog;
        QList<SeenBox> boxes(1);
        answerFileDialog(QStringLiteral("other"), &dialog, {QMessageBox::StandardButton(answer)},
                         &boxes);
        trigger("Write");
        QCOMPARE(boxes[0].text,
                 QStringLiteral("Файл ") + n +
                     QStringLiteral(" уже существует. Переписать данные в этот файл?"));
        QCOMPARE(boxes[0].title, QStringLiteral("km5"));
        QCOMPARE(int(boxes[0].icon), int(QMessageBox::NoIcon));
        QCOMPARE(int(boxes[0].defaultButton), int(QMessageBox::Yes));
        const bool yes = answer == QMessageBox::Yes;
        QCOMPARE(m_form->windowTitle(), yes ? n : TMainForm::initialCaption());
        const QByteArray bytes = readAll(n);
        // Holds for both answers: even after a Yes the section that was there stays in front,
        // because the passport is written into the file's existing content.
        QVERIFY(bytes.startsWith("[Setting]\r\nKeep=1\r\n"));
        QCOMPARE(bytes.contains("[Header]"), yes);
        QVERIFY(!QApplication::activeModalWidget()); // no message after the Yes
    }

    // A file of the old system with an upper-case extension is written as
    // itself: updated when current, asked about otherwise, never doubled by
    // a lower-case twin.
    void writeOverUpperCaseExtension_data() {
        QTest::addColumn<bool>("current");
        QTest::addColumn<int>("answer");
        QTest::newRow("current file") << true << int(QMessageBox::Ok);
        QTest::newRow("another file, Yes") << false << int(QMessageBox::Yes);
        QTest::newRow("another file, No") << false << int(QMessageBox::No);
    }
    void writeOverUpperCaseExtension() {
        QFETCH(bool, current);
        QFETCH(int, answer);
        const QString n = m_files + QStringLiteral("/A123.KM5");
        writeFile(n, "[Header]\r\nOwnerFirm=Старый завод\r\n");
        const QByteArray before = readAll(n);
        // Opening makes A123.KM5 the current file. In the other rows the window has no current
        // file, so the same target is an unknown file and must be asked about.
        if (current) {
            DialogSeen opened;
            answerFileDialog(QStringLiteral("A123.KM5"), &opened);
            trigger("Open");
            QCOMPARE(m_form->windowTitle(), n);
        }
        edit("OwnerFirmEdit")->setFieldText(QStringLiteral("Новый завод"));
        DialogSeen dialog;
        QList<SeenBox> boxes(1);
        // Accepting the proposed name, or choosing the file in the dialog.
        answerFileDialog(current ? QStringLiteral("A123.KM5") : n, &dialog,
                         {QMessageBox::StandardButton(answer)}, &boxes);
        trigger("Write");
        if (current)
            QCOMPARE(dialog.name, QStringLiteral("A123.KM5"));
        QCOMPARE(boxes[0].text,
                 current ? QStringLiteral("Обновлен файл ") + n
                         : QStringLiteral("Файл ") + n +
                               QStringLiteral(" уже существует. Переписать данные в этот файл?"));
        // Ok stands for the current file, where there is nothing to refuse, so No is the one
        // answer that leaves the file alone.
        const bool written = answer != QMessageBox::No;
        QCOMPARE(m_form->windowTitle(), written ? n : TMainForm::initialCaption());
        // Hidden files are listed too, so both a lower-case twin and a leftover temporary file
        // would show up here.
        QCOMPARE(QDir(m_files).entryList(QDir::Files | QDir::Hidden), QStringList{"A123.KM5"});
        if (written)
            QCOMPARE(
                IniFile(n).ReadString(QStringLiteral("Header"), QStringLiteral("OwnerFirm"), {}),
                QStringLiteral("Новый завод"));
        else
            QCOMPARE(readAll(n), before);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Control characters pasted into a field never reach the file: the rest
    // of the paste is written, and the file opens again.
    void pastedControlCharactersNeverWritten_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        const QChar nul(u'\0');
        QTest::newRow("NUL in a plain field")
            << "OwnerFirmEdit" << QString(QStringLiteral("Завод") + nul + QStringLiteral(" №1"))
            << "OwnerFirm" << QStringLiteral("Завод №1");
        // The paste replaces the selected text by nothing, so the field is expected to be stored
        // empty.
        QTest::newRow("NUL alone in a plain field")
            << "OwnerFirmEdit" << QString(nul) << "OwnerFirm" << QString();
        // Tabs and line ends are dropped, not turned into spaces: "1 мая", a tab and "2001г."
        // become "1 мая2001г.".
        QTest::newRow("lines and tabs in the date")
            << "HeaderDataEdit" << QStringLiteral("1 мая\t2001г.\r\n") << "Date"
            << QStringLiteral("1 мая2001г.");
        // The literal is split after \x01 because a hex escape would also take in the digits 40.
        // Both control characters are dropped, so the four digits come out side by side.
        QTest::newRow("NUL between digits of a masked field")
            << "ClMaskEdit"
            << QString(QStringLiteral("59") + nul +
                       QStringLiteral("\x01"
                                      "40"))
            << "Cl" << QStringLiteral("_5940_");
    }
    void pastedControlCharactersNeverWritten() {
        QFETCH(QString, field);
        QFETCH(QString, clip);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        auto *target = m_form->findChild<QLineEdit *>(field);
        QVERIFY(target);
        target->setFocus();
        // In a plain field the paste replaces the whole text. In a masked field it starts at the
        // first position, so that the digits fall into known places.
        if (qobject_cast<PlainEdit *>(target))
            target->selectAll();
        else
            QTest::keyClick(target, Qt::Key_Home);
        QGuiApplication::clipboard()->setText(clip);
        QTest::keySequence(target, QKeySequence::Paste);

        const QString n = m_files + QStringLiteral("/pasted.km5");
        DialogSeen dialog;
        answerFileDialog(n, &dialog, {QMessageBox::Ok});
        trigger("Write");
        QCOMPARE(m_form->windowTitle(), n);
        const QByteArray bytes = readAll(n);
        // Windows-1251 letters are bytes from 0x80 up, which are negative where char is signed, so
        // they would fail the comparison without the cast.
        for (const char c : bytes)
            QVERIFY(static_cast<unsigned char>(c) >= 0x20 || c == '\r' || c == '\n');
        const QString section =
            key == "Cl" ? QStringLiteral("CommonData") : QStringLiteral("Header");
        // The default text tells a key that is missing from one that is stored with an empty
        // value, which the row "NUL alone" needs.
        QCOMPARE(IniFile(n).ReadString(section, key, QStringLiteral("<missing>")), stored);

        // The file is a passport the program opens again.
        edit("TownEdit")->setFieldText(QStringLiteral("правка"));
        QList<SeenBox> boxes(1);
        // The file is current, so Open asks whether to load it again. After the Yes the edit of
        // the town must be gone: the text from the file is back, which shows that the file could
        // be read.
        answerFileDialog(n, &dialog, {QMessageBox::Yes}, &boxes);
        trigger("Open");
        QVERIFY(boxes[0].text.contains(QStringLiteral("уже загружен")));
        QCOMPARE(edit("TownEdit")->text(), QStringLiteral("г. Энск"));
    }

    // A passport that writing would grow past the size limit is refused as a
    // failed write, and the file stays as it was.
    void writePastTheSizeLimit() {
        const QString n = m_files + QStringLiteral("/grown.km5");
        QByteArray content = "[Header]\r\nTown=x\r\n[Foreign]\r\n";
        // Brings the file to just under 16 MiB with one long comment line. The start is 29 bytes
        // long, so the sum is 29 + 1 + (16777216 - 200 - 29) + 2 = 16777019, which is 197 bytes
        // below the limit. The fields that Write adds take more than that.
        content += ';' + QByteArray(16 * 1024 * 1024 - 200 - content.size(), 'x') + "\r\n";
        QFile f(n);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        QList<SeenBox> boxes(2);
        DialogSeen dialog;
        // Yes to overwriting the existing file, then Ok to the error.
        answerFileDialog(n, &dialog, {QMessageBox::Yes, QMessageBox::Ok}, &boxes);
        trigger("Write");
        QCOMPARE(boxes[1].text, QStringLiteral("Unable to write to ") + n);
        QCOMPARE(m_form->windowTitle(), TMainForm::initialCaption());
        // Nothing may have been written in part: the old content must be there byte for byte.
        QCOMPARE(readAll(n), content);
    }

    // A write that fails: its error, the caption stays, no information box,
    // and the file is as it was.
    void writeFailure_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("missing folder") << "nowhere/x.km5" << false;
        QTest::newRow("read-only file") << "locked.km5" << true;
    }
    void writeFailure() {
        QFETCH(QString, target);
        QFETCH(bool, readOnly);
        const QString n = m_files + QLatin1Char('/') + target;
        if (readOnly) {
            // The read-only file is refused even for root; the read-only
            // folder around it binds only other users.
            writeFile(n, "[Header]\r\nFirmName=old\r\n");
            QFile::setPermissions(n, QFile::ReadOwner);
            QFile::setPermissions(m_files, QFile::ReadOwner | QFile::ExeOwner);
        }
        // For the missing folder this is empty, and so is the result after the failed write. For
        // the read-only file it is the old passport.
        const QByteArray before = readAll(n);
        // An existing file is asked about first; then comes the error.
        const QList<QMessageBox::StandardButton> answers =
            readOnly ? QList{QMessageBox::Yes, QMessageBox::Ok} : QList{QMessageBox::Ok};
        QList<SeenBox> boxes(answers.size());
        DialogSeen dialog;
        answerFileDialog(n, &dialog, answers, &boxes);
        trigger("Write");
        // The permissions come back before the first check. A failed check returns at once, and
        // the temporary folder could then not be removed.
        QFile::setPermissions(m_files, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(boxes.constLast().text, QStringLiteral("Unable to write to ") + n);
        QCOMPARE(boxes.constLast().title, QStringLiteral("Ошибка"));
        QCOMPARE(m_form->windowTitle(), TMainForm::initialCaption());
        QCOMPARE(readAll(n), before);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The current file saved by another workstation after this window read
    // or wrote it: Write (as) asks before overwriting. No leaves the other
    // workstation's bytes as they are.
    void writeOverChangedFileAsks_data() {
        // currentBy says how the window got its current file, change says what the other
        // workstation did to it, and answer is the reply to the question that must follow in each
        // row.
        QTest::addColumn<QString>("currentBy");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("answer");
        QTest::newRow("opened, other content, No") << "Open"
                                                   << "content" << int(QMessageBox::No);
        QTest::newRow("opened, other content, Yes") << "Open"
                                                    << "content" << int(QMessageBox::Yes);
        QTest::newRow("written, other content, No") << "Write"
                                                    << "content" << int(QMessageBox::No);
        QTest::newRow("another window saved it, No") << "Open"
                                                     << "another window" << int(QMessageBox::No);
        QTest::newRow("another window saved it, Yes") << "Open"
                                                      << "another window" << int(QMessageBox::Yes);
        QTest::newRow("from the search window, No") << "search"
                                                    << "content" << int(QMessageBox::No);
        // Same length, modification time put back: only the content tells.
        QTest::newRow("same size and time, No") << "Open"
                                                << "same size and time" << int(QMessageBox::No);
        // The bytes stay the same here and the modification time alone moves, yet the question is
        // still expected.
        QTest::newRow("only the time, No") << "Open"
                                           << "time" << int(QMessageBox::No);
    }
    void writeOverChangedFileAsks() {
        QFETCH(QString, currentBy);
        QFETCH(QString, change);
        QFETCH(int, answer);
        const QString n = m_files + QStringLiteral("/shared.km5");
        if (currentBy != QStringLiteral("Write"))
            writeFile(n, "[Header]\r\nTown=Здесь\r\n");
        if (currentBy == QStringLiteral("Open")) {
            DialogSeen dialog;
            answerFileDialog(n, &dialog);
            trigger("Open");
        } else if (currentBy == QStringLiteral("Write")) {
            DialogSeen dialog;
            answerFileDialog(n, &dialog, {QMessageBox::Ok});
            trigger("Write");
        } else {
            // The search window's way in: the caption names the current file and loadPassport()
            // fills the fields, with no dialog in between.
            m_form->setCurrentCaption(n);
            m_form->loadPassport(n);
        }
        QCOMPARE(m_form->windowTitle(), n);
        QVERIFY(!QApplication::activeModalWidget());

        // Another workstation saves the file.
        struct stat before {};
        // The times are taken before the change, so that the row "same size and time" can put them
        // back.
        QCOMPARE(::stat(QFile::encodeName(n).constData(), &before), 0);
        QByteArray theirs = readAll(n);
        if (change == QStringLiteral("another window")) {
            // A second window on the same folder opens and saves the file,
            // as a second workstation's program would.
            TMainForm other;
            other.show();
            DialogSeen dialog;
            answerFileDialog(n, &dialog);
            other.findChild<QAction *>(QStringLiteral("Open"))->trigger();
            other.findChild<PlainEdit *>(QStringLiteral("TownEdit"))
                ->setFieldText(QStringLiteral("Там"));
            QList<SeenBox> saved(1);
            // The second window has itself just read the file, so it must update it without a
            // question: one Ok is enough. The first window does not know of this write and has to
            // notice it.
            answerFileDialog(ExtractFileName(n), &dialog, {QMessageBox::Ok}, &saved);
            other.findChild<QAction *>(QStringLiteral("Write"))->trigger();
            QCOMPARE(saved[0].text, QStringLiteral("Обновлен файл ") + n);
            theirs = readAll(n);
            QVERIFY(theirs.contains(toCp1251(QStringLiteral("Town=Там"))));
        } else if (change == QStringLiteral("time")) {
            // utimensat() takes the access time first and the modification time second. The access
            // time is kept and the modification time moves on by about five seconds.
            const timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 5, 0}};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(n).constData(), later, 0), 0);
        } else {
            // Replaces the opening bracket of [Header] by a line feed, so the length stays the
            // same. The row "content" then also adds a section and makes the file longer.
            theirs.replace(0, 1, "\n"); // same length, other bytes
            if (change == QStringLiteral("content"))
                theirs += "[Sign]\r\nPoveritel=There\r\n";
            QFile f(n);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(theirs);
            f.close();
            if (change == QStringLiteral("same size and time")) {
                // Puts the modification time back to the nanosecond. As the size is the same too,
                // a check of size and time alone would find no change.
                const timespec same[2] = {before.st_atim, before.st_mtim};
                QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(n).constData(), same, 0), 0);
            }
        }

        edit("OwnerFirmEdit")->setFieldText(QStringLiteral("Завод"));
        const bool yes = answer == QMessageBox::Yes;
        // After a Yes the file is written and a second box reports it, which needs its own Ok.
        // After a No nothing follows.
        QList<QMessageBox::StandardButton> answers{QMessageBox::StandardButton(answer)};
        if (yes)
            answers << QMessageBox::Ok;
        QList<SeenBox> boxes(answers.size());
        DialogSeen dialog;
        answerFileDialog(ExtractFileName(n), &dialog, answers, &boxes);
        trigger("Write");
        QCOMPARE(boxes[0].text, QStringLiteral("Файл ") + n +
                                    QStringLiteral(" изменён на другом рабочем месте после "
                                                   "загрузки. Переписать его?"));
        QCOMPARE(boxes[0].title, QStringLiteral("km5"));
        QCOMPARE(int(boxes[0].icon), int(QMessageBox::NoIcon));
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(m_form->windowTitle(), n);
        if (!yes) {
            QCOMPARE(readAll(n), theirs);
            return;
        }
        QCOMPARE(boxes[1].text, QStringLiteral("Обновлен файл ") + n);
        QCOMPARE(IniFile(n).ReadString(QStringLiteral("Header"), QStringLiteral("OwnerFirm"), {}),
                 QStringLiteral("Завод"));
        // Written by this window now: the next write asks nothing.
        QList<SeenBox> again(1);
        // The window must have taken note of its own write. If it still compared with the state it
        // had read at first, it would ask here again.
        answerFileDialog(ExtractFileName(n), &dialog, {QMessageBox::Ok}, &again);
        trigger("Write");
        QCOMPARE(again[0].text, QStringLiteral("Обновлен файл ") + n);
    }

    void openFirstFileWithoutQuestion() {
        const QString n = m_files + QStringLiteral("/A123.KM5"); // a file of the old system
        writeFile(n, "[Header]\r\nOwnerFirm=Завод\r\nDate=1 июня 2001г.\r\n");
        DialogSeen dialog;
        answerFileDialog(QStringLiteral("A123.KM5"), &dialog);
        trigger("Open");
        QCOMPARE(dialog.folder, m_files);
        QCOMPARE(dialog.name, QString());
        QCOMPARE(m_form->windowTitle(), n);
        QCOMPARE(edit("OwnerFirmEdit")->text(), QStringLiteral("Завод"));
        // The date is stored once, in [Header], and this field at the foot of the form must show
        // it too.
        QCOMPARE(edit("FooterDataEdit")->text(), QStringLiteral("1 июня 2001г."));
        QVERIFY(!QApplication::activeModalWidget());

        // The open dialog remembers its name.
        DialogSeen next;
        // What is typed does not matter here: the dialog is opened a second time to see which name
        // it proposes.
        answerFileDialog(QString(), &next);
        trigger("Open");
        QCOMPARE(next.name, QStringLiteral("A123.KM5"));
    }

    void openAsksOnceAFileIsCurrent_data() {
        QTest::addColumn<bool>("sameFile");
        QTest::addColumn<int>("answer");
        QTest::newRow("another file, No") << false << int(QMessageBox::No);
        QTest::newRow("another file, Yes") << false << int(QMessageBox::Yes);
        QTest::newRow("same file, No") << true << int(QMessageBox::No);
        QTest::newRow("same file, Yes") << true << int(QMessageBox::Yes);
    }
    void openAsksOnceAFileIsCurrent() {
        QFETCH(bool, sameFile);
        QFETCH(int, answer);
        const QString first = m_files + QStringLiteral("/first.km5");
        const QString second = m_files + QStringLiteral("/second.km5");
        writeFile(first, "[Header]\r\nTown=Первый\r\n");
        writeFile(second, "[Header]\r\nTown=Второй\r\n");
        DialogSeen dialog;
        answerFileDialog(first, &dialog);
        trigger("Open");
        QCOMPARE(m_form->windowTitle(), first);
        // An unsaved change that tells the cases apart: it must survive a No and be replaced by
        // the file's text after a Yes, also when the same file is loaded again.
        edit("TownEdit")->setFieldText(QStringLiteral("правка"));

        const QString n = sameFile ? first : second;
        QList<SeenBox> boxes(1);
        answerFileDialog(n, &dialog, {QMessageBox::StandardButton(answer)}, &boxes);
        trigger("Open");
        const QString question =
            sameFile ? QStringLiteral("Файл ") + n +
                           QStringLiteral(" уже загружен. Загрузить файл снова?")
                     : QStringLiteral("При загрузке нового файла \n") + n +
                           QStringLiteral("\nданные в редакторе будут потеряны.\n Загрузить файл?");
        QCOMPARE(boxes[0].text, question);
        QCOMPARE(boxes[0].title, QStringLiteral("km5"));
        const bool yes = answer == QMessageBox::Yes;
        QCOMPARE(m_form->windowTitle(), yes ? n : first);
        QCOMPARE(edit("TownEdit")->text(),
                 yes ? (sameFile ? QStringLiteral("Первый") : QStringLiteral("Второй"))
                     : QStringLiteral("правка"));
    }

    void openMissingFile() {
        const QString n = m_files + QStringLiteral("/absent.km5");
        DialogSeen dialog;
        QList<SeenBox> boxes(1);
        answerFileDialog(n, &dialog, {QMessageBox::Ok}, &boxes);
        trigger("Open");
        QCOMPARE(boxes[0].text, QStringLiteral("Файл ") + n + QStringLiteral(" не существует."));
        QCOMPARE(int(boxes[0].icon), int(QMessageBox::Critical));
        QCOMPARE(m_form->windowTitle(), TMainForm::initialCaption());
    }

    // A file that cannot be a passport is named in an error box; the window
    // keeps its caption and every field.
    void openUnusableFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("binary") << QByteArray("[Header]\r\nTown=\0\x01\x02\r\n", 20);
        QTest::newRow("over 16 MiB")
            << QByteArray("[Header]\r\nTown=x\r\n") + QByteArray(16 * 1024 * 1024, ';');
        QTest::newRow("UTF-8 with BOM, a character Windows-1251 lacks")
            << QByteArray("\xEF\xBB\xBF[Header]\r\nTown=\xE2\x82\xB9\r\n");
    }
    void openUnusableFile() {
        QFETCH(QByteArray, content);
        const QString n = m_files + QStringLiteral("/bad.km5");
        QFile f(n);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        edit("TownEdit")->setFieldText(QStringLiteral("правка"));
        DialogSeen dialog;
        QList<SeenBox> boxes(1);
        answerFileDialog(n, &dialog, {QMessageBox::Ok}, &boxes);
        trigger("Open");
        QCOMPARE(boxes[0].text,
                 QStringLiteral("Файл ") + n +
                     QStringLiteral(" не читается или не является файлом паспорта."));
        QCOMPARE(int(boxes[0].icon), int(QMessageBox::Critical));
        QCOMPARE(m_form->windowTitle(), TMainForm::initialCaption());
        QCOMPARE(edit("TownEdit")->text(), QStringLiteral("правка"));
        QCOMPARE(readAll(n), content);
    }

    // A passport saved as "UTF-8 with BOM", as editors of other systems save
    // it, opens with its texts, and Write leaves a Windows-1251 passport with
    // one Header, its other lines kept.
    void openAndWriteUtf8WithMark() {
        const QString n = m_files + QStringLiteral("/bom.km5");
        const QByteArray fixture = "\xEF\xBB\xBF[Header]\r\nRef1=X\r\n";
        QVERIFY(km5::test::writeBytes(
            n,
            fixture +
                QStringLiteral("OwnerFirm=Завод\r\n[Примечание]\r\n; «партия № 7»\r\n").toUtf8()));
        DialogSeen dialog;
        answerFileDialog(QStringLiteral("bom.km5"), &dialog);
        trigger("Open");
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(m_form->windowTitle(), n);
        QCOMPARE(edit("Ref1Edit")->text(), QStringLiteral("X"));
        QCOMPARE(edit("OwnerFirmEdit")->text(), QStringLiteral("Завод"));
        QList<SeenBox> boxes(1);
        answerFileDialog(QStringLiteral("bom.km5"), &dialog, {QMessageBox::Ok}, &boxes);
        trigger("Write");
        QCOMPARE(boxes[0].text, QStringLiteral("Обновлен файл ") + n);
        const QByteArray written = readAll(n);
        QVERIFY2(written.startsWith(toCp1251(u"[Примечание]\r\n; «партия № 7»\r\n[Header]\r\n")),
                 written.left(60).constData());
        QCOMPARE(written.count("[Header]"), 1);
        QVERIFY(written.contains("\r\nRef1=X\r\n"));
        QVERIFY(written.contains(toCp1251(u"\r\nOwnerFirm=Завод\r\n")));
    }

    void deleteFile_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("report"); // "" when no report follows
        QTest::newRow("success") << "gone.km5" << int(QMessageBox::Yes) << true
                                 << " успешно уничтожен.";
        QTest::newRow("No") << "gone.km5" << int(QMessageBox::No) << false << "";
        // The question comes even for a file that does not exist; that it is missing is reported
        // after the Yes.
        QTest::newRow("missing") << "absent.km5" << int(QMessageBox::Yes) << false
                                 << " не существует или не стирается.";
        QTest::newRow("read-only")
            << "locked.km5" << int(QMessageBox::Yes) << false << " не существует или не стирается.";
        QTest::newRow("read-only folder") << "in-locked-folder.km5" << int(QMessageBox::Yes)
                                          << false << " не существует или не стирается.";
    }
    void deleteFile() {
        QFETCH(QString, target);
        QFETCH(int, answer);
        QFETCH(bool, removed);
        QFETCH(QString, report);
        const QString n = m_files + QLatin1Char('/') + target;
        if (target == QStringLiteral("gone.km5"))
            writeFile(n, "[Header]\r\n");
        if (target == QStringLiteral("locked.km5")) {
            // Refused for root as well: the file was made read-only on purpose.
            writeFile(n, "[Header]\r\n");
            // On POSIX systems the folder's permissions decide whether a file can be removed, so
            // the system would allow this one. The refusal has to come from the program's own look
            // at the file.
            QFile::setPermissions(n, QFile::ReadOwner);
        }
        if (target == QStringLiteral("in-locked-folder.km5")) {
            // Refused for root as well: nobody may change the folder's entries.
            writeFile(n, "[Header]\r\n");
            QFile::setPermissions(m_files, QFile::ReadOwner | QFile::ExeOwner);
        }
        // Noted before the command, so that one check covers all the rows. For gone.km5 and Yes it
        // expects true && !true, so the file is gone; for locked.km5 true && !false, so it stays;
        // for absent.km5 it is false throughout.
        const bool existed = QFileInfo::exists(n);
        QList<QMessageBox::StandardButton> answers{QMessageBox::StandardButton(answer)};
        if (!report.isEmpty())
            answers << QMessageBox::Ok;
        QList<SeenBox> boxes(answers.size());
        DialogSeen dialog;
        answerFileDialog(n, &dialog, answers, &boxes);
        trigger("Delete");
        // Given back before the checks, which return on failure and would leave a folder that
        // cannot be emptied.
        QFile::setPermissions(m_files, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(dialog.title, QStringLiteral("Убить файл !!!"));
        QCOMPARE(boxes[0].text, QStringLiteral("Вы действительно хотите убить файл ") + n +
                                    QStringLiteral(" ???"));
        QCOMPARE(QFileInfo::exists(n), existed && !removed);
        if (!report.isEmpty())
            QCOMPARE(boxes[1].text, QStringLiteral("Файл ") + n + report);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(m_form->windowTitle(), TMainForm::initialCaption());
    }

    // Every file dialog lists passport files whatever the letter case of
    // their extension (files of the old system are named like A123.KM5).
    void dialogsListAnyCaseOfTheExtension_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("Open") << "Open";
        QTest::newRow("Write") << "Write";
        QTest::newRow("Delete") << "Delete";
    }
    void dialogsListAnyCaseOfTheExtension() {
        QFETCH(QString, action);
        // The last two must not be listed: notes.txt has another extension, and the file called
        // km5 has none, although its name is the extension.
        for (const char *name : {"A123.KM5", "b.km5", "c.Km5", "notes.txt", "km5"})
            writeFile(m_files + QLatin1Char('/') + QLatin1String(name), "[Header]\r\n");
        QStringList listed;
        bool sawDialog = false;
        // The references in the capture are sound because the callback runs inside trigger(),
        // while this function is still waiting for it.
        whenModal([&](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            // listView is the object name inside Qt's own file dialog. A native dialog has no such
            // child: sawDialog would then stay false and the check below would fail.
            auto *view =
                dialog ? dialog->findChild<QListView *>(QStringLiteral("listView")) : nullptr;
            if (view) {
                sawDialog = true;
                auto names = [view] {
                    QStringList found;
                    const QModelIndex root = view->rootIndex();
                    for (int row = 0; row < view->model()->rowCount(root); ++row)
                        found << view->model()->index(row, 0, root).data().toString();
                    // Sorted by character code, so the result does not depend on the order of the
                    // view. Capitals come first, which puts A123.KM5 before b.km5.
                    found.sort();
                    return found;
                };
                // The folder is read in the background; wait until it is.
                // A listing that never fills is reported below by the comparison.
                if (QTest::qWaitFor([&] { return names().size() >= 3; }, 5000))
                    QTest::qWait(50);
                listed = names();
            }
            // Closes whatever came up, file dialog or not; otherwise trigger() would never return.
            w->close();
        });
        trigger(action.toUtf8().constData());
        QVERIFY(sawDialog);
        QCOMPARE(listed, QStringList({QStringLiteral("A123.KM5"), QStringLiteral("b.km5"),
                                      QStringLiteral("c.Km5")}));
    }

    // The tool-bar buttons run the same commands as the menu.
    void toolbarSaveRunsWrite() {
        DialogSeen dialog;
        answerFileDialog(QString(), &dialog);
        m_form->findChild<QToolButton *>(QStringLiteral("SaveSpeedButton"))->click();
        // The title shows that the button led to Write. The command need not be carried through
        // for that.
        QCOMPARE(dialog.title, QStringLiteral("Записать файл (как)"));
    }

    // The current passport deleted or renamed away by another workstation:
    // Write asks first; No writes nothing, Yes creates it again.
    void writeAfterDeletedOrRenamed_data() {
        QTest::addColumn<bool>("renamed");
        QTest::addColumn<int>("answer");
        QTest::newRow("deleted, No") << false << int(QMessageBox::No);
        QTest::newRow("deleted, Yes") << false << int(QMessageBox::Yes);
        QTest::newRow("renamed, No") << true << int(QMessageBox::No);
        QTest::newRow("renamed, Yes") << true << int(QMessageBox::Yes);
    }
    void writeAfterDeletedOrRenamed() {
        QFETCH(bool, renamed);
        QFETCH(int, answer);
        const QString n = m_files + QStringLiteral("/shared.km5");
        const QString moved = m_files + QStringLiteral("/moved.km5");
        writeFile(n, "[Header]\r\nTown=Здесь\r\n");
        DialogSeen dialog;
        answerFileDialog(n, &dialog);
        trigger("Open");
        QCOMPARE(m_form->windowTitle(), n);
        // Either way the path is free again; after a rename the passport still exists under
        // another name.
        QVERIFY(renamed ? QFile::rename(n, moved) : QFile::remove(n));
        edit("OwnerFirmEdit")->setFieldText(QStringLiteral("Завод"));
        const bool yes = answer == QMessageBox::Yes;
        QList<QMessageBox::StandardButton> answers{QMessageBox::StandardButton(answer)};
        if (yes)
            answers << QMessageBox::Ok;
        QList<SeenBox> boxes(answers.size());
        answerFileDialog(ExtractFileName(n), &dialog, answers, &boxes);
        trigger("Write");
        QCOMPARE(boxes[0].text, QStringLiteral("Файл ") + n +
                                    QStringLiteral(" удалён или переименован на другом рабочем "
                                                   "месте после загрузки. Записать его снова?"));
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(QFile::exists(n), yes);
        // Writing must not follow the passport to its new name: the moved file keeps the bytes it
        // had, whatever the answer.
        if (renamed)
            QCOMPARE(readAll(moved), toCp1251(QStringLiteral("[Header]\r\nTown=Здесь\r\n")));
        if (!yes)
            return;
        // The report says created, not updated, because there was no file at the path any more.
        QCOMPARE(boxes[1].text, QStringLiteral("Создан файл ") + n);
        QCOMPARE(IniFile(n).ReadString(QStringLiteral("Header"), QStringLiteral("OwnerFirm"), {}),
                 QStringLiteral("Завод"));
    }

    // Two windows create one name: the one that comes second is asked, as
    // if the file had been there before, and No keeps the other's passport;
    // on a share without links (the name claimed by an exclusive create) too.
    void createdMeanwhileAsksToOverwrite_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("withoutLinks");
        QTest::newRow("No") << int(QMessageBox::No) << false;
        QTest::newRow("Yes") << int(QMessageBox::Yes) << false;
        QTest::newRow("share without links, No") << int(QMessageBox::No) << true;
        QTest::newRow("share without links, Yes") << int(QMessageBox::Yes) << true;
    }
    void createdMeanwhileAsksToOverwrite() {
        QFETCH(int, answer);
        QFETCH(bool, withoutLinks);
        const QString n = m_files + QStringLiteral("/noname.km5");
        takenMeanwhile = n;
        FileReplacement::setStepHook(takeTheNameFirst);
        if (withoutLinks)
            FileReplacement::setCallRefusal(noLinks);
        QList<SeenBox> boxes(1);
        DialogSeen dialog;
        answerFileDialog(ExtractFileName(n), &dialog, {QMessageBox::StandardButton(answer)},
                         &boxes);
        trigger("Write");
        FileReplacement::setStepHook(nullptr);
        FileReplacement::setCallRefusal(nullptr);
        QCOMPARE(boxes[0].text,
                 QStringLiteral("Файл ") + n +
                     QStringLiteral(" уже существует. Переписать данные в этот файл?"));
        QVERIFY(!QApplication::activeModalWidget());
        const bool yes = answer == QMessageBox::Yes;
        QCOMPARE(IniFile(n).ReadString(QStringLiteral("Header"), QStringLiteral("Town"), {}),
                 yes ? QStringLiteral("г. Энск") : QStringLiteral("Там"));
        QCOMPARE(m_form->windowTitle() == n, yes);
        // No hidden file is left behind.
        QCOMPARE(QDir(m_files).entryList(QDir::Files | QDir::Hidden), QStringList{"noname.km5"});
    }

private:
    // Opens the passport at path as the search window does (its OwnerFirm is
    // "НИИ"), changes OwnerFirm to "Завод" and writes it under the name
    // given in the file dialog.
    void openChangeAndWrite(const QString &path, const QString &name) {
        m_form->setCurrentCaption(path);
        m_form->loadPassport(path);
        // A check that fails here ends this helper alone; the calling test goes on to its own
        // checks.
        QCOMPARE(edit("OwnerFirmEdit")->text(), QStringLiteral("НИИ"));
        edit("OwnerFirmEdit")->setFieldText(QStringLiteral("Завод"));
        DialogSeen dialog;
        QList<SeenBox> boxes(1);
        answerFileDialog(name, &dialog, {QMessageBox::Ok}, &boxes);
        trigger("Write");
        // "Обновлен" with the full path shows that the typed name was matched to the current file.
        // A question or a "Создан" here would mean that it was taken for another one.
        QCOMPARE(boxes[0].text, QStringLiteral("Обновлен файл ") + path);
    }

    // The entries of "Последние файлы" as the menu shows them now.
    QStringList recentEntries() {
        auto *menu = m_form->findChild<QMenu *>(QStringLiteral("RecentFiles"));
        // Sent by hand, so that the menu fills its entries as before opening, without a popup on
        // the screen.
        emit menu->aboutToShow();
        QStringList texts;
        for (const QAction *a : menu->actions())
            texts << a->text();
        return texts;
    }
    // The name must be exactly the object name of an action in the window, letter case included.
    // findChild() gives null for any other name, and the call would then go through a null
    // pointer.
    void trigger(const char *action) {
        m_form->findChild<QAction *>(QString::fromUtf8(action))->trigger();
    }
    // Finds plain fields alone. The masked ones are of another class, and the result for their
    // names is null, so pastedControlCharactersNeverWritten() looks for a QLineEdit instead.
    PlainEdit *edit(const char *name) const {
        return m_form->findChild<PlainEdit *>(QString::fromUtf8(name));
    }

    std::unique_ptr<km5::test::MainWindowFixture> m_dir;
    // The full path without a slash at its end; the tests add one before a file name.
    QString m_files;
    // Declared after m_dir, so even without cleanup() the window would be destroyed before the
    // folder it works in.
    std::unique_ptr<TMainForm> m_form;
    QByteArray m_savedConfigHome;
};

QTEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
