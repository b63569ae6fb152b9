#include "dialogs/PasportNumberForm.h"
#include "document/SettingsFile.h"
#include "platform/AppServices.h"
#include "platform/MaskEdit.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TypeText.h"

#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace km5;
using km5::test::answerMessageBox;
using km5::test::SeenBox;

class TestPasportNumberForm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstOpeningWithoutStoredNumber();
    void opensOnTheStoredNumber_data();
    void opensOnTheStoredNumber();
    void storedNumberOutOfRange();
    void typedNumberBecomesTheNextPassportsCount();
    void deletedDigitsKeepTheLastNumber();
    void pastedControlCharactersRefused_data();
    void pastedControlCharactersRefused();
    void closingStoresNothing();
    void failedWriteReportsAndCloses();

private:
    void writeSettings(const QByteArray &bytes);
    void open(TPasportNumberForm &form);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPasportNumberForm::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    AppServices::setExeName(m_dir->filePath(QStringLiteral("km5")));
}

void TestPasportNumberForm::cleanup() {
    m_dir.reset();
}

void TestPasportNumberForm::writeSettings(const QByteArray &bytes) {
    QFile ini(settingsFileName());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(bytes);
}

void TestPasportNumberForm::open(TPasportNumberForm &form) {
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
}

void TestPasportNumberForm::firstOpeningWithoutStoredNumber() {
    TPasportNumberForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Установить текущий номер паспорта КМ-5"));
    open(form);
    QCOMPARE(form.numberMaskEdit()->fieldText(), QStringLiteral("0000"));
    QCOMPARE(form.label1()->text(), QStringLiteral("00000")); // the text did not change
    QCOMPARE(form.num(), 0);
    QTest::keyClick(form.numberMaskEdit(), Qt::Key_Return); // Enter presses OK
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(readSettingNumber(), 0);
    QCOMPARE(readNewPassportCount(), 0);
    QVERIFY(QFile::exists(settingsFileName()));
}

void TestPasportNumberForm::opensOnTheStoredNumber_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("num");
    QTest::newRow("7") << QByteArray("7") << QStringLiteral("0007") << 7;
    QTest::newRow("hexadecimal") << QByteArray("0x1F") << QStringLiteral("0031") << 31;
    QTest::newRow("not a number") << QByteArray("№ 0006") << QStringLiteral("0000") << 0;
    // Beyond the four-digit field: the nearest number it can show.
    QTest::newRow("above 9999") << QByteArray("12345") << QStringLiteral("9999") << 9999;
    QTest::newRow("negative") << QByteArray("-5") << QStringLiteral("0000") << 0;
}

void TestPasportNumberForm::opensOnTheStoredNumber() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, field);
    QFETCH(int, num);
    TPasportNumberForm form;
    open(form);
    form.close();
    writeSettings("[Setting]\r\nNumber=" + stored + "\r\n");
    open(form);
    QCOMPARE(form.numberMaskEdit()->fieldText(), field);
    QCOMPARE(form.num(), num);
    form.okButton()->click();
    QCOMPARE(readSettingNumber(), num);
}

void TestPasportNumberForm::storedNumberOutOfRange() {
    writeSettings("[Setting]\r\nNumber=42\r\n");
    TPasportNumberForm form;
    open(form);
    QCOMPARE(form.label1()->text(), QStringLiteral("42"));
    form.close();
    writeSettings("[Setting]\r\nNumber=40000\r\n");
    SeenBox seen;
    answerMessageBox(QMessageBox::Ok, &seen);
    open(form);
    QCOMPARE(seen.text, QStringLiteral("Range check error"));
    QCOMPARE(form.num(), 42);
    QCOMPARE(form.numberMaskEdit()->fieldText(), QStringLiteral("0042"));
}

void TestPasportNumberForm::typedNumberBecomesTheNextPassportsCount() {
    writeSettings("[Setting]\r\nFilePath=/data\r\nNumber=3\r\n[Header]\r\nNumber=\xB9 0006\r\n");
    TPasportNumberForm form;
    open(form);
    QTest::keyClick(form.numberMaskEdit(), Qt::Key_Home);
    km5::test::typeText(form.numberMaskEdit(), QStringLiteral("0120"));
    QCOMPARE(form.num(), 120);
    QCOMPARE(form.label1()->text(), QStringLiteral("120"));
    form.okButton()->click();
    QCOMPARE(readSettingNumber(), 120);
    QCOMPARE(readNewPassportCount(), 120);
    QCOMPARE(readFilePath(), QStringLiteral("/data"));
}

void TestPasportNumberForm::deletedDigitsKeepTheLastNumber() {
    writeSettings("[Setting]\r\nNumber=7\r\n");
    TPasportNumberForm form;
    open(form);
    MaskEdit *edit = form.numberMaskEdit();
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_Delete); // " 007" still converts
    QCOMPARE(form.num(), 7);
    SeenBox seen;
    answerMessageBox(QMessageBox::Ok, &seen);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, QStringLiteral("'") + edit->fieldText() +
                            QStringLiteral("' is not a valid integer value"));
    QCOMPARE(edit->fieldText().trimmed(), QString());
    QCOMPARE(form.num(), 7);
    QCOMPARE(form.label1()->text(), QStringLiteral("7"));
    form.okButton()->click();
    QCOMPARE(readSettingNumber(), 7);
}

// Only the digits of a paste go in; the stored file stays free of control
// characters.
void TestPasportNumberForm::pastedControlCharactersRefused_data() {
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("field");
    QTest::newRow("NUL between digits")
        << QString(QStringLiteral("01") + QChar(u'\0') + QStringLiteral("23")) << "0123";
    QTest::newRow("line ends, tab, escape, DEL") << "\r\n0\t4\x1b"
                                                    "5\x7f"
                                                    "6\n"
                                                 << "0456";
    QTest::newRow("NUL alone") << QString(QChar(u'\0')) << "0007";
}

void TestPasportNumberForm::pastedControlCharactersRefused() {
    QFETCH(QString, clip);
    QFETCH(QString, field);
    writeSettings("[Setting]\r\nNumber=7\r\n");
    TPasportNumberForm form;
    open(form);
    QGuiApplication::clipboard()->setText(clip);
    QTest::keyClick(form.numberMaskEdit(), Qt::Key_Home);
    QTest::keySequence(form.numberMaskEdit(), QKeySequence::Paste);
    QCOMPARE(form.numberMaskEdit()->fieldText(), field);
    form.okButton()->click();
    QCOMPARE(readSettingNumber(), field.toInt());
    QFile ini(settingsFileName());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray bytes = ini.readAll();
    for (const char c : bytes)
        QVERIFY(static_cast<unsigned char>(c) >= 0x20 || c == '\r' || c == '\n');
}

void TestPasportNumberForm::closingStoresNothing() {
    writeSettings("[Setting]\r\nNumber=7\r\n");
    TPasportNumberForm form;
    open(form);
    QTest::keyClick(form.numberMaskEdit(), Qt::Key_Home);
    km5::test::typeText(form.numberMaskEdit(), QStringLiteral("0099"));
    form.close();
    QCOMPARE(readSettingNumber(), 7);
    QCOMPARE(readNewPassportCount(), 0);
    open(form); // the next opening reads the stored number again
    QCOMPARE(form.numberMaskEdit()->fieldText(), QStringLiteral("0007"));
    QCOMPARE(form.num(), 7);
}

void TestPasportNumberForm::failedWriteReportsAndCloses() {
    AppServices::setExeName(m_dir->filePath(QStringLiteral("gone/km5")));
    TPasportNumberForm form;
    open(form);
    SeenBox seen;
    answerMessageBox(QMessageBox::Ok, &seen);
    form.okButton()->click();
    QCOMPARE(seen.text, QStringLiteral("Unable to write to ") + settingsFileName());
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(!form.isVisible());
    QVERIFY(!QFile::exists(settingsFileName()));
}

QTEST_MAIN(TestPasportNumberForm)
#include "test_pasportnumberform.moc"
