#include "dialogs/FilePathForm.h"
#include "document/SettingsFile.h"
#include "platform/AppServices.h"
#include "platform/FileLock.h"
#include "platform/PlainEdit.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TypeText.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace km5;
using km5::test::answerMessageBox;
using km5::test::ModalWatch;
using km5::test::SeenBox;

namespace {

// A file that cannot be opened gives the same empty array as an empty one, so a missing settings
// file can be checked with isEmpty().
QByteArray fileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestFilePathForm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void builtAsDesigned();
    void okWithoutAChangeWritesNothing_data();
    void okWithoutAChangeWritesNothing();
    void secondWorkstationKeepsTheLabsPath();
    void okStoresTheTypedTextUnchanged_data();
    void okStoresTheTypedTextUnchanged();
    void closingStoresNothingAndKeepsTheText();
    void pastedControlCharactersRefused_data();
    void pastedControlCharactersRefused();
    void longPathStoredAsReadBack_data();
    void longPathStoredAsReadBack();
    void failedWriteReportsAndCloses();
    void busySettingsFileReportsAndCloses();

private:
    void open(TFilePathForm &form);
    // Owns the folder of the running test; Qt Test calls init() and cleanup() around every data
    // row too, so rows do not see one another's settings.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFilePathForm::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // No file named km5 is created: only the path counts.
    AppServices::setExeName(m_dir->filePath(QStringLiteral("km5")));
}

void TestFilePathForm::cleanup() {
    m_dir.reset();
}

// A failed QVERIFY here returns from this helper only; the calling test is marked as failed but
// runs on.
void TestFilePathForm::open(TFilePathForm &form) {
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
}

void TestFilePathForm::builtAsDesigned() {
    TFilePathForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Установить путь к файлам ПАСПОРТов"));
    QCOMPARE(form.filePathEdit()->text(), m_dir->path() + QLatin1Char('/'));
    QCOMPARE(form.okButton()->text(), QStringLiteral("OK"));
    QVERIFY(form.okButton()->isDefault());
    QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    // The OK button of a bitmap button: the style's OK icon, there when shown.
    open(form);
    QVERIFY(!form.okButton()->icon().isNull());
}

// The field shows the stored path (Windows-1251 in the file; the program's
// folder when none is stored), and OK on it as shown leaves the settings file's bytes alone.
void TestFilePathForm::okWithoutAChangeWritesNothing_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a stored path")
        << QByteArray("[Setting]\r\nFilePath=/mnt/lab/\xef\xe0\xf1\xef\xee\xf0\xf2\xe0/\r\n"
                      "Number=5\r\n")
        << QStringLiteral("/mnt/lab/паспорта/");
    QTest::newRow("a folder that is not there")
        << QByteArray("[Setting]\r\nFilePath=/\xed\xe5\xf2/\xf2\xe0\xea\xee\xe9/\r\n")
        << QStringLiteral("/нет/такой/");
    QTest::newRow("none stored") << QByteArray("[Setting]\r\nNumber=5\r\n") << QString();
    QTest::newRow("no settings file") << QByteArray() << QString();
}

void TestFilePathForm::okWithoutAChangeWritesNothing() {
    QFETCH(QByteArray, settings);
    QFETCH(QString, shown);
    if (!settings.isEmpty()) {
        QFile ini(settingsFileName());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(settings);
        ini.close();
    }
    TFilePathForm form;
    open(form);
    QCOMPARE(form.filePathEdit()->text(),
             shown.isEmpty() ? m_dir->path() + QLatin1Char('/') : shown);
    SeenBox seen;
    ModalWatch watch = answerMessageBox(QMessageBox::Ok, &seen);
    QTest::keyClick(form.filePathEdit(), Qt::Key_Return);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(!form.isVisible());
    watch.disarm();
    QVERIFY(!seen.shown);
    if (settings.isEmpty())
        QVERIFY(!QFile::exists(settingsFileName()));
    else
        QCOMPARE(fileBytes(settingsFileName()), settings);
}

// The README's shared set-up: a second workstation's program folder links
// its settings file to the lab's. Its dialog shows the lab's path, not a
// folder of its own; a path the first workstation (another process) sets
// while the dialog is open survives an OK without typing there, and the
// next opening shows it.
void TestFilePathForm::secondWorkstationKeepsTheLabsPath() {
    const QString shared = m_dir->filePath(QStringLiteral("share/km5.ini"));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("share"))));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("first"))));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("second"))));
    const QByteArray lab("[Setting]\r\nFilePath=/mnt/lab/passports/\r\n[Header]\r\nNumber=41\r\n");
    {
        QFile ini(shared);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(lab);
    }
    QVERIFY(QFile::link(shared, m_dir->filePath(QStringLiteral("first/km5.ini"))));
    QVERIFY(QFile::link(shared, m_dir->filePath(QStringLiteral("second/km5.ini"))));
    AppServices::setExeName(m_dir->filePath(QStringLiteral("second/km5")));

    TFilePathForm form;
    open(form);
    QCOMPARE(form.filePathEdit()->text(), QStringLiteral("/mnt/lab/passports/"));
    form.okButton()->click();
    QCOMPARE(fileBytes(shared), lab);

    open(form);
    QProcess first;
    first.start(QStringLiteral(KM5_SETTINGS_WORKER),
                {m_dir->filePath(QStringLiteral("first/km5")), QStringLiteral("filepath"),
                 QStringLiteral("1")});
    QVERIFY(first.waitForStarted());
    first.write("go\n");
    first.closeWriteChannel();
    QVERIFY(first.waitForFinished(30000));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(readFilePath(), QStringLiteral("/share/1/"));
    const QByteArray changed = fileBytes(shared);
    form.okButton()->click();
    QCOMPARE(fileBytes(shared), changed);
    QVERIFY(QFileInfo(m_dir->filePath(QStringLiteral("second/km5.ini"))).isSymLink());

    open(form);
    QCOMPARE(form.filePathEdit()->text(), QStringLiteral("/share/1/"));
    form.close();
}

void TestFilePathForm::okStoresTheTypedTextUnchanged_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("no trailing separator") << QStringLiteral("/data/km5");
    QTest::newRow("trailing separator") << QStringLiteral("/data/km5/");
    QTest::newRow("no such folder, Cyrillic") << QStringLiteral("/нет/такой папки");
}

void TestFilePathForm::okStoresTheTypedTextUnchanged() {
    QFETCH(QString, typed);
    TFilePathForm form;
    open(form);
    // The field is already filled; without the selection the typed text would be added to the
    // folder instead of replacing it.
    form.filePathEdit()->selectAll();
    km5::test::typeText(form.filePathEdit(), typed);
    QTest::keyClick(form.filePathEdit(), Qt::Key_Return); // Enter presses OK
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(readFilePath(), typed);
}

void TestFilePathForm::closingStoresNothingAndKeepsTheText() {
    TFilePathForm form;
    open(form);
    form.filePathEdit()->selectAll();
    km5::test::typeText(form.filePathEdit(), QStringLiteral("/typed"));
    form.close();
    // Absence proves that nothing was written, because init() left the folder empty.
    QVERIFY(!QFile::exists(settingsFileName()));
    // The same form object is shown again, so the typed text has to live in the form and showing
    // it must not refill the field.
    open(form);
    QCOMPARE(form.filePathEdit()->text(), QStringLiteral("/typed"));
    form.okButton()->click();
    QCOMPARE(readFilePath(), QStringLiteral("/typed"));
}

// A pasted path keeps everything but its control characters; a NUL never
// reaches the settings file, which stays readable.
void TestFilePathForm::pastedControlCharactersRefused_data() {
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("stored");
    QTest::newRow("NUL inside") << QString(QStringLiteral("/data/") + QChar(u'\0') +
                                           QStringLiteral("паспорта"))
                                << QStringLiteral("/data/паспорта");
    QTest::newRow("NUL at the end")
        << QString(QStringLiteral("/data/") + QChar(u'\0')) << QStringLiteral("/data/");
    QTest::newRow("copied with its line end")
        << QStringLiteral("/data/km5\r\n") << QStringLiteral("/data/km5");
    // A hex escape takes in every hex digit that follows, so \x1b is followed by a slash and \x7f
    // by an m, which end it.
    QTest::newRow("tab, escape, DEL")
        << QStringLiteral("/da\tta\x1b/k\x7fm5") << QStringLiteral("/data/km5");
}

void TestFilePathForm::pastedControlCharactersRefused() {
    QFETCH(QString, clip);
    QFETCH(QString, stored);
    QFile ini(settingsFileName());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Number stands in two sections with different values, 5 and 12, so a write that mixed up the
    // sections would show.
    ini.write("[Setting]\r\nNumber=5\r\n[Header]\r\nNumber=12\r\n");
    ini.close();
    TFilePathForm form;
    open(form);
    form.filePathEdit()->selectAll();
    QGuiApplication::clipboard()->setText(clip);
    QTest::keySequence(form.filePathEdit(), QKeySequence::Paste);
    QCOMPARE(form.filePathEdit()->text(), stored);
    form.okButton()->click();
    QCOMPARE(readFilePath(), stored);
    QCOMPARE(readSettingNumber(), 5);
    QCOMPARE(readNewPassportCount(), 12);
    QVERIFY(!fileBytes(settingsFileName()).contains('\0'));
}

// A path is a short string: typing stops at 255 characters, and a longer
// path the program put in the field is stored as it reads back.
void TestFilePathForm::longPathStoredAsReadBack_data() {
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("stored");
    // One slash and 299 letters make 300 characters; left(255) keeps the slash and 254 letters.
    const QString longPath = QStringLiteral("/") + QString(299, u'п');
    QTest::newRow("typed") << true << longPath << longPath.left(255);
    QTest::newRow("pasted") << false << longPath << longPath.left(255);
    QTest::newRow("exactly 255 typed") << true << longPath.left(255) << longPath.left(255);
}

void TestFilePathForm::longPathStoredAsReadBack() {
    QFETCH(bool, typed);
    QFETCH(QString, path);
    QFETCH(QString, stored);
    TFilePathForm form;
    open(form);
    form.filePathEdit()->selectAll();
    if (typed) {
        km5::test::typeText(form.filePathEdit(), path);
    } else {
        QGuiApplication::clipboard()->setText(path);
        QTest::keySequence(form.filePathEdit(), QKeySequence::Paste);
    }
    // The cut is made in the field itself, before OK, so the user sees exactly what will be
    // stored.
    QCOMPARE(form.filePathEdit()->text(), stored);
    form.okButton()->click();
    QCOMPARE(readFilePath(), stored);
}

void TestFilePathForm::failedWriteReportsAndCloses() {
    // The settings file would lie in a folder that does not exist.
    AppServices::setExeName(m_dir->filePath(QStringLiteral("gone/km5")));
    TFilePathForm form;
    open(form);
    form.filePathEdit()->selectAll();
    km5::test::typeText(form.filePathEdit(), QStringLiteral("/data/km5/"));
    SeenBox seen;
    answerMessageBox(QMessageBox::Ok, &seen);
    form.okButton()->click();
    QCOMPARE(seen.text, QStringLiteral("Unable to write to ") + settingsFileName());
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(!form.isVisible());
    QVERIFY(fileBytes(settingsFileName()).isEmpty());
}

// Another workstation keeps the settings file locked past the wait: the
// error box, the file as it was, and the dialog closes.
void TestFilePathForm::busySettingsFileReportsAndCloses() {
    QFile ini(settingsFileName());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Setting]\r\nFilePath=/before\r\n");
    ini.close();
    FileLock other(settingsFileName());
    QVERIFY(other.lock(0));
    setSettingsLockWait(100);
    TFilePathForm form;
    open(form);
    form.filePathEdit()->selectAll();
    km5::test::typeText(form.filePathEdit(), QStringLiteral("/after/"));
    SeenBox seen;
    answerMessageBox(QMessageBox::Ok, &seen);
    form.okButton()->click();
    setSettingsLockWait(0);
    QCOMPARE(seen.text,
             QStringLiteral("Файл настроек занят другим рабочим местом: ") + settingsFileName());
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QVERIFY(!form.isVisible());
    QCOMPARE(fileBytes(settingsFileName()), QByteArray("[Setting]\r\nFilePath=/before\r\n"));
}

// Widgets need the QApplication that this macro creates. The moc output is included below it
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestFilePathForm)
#include "test_filepathform.moc"
