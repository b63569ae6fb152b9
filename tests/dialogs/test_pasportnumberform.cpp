#include "dialogs/PasportNumberForm.h"
#include "document/LedgerRecord.h"
#include "document/NumberLedger.h"
#include "document/SettingsFile.h"
#include "platform/AppServices.h"
#include "platform/FileLock.h"
#include "platform/MaskEdit.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TypeText.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace km5;
using km5::test::answerMessageBox;
using km5::test::answerMessageBoxes;
using km5::test::SeenBox;

class TestPasportNumberForm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstOpeningWithoutStoredNumber();
    void opensOnTheCount_data();
    void opensOnTheCount();
    void storedNumberOutOfRange();
    void typedNumberBecomesTheCount();
    void lowerNumberAsksFirst_data();
    void lowerNumberAsksFirst();
    void countMovedOnDuringTheQuestion();
    void deletedDigitsKeepTheLastNumber();
    void pastedControlCharactersRefused_data();
    void pastedControlCharactersRefused();
    void closingStoresNothing();
    void escapeRestoresThenCloses();
    void failedWriteReportsAndCloses_data();
    void failedWriteReportsAndCloses();
    void countSetGoesIntoTheJournal();

private:
    void writeSettings(const QByteArray &bytes);
    QByteArray settingsBytes() const;
    void open(TPasportNumberForm &form);
    // Created by init() and destroyed by cleanup(), which removes the folder with the settings
    // file; a form must not be used beyond that.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPasportNumberForm::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    AppServices::setExeName(m_dir->filePath(QStringLiteral("km5")));
    resetLedgerNotice();
}

void TestPasportNumberForm::cleanup() {
    // A failed check leaves a test function at once, so the wait is put back here as well and
    // cannot leak into the next test.
    setSettingsLockWait(0);
    m_dir.reset();
}

// Opening with WriteOnly empties the file first, so the bytes given become the whole content. The
// local QFile closes on return, and only then is the content sure to be there for the form to
// read.
void TestPasportNumberForm::writeSettings(const QByteArray &bytes) {
    QFile ini(settingsFileName());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(bytes);
}

// Raw bytes show a rewrite that leaves the values equal but changes the layout, which the reading
// functions would hide. A missing file gives an empty array.
QByteArray TestPasportNumberForm::settingsBytes() const {
    QFile ini(settingsFileName());
    return ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray();
}

// Uses show() and not exec(), so control returns to the test while the dialog stays open. The form
// takes the count from the file at this point, so the file has to be prepared before the call.
void TestPasportNumberForm::open(TPasportNumberForm &form) {
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
}

void TestPasportNumberForm::firstOpeningWithoutStoredNumber() {
    TPasportNumberForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Установить текущий номер паспорта КМ-5"));
    open(form);
    // With no file the count is 0, padded to the four places of the field.
    QCOMPARE(form.numberMaskEdit()->fieldText(), QStringLiteral("0000"));
    QCOMPARE(form.label1()->text(), QStringLiteral("00000")); // the text did not change
    QCOMPARE(form.num(), 0);
    QTest::keyClick(form.numberMaskEdit(), Qt::Key_Return); // Enter presses OK
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(!QFile::exists(settingsFileName())); // nothing changed, nothing written
}

// The dialog shows the count, the last number issued, whatever
// Setting / Number holds; OK without a change writes nothing, so a count the
// field cannot show stays as it is.
void TestPasportNumberForm::opensOnTheCount_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("num");
    QTest::newRow("7") << QByteArray("7") << QStringLiteral("0007") << 7;
    // A 0x prefix is read as hexadecimal: 1 * 16 + 15 = 31.
    QTest::newRow("hexadecimal") << QByteArray("0x1F") << QStringLiteral("0031") << 31;
    // The text does not begin with a digit, so the whole value counts as 0 and the 6 at its end is
    // not picked out.
    QTest::newRow("not a number") << QByteArray("\xB9 0006") << QStringLiteral("0000") << 0;
    // The field has four places, so larger counts show as 9999, the highest it can hold; the
    // negative row below is raised to 0 in the same way.
    QTest::newRow("above 9999") << QByteArray("12345") << QStringLiteral("9999") << 9999;
    QTest::newRow("negative") << QByteArray("-5") << QStringLiteral("0000") << 0;
}

void TestPasportNumberForm::opensOnTheCount() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, field);
    QFETCH(int, num);
    TPasportNumberForm form;
    open(form);
    // The form has been open once before the file exists, so the values checked below can only
    // come from the second opening.
    form.close();
    writeSettings("[Setting]\r\nNumber=5\r\n[Header]\r\nNumber=" + stored + "\r\n");
    const QByteArray before = settingsBytes();
    open(form);
    QCOMPARE(form.numberMaskEdit()->fieldText(), field);
    QCOMPARE(form.num(), num);
    // In the row with 12345 the field holds 9999, less than the stored count, yet no question
    // comes up and the count is not lowered: without a change OK leaves the file alone.
    form.okButton()->click();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(settingsBytes(), before);
}

// A count of 12345 still loads in opensOnTheCount(), but 40000 raises an error on opening. The
// form then keeps the number of its previous opening, which is why it is first opened on 42.
void TestPasportNumberForm::storedNumberOutOfRange() {
    writeSettings("[Header]\r\nNumber=42\r\n");
    TPasportNumberForm form;
    open(form);
    QCOMPARE(form.label1()->text(), QStringLiteral("42"));
    form.close();
    writeSettings("[Header]\r\nNumber=40000\r\n");
    const QByteArray before = settingsBytes();
    SeenBox seen;
    // Arranged before open(), because the box comes up while the form is being shown.
    answerMessageBox(QMessageBox::Ok, &seen);
    open(form);
    QCOMPARE(seen.text, QStringLiteral("Range check error"));
    QCOMPARE(form.num(), 42);
    QCOMPARE(form.numberMaskEdit()->fieldText(), QStringLiteral("0042"));
    // Whatever is typed, OK leaves the count it could not read alone.
    QTest::keyClick(form.numberMaskEdit(), Qt::Key_Home);
    // From the first position the four digits overwrite the four in the field, so 0042 becomes
    // 0050.
    km5::test::typeText(form.numberMaskEdit(), QStringLiteral("0050"));
    QCOMPARE(form.num(), 50);
    form.okButton()->click();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(settingsBytes(), before);
}

void TestPasportNumberForm::typedNumberBecomesTheCount() {
    // Number under [Header] is not numeric, so the count is 0 and 120 is not below it: OK asks
    // nothing. Number under [Setting] is 3 and must be overwritten too.
    writeSettings("[Setting]\r\nFilePath=/data\r\nNumber=3\r\n[Header]\r\nNumber=\xB9 0006\r\n");
    TPasportNumberForm form;
    open(form);
    QTest::keyClick(form.numberMaskEdit(), Qt::Key_Home);
    km5::test::typeText(form.numberMaskEdit(), QStringLiteral("0120"));
    // The number and the label follow the typing at once; OK only stores them.
    QCOMPARE(form.num(), 120);
    QCOMPARE(form.label1()->text(), QStringLiteral("120"));
    form.okButton()->click();
    QCOMPARE(readSettingNumber(), 120);
    QCOMPARE(readNewPassportCount(), 120);
    // The path shares the [Setting] section with Number and has to survive the write.
    QCOMPARE(readFilePath(), QStringLiteral("/data"));
}

// A number below the count asks first; a count that another workstation
// moved on while the dialog or the question was open is asked about anew.
void TestPasportNumberForm::lowerNumberAsksFirst_data() {
    QTest::addColumn<QByteArray>("countAtOk"); // the file's count when OK is pressed
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<QMessageBox::StandardButton>>("answers");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<int>("countAfter"); // -1: nothing written
    // The numbers given out again run from the new number plus one to the count: for 5 and 120
    // that is 6 to 120.
    const QString q120 = QStringLiteral("Новый номер 5 меньше последнего выданного 120. Номера с 6 "
                                        "по 120 будут выданы повторно. Установить?");
    // The same rule for 150 and 160 gives 151 to 160.
    const QString q160 = QStringLiteral("Новый номер 150 меньше последнего выданного 160. Номера с "
                                        "151 по 160 будут выданы повторно. Установить?");
    QTest::newRow("Yes") << QByteArray("120") << "0005" << QList{QMessageBox::Yes}
                         << QStringList{q120} << 5;
    QTest::newRow("No") << QByteArray("120") << "0005" << QList{QMessageBox::No}
                        << QStringList{q120} << -1;
    // Escape counts as No: nothing is written and the dialog stays open.
    QTest::newRow("Esc") << QByteArray("120") << "0005" << QList{QMessageBox::Escape}
                         << QStringList{q120} << -1;
    QTest::newRow("higher than the count: no question")
        << QByteArray("120") << "0150" << QList<QMessageBox::StandardButton>{} << QStringList{}
        << 150;
    // The form opened on 120, so 150 looked higher; by the time of OK the file says 160. The
    // question appears only if OK compares with the file and not with the count read on opening.
    QTest::newRow("count passed the typed number before OK")
        << QByteArray("160") << "0150" << QList{QMessageBox::Yes} << QStringList{q160} << 150;
}

void TestPasportNumberForm::lowerNumberAsksFirst() {
    QFETCH(QByteArray, countAtOk);
    QFETCH(QString, typed);
    QFETCH(QList<QMessageBox::StandardButton>, answers);
    QFETCH(QStringList, questions);
    QFETCH(int, countAfter);
    // This is the count the form opens on; the file is written again before OK with the count of
    // the data row.
    writeSettings("[Setting]\r\nNumber=120\r\n[Header]\r\nNumber=120\r\n");
    TPasportNumberForm form;
    open(form);
    QCOMPARE(form.numberMaskEdit()->fieldText(), QStringLiteral("0120"));
    QTest::keyClick(form.numberMaskEdit(), Qt::Key_Home);
    km5::test::typeText(form.numberMaskEdit(), typed);
    writeSettings("[Setting]\r\nNumber=" + countAtOk + "\r\n[Header]\r\nNumber=" + countAtOk +
                  "\r\n");
    // Taken after the second write, so a refusal is compared with the file as the other
    // workstation left it.
    const QByteArray before = settingsBytes();
    QList<SeenBox> boxes(answers.size());
    // One answer is lined up per expected question, before the click that will block in them.
    answerMessageBoxes(answers, &boxes);
    form.okButton()->click();
    QCOMPARE(boxes.size(), questions.size());
    for (qsizetype i = 0; i < questions.size(); ++i) {
        QCOMPARE(boxes[i].text, questions[i]);
        QCOMPARE(int(boxes[i].icon), int(QMessageBox::NoIcon));
        // The inner parentheses keep the comma in the braces from splitting the macro's arguments.
        QCOMPARE(boxes[i].buttons, (QList{QMessageBox::Yes, QMessageBox::No}));
    }
    if (countAfter < 0) {
        QCOMPARE(settingsBytes(), before);
        QVERIFY(form.isVisible()); // the number can be corrected
        QCOMPARE(form.num(), typed.toInt());
        form.close();
        // The checks below are for a stored number only, so a refused one ends here, after the
        // form has been closed by hand.
        return;
    }
    QVERIFY(!form.isVisible());
    QCOMPARE(readNewPassportCount(), countAfter);
    QCOMPARE(readSettingNumber(), countAfter);
}

// Another workstation issues numbers while the question is open: the
// answer covered only the count it named, so the new count is asked about.
void TestPasportNumberForm::countMovedOnDuringTheQuestion() {
    writeSettings("[Header]\r\nNumber=120\r\n");
    TPasportNumberForm form;
    open(form);
    QTest::keyClick(form.numberMaskEdit(), Qt::Key_Home);
    km5::test::typeText(form.numberMaskEdit(), QStringLiteral("0005"));
    QList<SeenBox> later(1);
    // The callback runs inside okButton()->click(), while the first question is open. It captures
    // by reference, so the list for the second box is declared outside and outlives the click.
    km5::test::whenModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        // A failure here leaves only the lambda, not the test function.
        QVERIFY(box);
        QVERIFY(box->text().contains(QStringLiteral("последнего выданного 120.")));
        writeSettings("[Header]\r\nNumber=130\r\n");
        // The second answer has to be waiting before Yes is pressed, since that press leads
        // straight to the question about 130.
        answerMessageBoxes({QMessageBox::Yes}, &later);
        box->button(QMessageBox::Yes)->click();
    });
    form.okButton()->click();
    QCOMPARE(later[0].text, QStringLiteral("Новый номер 5 меньше последнего выданного 130. Номера "
                                           "с 6 по 130 будут выданы повторно. Установить?"));
    // The second Yes named the count then in the file, so 5 is stored without a third question.
    QCOMPARE(readNewPassportCount(), 5);
    QVERIFY(!form.isVisible());
}

void TestPasportNumberForm::deletedDigitsKeepTheLastNumber() {
    writeSettings("[Header]\r\nNumber=7\r\n");
    TPasportNumberForm form;
    open(form);
    MaskEdit *edit = form.numberMaskEdit();
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_Delete); // " 007" still converts
    QCOMPARE(form.num(), 7);
    SeenBox seen;
    // Arranged only now: the first deletion left a text that converts and brought no box, while
    // emptying the field reports the error during the key press itself.
    answerMessageBox(QMessageBox::Ok, &seen);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, QStringLiteral("'") + edit->fieldText() +
                            QStringLiteral("' is not a valid integer value"));
    QCOMPARE(edit->fieldText().trimmed(), QString());
    // A text that does not convert leaves the last good number in place, so the form never holds
    // an undefined one.
    QCOMPARE(form.num(), 7);
    QCOMPARE(form.label1()->text(), QStringLiteral("7"));
    // One digit among blanks converts again. As 9 is above the stored 7, OK asks nothing.
    km5::test::typeText(edit, QStringLiteral("9"));
    QCOMPARE(form.num(), 9);
    form.okButton()->click();
    QCOMPARE(readNewPassportCount(), 9);
}

// Only the digits of a paste go in; the stored file stays free of control
// characters.
void TestPasportNumberForm::pastedControlCharactersRefused_data() {
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("field");
    QTest::newRow("NUL between digits")
        << QString(QStringLiteral("01") + QChar(u'\0') + QStringLiteral("23")) << "0123";
    // The literal is split after \x1b and \x7f because the digits 5 and 6 would otherwise be read
    // as part of the hex escapes. What remains is 0, 4, 5, 6.
    QTest::newRow("line ends, tab, escape, DEL") << "\r\n0\t4\x1b"
                                                    "5\x7f"
                                                    "6\n"
                                                 << "0456";
    // Nothing is left to insert, so the field keeps 0007 and OK finds no change.
    QTest::newRow("NUL alone") << QString(QChar(u'\0')) << "0007";
}

void TestPasportNumberForm::pastedControlCharactersRefused() {
    QFETCH(QString, clip);
    QFETCH(QString, field);
    // Both numbers start at 7, and no row ends below it, so OK never stops at a question.
    writeSettings("[Setting]\r\nNumber=7\r\n[Header]\r\nNumber=7\r\n");
    TPasportNumberForm form;
    open(form);
    QGuiApplication::clipboard()->setText(clip);
    QTest::keyClick(form.numberMaskEdit(), Qt::Key_Home);
    QTest::keySequence(form.numberMaskEdit(), QKeySequence::Paste);
    QCOMPARE(form.numberMaskEdit()->fieldText(), field);
    form.okButton()->click();
    QCOMPARE(readNewPassportCount(), field.toInt());
    QCOMPARE(readSettingNumber(), field.toInt());
    QFile ini(settingsFileName());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray bytes = ini.readAll();
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and fail
    // the comparison. CR and LF are allowed as the line ends of the file.
    for (const char c : bytes)
        QVERIFY(static_cast<unsigned char>(c) >= 0x20 || c == '\r' || c == '\n');
}

void TestPasportNumberForm::closingStoresNothing() {
    writeSettings("[Header]\r\nNumber=7\r\n");
    TPasportNumberForm form;
    open(form);
    QTest::keyClick(form.numberMaskEdit(), Qt::Key_Home);
    km5::test::typeText(form.numberMaskEdit(), QStringLiteral("0099"));
    form.close();
    QCOMPARE(readNewPassportCount(), 7);
    // The file has no [Setting] section, so 0 shows that closing did not add one with 99.
    QCOMPARE(readSettingNumber(), 0);
    open(form); // the next opening reads the stored number again
    QCOMPARE(form.numberMaskEdit()->fieldText(), QStringLiteral("0007"));
    QCOMPARE(form.num(), 7);
}

// Esc in the number field first brings back its text; an Esc that changes
// nothing closes the dialog, storing nothing.
void TestPasportNumberForm::escapeRestoresThenCloses() {
    writeSettings("[Header]\r\nNumber=7\r\n");
    const QByteArray before = settingsBytes();
    TPasportNumberForm form;
    open(form);
    // A widget has keyboard focus only in the active window, so hasFocus() below would be
    // unreliable after mere exposure.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    MaskEdit *edit = form.numberMaskEdit();
    QVERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Home);
    km5::test::typeText(edit, QStringLiteral("0099"));
    QTest::keyClick(edit, Qt::Key_Escape);
    // The field goes back to the text it had on opening, so the 0099 is gone before the second Esc
    // closes the form.
    QCOMPARE(edit->fieldText(), QStringLiteral("0007"));
    QVERIFY(form.isVisible());
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QCOMPARE(settingsBytes(), before);
}

// A failed write, or another workstation keeping the settings file locked:
// the error box, nothing stored, and the dialog closes.
void TestPasportNumberForm::failedWriteReportsAndCloses_data() {
    QTest::addColumn<bool>("locked");
    QTest::newRow("unwritable") << false;
    QTest::newRow("locked elsewhere") << true;
}

void TestPasportNumberForm::failedWriteReportsAndCloses() {
    QFETCH(bool, locked);
    // The name has to change before the lock is built, because the lock takes the settings path at
    // construction.
    if (!locked)
        AppServices::setExeName(m_dir->filePath(QStringLiteral("gone/km5")));
    // Building the object locks nothing; in the unwritable row it stays unused.
    FileLock other(settingsFileName());
    if (locked) {
        QVERIFY(other.lock(0));
        setSettingsLockWait(100);
    }
    TPasportNumberForm form;
    open(form);
    QTest::keyClick(form.numberMaskEdit(), Qt::Key_Home);
    // The number must really change, since OK without a change writes nothing and no error could
    // appear. The count is 0 here, so 5 raises no question before the write.
    km5::test::typeText(form.numberMaskEdit(), QStringLiteral("0005"));
    SeenBox seen;
    answerMessageBox(QMessageBox::Ok, &seen);
    form.okButton()->click();
    setSettingsLockWait(0);
    QCOMPARE(seen.text, (locked ? QStringLiteral("Файл настроек занят другим рабочим местом: ")
                                : QStringLiteral("Unable to write to ")) +
                            settingsFileName());
    // The dialog ends as accepted although nothing was stored; the error box is the only sign of
    // the failure.
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(!form.isVisible());
    QCOMPARE(QFileInfo(settingsFileName()).size(), 0); // missing, or as the lock made it
}

// A count set by OK goes into the journal of numbers, from and to; where the
// journal cannot be written the count is set all the same and the user is
// told once which file and why.
void TestPasportNumberForm::countSetGoesIntoTheJournal() {
    writeSettings("[Header]\r\nNumber=12\r\n");
    TPasportNumberForm form;
    open(form);
    QTest::keyClick(form.numberMaskEdit(), Qt::Key_Home);
    km5::test::typeText(form.numberMaskEdit(), QStringLiteral("0020"));
    form.okButton()->click();
    QCOMPARE(readNewPassportCount(), 20);
    const QString journal = m_dir->filePath(QStringLiteral("km5-номера.csv"));
    const LedgerReading read = readLedger(journal);
    // The journal this makes starts at the count it found.
    QCOMPARE(read.records.size(), std::size_t(2));
    QCOMPARE(int(read.records[0].kind), int(LedgerKind::Started));
    QCOMPARE(read.records[0].number, 12);
    QCOMPARE(int(read.records[1].kind), int(LedgerKind::CountSet));
    QCOMPARE(read.records[1].from, 12);
    QCOMPARE(read.records[1].number, 20);

    QVERIFY(QFile::remove(journal));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("km5-номера.csv")));
    open(form);
    QTest::keyClick(form.numberMaskEdit(), Qt::Key_Home);
    km5::test::typeText(form.numberMaskEdit(), QStringLiteral("0030"));
    SeenBox told;
    answerMessageBox(QMessageBox::Ok, &told);
    form.okButton()->click();
    QCOMPARE(readNewPassportCount(), 30);
    QVERIFY(told.text.startsWith(QStringLiteral("Журнал номеров паспортов ") + journal +
                                 QStringLiteral(" не записан: на месте файла папка.")));
    QVERIFY(!form.isVisible());
}

QTEST_MAIN(TestPasportNumberForm)
#include "test_pasportnumberform.moc"
