#include "dialogs/FilePathForm.h"
#include "document/SettingsFile.h"
#include "platform/AppServices.h"
#include "platform/FileLock.h"
#include "platform/PlainEdit.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TypeText.h"

#include <QClipboard>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace km5;
using km5::test::answerMessageBox;
using km5::test::SeenBox;

namespace {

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
    void okStoresTheExecutablesFolderWithoutTyping();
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
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFilePathForm::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    AppServices::setExeName(m_dir->filePath(QStringLiteral("km5")));
}

void TestFilePathForm::cleanup() {
    m_dir.reset();
}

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

void TestFilePathForm::okStoresTheExecutablesFolderWithoutTyping() {
    QFile ini(settingsFileName());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Setting]\r\nFilePath=/somewhere/else\r\nNumber=5\r\n");
    ini.close();
    TFilePathForm form;
    open(form);
    QTest::mouseClick(form.okButton(), Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(!form.isVisible());
    QCOMPARE(readFilePath(), m_dir->path() + QLatin1Char('/'));
    QCOMPARE(readSettingNumber(), 5);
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
    QVERIFY(!QFile::exists(settingsFileName()));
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
    QTest::newRow("tab, escape, DEL")
        << QStringLiteral("/da\tta\x1b/k\x7fm5") << QStringLiteral("/data/km5");
}

void TestFilePathForm::pastedControlCharactersRefused() {
    QFETCH(QString, clip);
    QFETCH(QString, stored);
    QFile ini(settingsFileName());
    QVERIFY(ini.open(QIODevice::WriteOnly));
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
    QCOMPARE(form.filePathEdit()->text(), stored);
    form.okButton()->click();
    QCOMPARE(readFilePath(), stored);
}

void TestFilePathForm::failedWriteReportsAndCloses() {
    // The settings file would lie in a folder that does not exist.
    AppServices::setExeName(m_dir->filePath(QStringLiteral("gone/km5")));
    TFilePathForm form;
    open(form);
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

QTEST_MAIN(TestFilePathForm)
#include "test_filepathform.moc"
