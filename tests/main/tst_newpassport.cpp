#include "document/FieldCatalogue.h"
#include "document/LedgerRecord.h"
#include "document/NumberLedger.h"
#include "document/SettingsFile.h"
#include "main/MainForm.h"
#include "platform/AppServices.h"
#include "platform/FileLock.h"
#include "platform/IniDocument.h"
#include "platform/IniFile.h"
#include "platform/PlainEdit.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalAnswer.h"

#include <memory>
#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace km5;
using km5::test::answerMessageBoxes;
using km5::test::SeenBox;

namespace {

const QString Header = QStringLiteral("Header");
const QString Setting = QStringLiteral("Setting");
// The same key stands in two sections: under Header it is the count from which the next number is
// made, under Setting the dialog's number. Checks must name the right section, since the two
// values may differ.
const QString Number = QStringLiteral("Number");

} // namespace

class TestNewPassport : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_dir = std::make_unique<km5::test::MainWindowFixture>(QDate(2000, 5, 6));
        m_ini = m_dir->filePath(QStringLiteral("km5.ini"));
        resetLedgerNotice();
        m_form = std::make_unique<TMainForm>();
        QVERIFY(m_dir->show(*m_form, km5::test::MainWindowFixture::Shown::Exposed));
    }
    void cleanup() {
        m_form.reset();
        m_dir.reset();
    }

    // Without a settings file the first new passport is № 0001; the count
    // and the dialog's number are written after the first Yes.
    void firstNewPassport_data() {
        QTest::addColumn<QList<QMessageBox::StandardButton>>("answers");
        QTest::addColumn<bool>("advanced");
        // The column "advanced" tells whether the first question got a Yes. Esc must count as No
        // there, and a No to the second question must not take back the number already written.
        QTest::newRow("No at the first question") << QList{QMessageBox::No} << false;
        QTest::newRow("Esc at the first question") << QList{QMessageBox::Escape} << false;
        QTest::newRow("No to the template") << QList{QMessageBox::Yes, QMessageBox::No} << true;
        // After the first Yes the new file holds the two numbers but no passport fields, so
        // loading it as a template must leave OwnerFirmEdit as it was.
        QTest::newRow("template without keys") << QList{QMessageBox::Yes, QMessageBox::Yes} << true;
    }
    void firstNewPassport() {
        QFETCH(QList<QMessageBox::StandardButton>, answers);
        QFETCH(bool, advanced);
        const QString ownerBefore = text("OwnerFirmEdit");
        QList<SeenBox> boxes(answers.size());
        // Answers are queued before the trigger, because the action blocks in its modal boxes and
        // nothing after it would run to answer them. The list has one slot per expected box, which
        // keeps the indexing below valid.
        answerMessageBoxes(answers, &boxes);
        trigger("New");
        // A missing count reads as 0, so 0 + 1 gives 0001. The date text itself starts with a
        // blank before a one-digit day, hence the two spaces after the dash.
        QCOMPARE(boxes[0].text, QStringLiteral("Создать новый ПАСПОРТ КМ-5 ?\nс номером - № "
                                               "0001\nи датой -  6 мая 2000г."));
        QCOMPARE(boxes[0].title, QStringLiteral("km5"));
        QCOMPARE(int(boxes[0].icon), int(QMessageBox::NoIcon));
        if (answers.size() > 1)
            QCOMPARE(boxes[1].text, QStringLiteral("Загрузить настройки из шаблона?"));
        QCOMPARE(QFile::exists(m_ini), advanced);
        if (advanced) {
            // The file holds the plain number "1"; the four-digit padding and the № sign belong to
            // the field's text.
            QCOMPARE(IniFile(m_ini).ReadString(Header, Number, {}), QStringLiteral("1"));
            QCOMPARE(IniFile(m_ini).ReadString(Setting, Number, {}), QStringLiteral("1"));
            QCOMPARE(text("HeaderDataEdit"), QStringLiteral(" 6 мая 2000г."));
            QCOMPARE(text("FooterDataEdit"), QStringLiteral(" 6 мая 2000г."));
            QCOMPARE(text("NumberProtocolEdit"), QStringLiteral("№ 0001"));
        } else {
            // At start the date stands with two leading blanks, and New writes it with one. The
            // difference shows that a refused question left the field alone.
            QCOMPARE(text("HeaderDataEdit"), QStringLiteral("  6 мая 2000г."));
            QCOMPARE(text("NumberProtocolEdit"), QStringLiteral("№ 0000"));
        }
        QCOMPARE(text("OwnerFirmEdit"), ownerBefore);
        QCOMPARE(m_form->windowTitle(), TMainForm::initialCaption());
    }

    void consecutiveNumbers() {
        // The count may be written in hexadecimal: 0x1F is 31, so the next passport is № 0032.
        IniFile(m_ini).WriteString(Header, Number, QStringLiteral("0x1F"));
        answerMessageBoxes({QMessageBox::Yes, QMessageBox::No});
        trigger("New");
        QCOMPARE(text("NumberProtocolEdit"), QStringLiteral("№ 0032"));
        // The next number comes from the file and not from the field: with 32 stored, an edited
        // 9999 is ignored and 33 follows.
        m_form->setElementText(element("NumberProtocolEdit"), QStringLiteral("№ 9999"));
        answerMessageBoxes({QMessageBox::Yes, QMessageBox::No});
        trigger("New");
        QCOMPARE(text("NumberProtocolEdit"), QStringLiteral("№ 0033"));
        QCOMPARE(IniFile(m_ini).ReadInteger(Header, Number, 0), 33);
    }

    // A NUL pasted into a field and stored as the template leaves the
    // settings file readable: the count goes on and the template loads.
    void pastedNulInTheTemplate() {
        IniFile(m_ini).WriteString(Header, Number, QStringLiteral("7"));
        auto *owner = m_form->findChild<PlainEdit *>(QStringLiteral("OwnerFirmEdit"));
        // The paste goes through the keyboard shortcut, so the field needs the focus; with
        // everything selected, the pasted text replaces the old one.
        owner->setFocus();
        owner->selectAll();
        // Both control characters must be dropped and the blank kept: "НИИ", NUL, \x01, "
        // Контроль" becomes "НИИ Контроль".
        QGuiApplication::clipboard()->setText(QStringLiteral("НИИ") + QChar(u'\0') +
                                              QStringLiteral("\x01 Контроль"));
        QTest::keySequence(owner, QKeySequence::Paste);
        QCOMPARE(owner->text(), QStringLiteral("НИИ Контроль"));
        answerMessageBoxes({QMessageBox::Yes});
        trigger("Samples");
        QFile ini(m_ini);
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // The raw bytes are searched, since reading single keys back could miss a NUL elsewhere in
        // the file.
        QVERIFY(!ini.readAll().contains('\0'));

        // The field gets another text first, so that finding "НИИ Контроль" again proves it came
        // from the template.
        owner->setFieldText(QStringLiteral("другой"));
        QList<SeenBox> boxes(2);
        answerMessageBoxes({QMessageBox::Yes, QMessageBox::Yes}, &boxes);
        trigger("New");
        QVERIFY(boxes[0].text.contains(QStringLiteral("№ 0008")));
        QCOMPARE(text("OwnerFirmEdit"), QStringLiteral("НИИ Контроль"));
        QCOMPARE(IniFile(m_ini).ReadInteger(Header, Number, 0), 8);
    }

    // The template fills the fields; its own date and number give way.
    void templateLoaded() {
        IniDocument doc;
        doc.writeString(Setting, QStringLiteral("FilePath"), QStringLiteral("/srv/km5"));
        doc.writeString(Header, QStringLiteral("Date"), QStringLiteral("1 января 1990г."));
        doc.writeString(Header, Number, QStringLiteral("41"));
        doc.writeString(Header, QStringLiteral("OwnerFirm"), QStringLiteral("Шаблонный завод"));
        doc.writeString(QStringLiteral("CommonData"), QStringLiteral("Cl"),
                        QStringLiteral("_6000_"));
        // The document is saved as a whole before New, so its Number 41 serves as the count as
        // well as being a template key. The new passport therefore gets 42, and the date of 1990
        // must yield to the one set in init.
        IniFile(m_ini).save(doc);
        answerMessageBoxes({QMessageBox::Yes, QMessageBox::Yes});
        trigger("New");
        QCOMPARE(text("OwnerFirmEdit"), QStringLiteral("Шаблонный завод"));
        QCOMPARE(text("ClMaskEdit"), QStringLiteral("_6000_"));
        QCOMPARE(text("HeaderDataEdit"), QStringLiteral(" 6 мая 2000г."));
        QCOMPARE(text("FooterDataEdit"), QStringLiteral(" 6 мая 2000г."));
        QCOMPARE(text("NumberProtocolEdit"), QStringLiteral("№ 0042"));
    }

    // Errors before the first question: nothing asked, nothing changed.
    void countErrors_data() {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("message");
        // The count has to fit from -32768 to 32767. 40000 and -32769 fail when read; 32767 is
        // still valid, but adding one to it overflows.
        QTest::newRow("out of range") << "40000"
                                      << "Range check error";
        QTest::newRow("negative out of range") << "-32769"
                                               << "Range check error";
        QTest::newRow("overflow") << "32767"
                                  << "Integer overflow";
    }
    void countErrors() {
        QFETCH(QString, count);
        QFETCH(QString, message);
        IniFile(m_ini).WriteString(Header, Number, count);
        QList<SeenBox> boxes(1);
        // A single Ok is queued: the first box to appear must already be the error, not the
        // question about a new passport.
        answerMessageBoxes({QMessageBox::Ok}, &boxes);
        trigger("New");
        QCOMPARE(boxes[0].text, message);
        QCOMPARE(boxes[0].title, QStringLiteral("Ошибка"));
        // The count is compared as text, so a rewrite in another form would show up too.
        QCOMPARE(IniFile(m_ini).ReadString(Header, Number, {}), count);
        QCOMPARE(text("NumberProtocolEdit"), QStringLiteral("№ 0000"));
        // No box may be left open behind the expected ones; the same check ends several tests
        // here.
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A settings file that cannot be written: the number was not reserved,
    // so it never reaches the fields; the error follows and the template
    // question is not asked.
    void unwritableSettings() {
        QVERIFY(QDir().mkpath(m_ini)); // a folder where the file should be
        const QString dateBefore = text("FooterDataEdit");
        QList<SeenBox> boxes(2);
        // A folder in place of the file yields no count, so the question still appears; the
        // failure comes with the write after the Yes.
        answerMessageBoxes({QMessageBox::Yes, QMessageBox::Ok}, &boxes);
        trigger("New");
        QCOMPARE(boxes[1].text, QStringLiteral("Unable to write to ") + m_ini);
        QCOMPARE(text("NumberProtocolEdit"), QStringLiteral("№ 0000"));
        QCOMPARE(text("FooterDataEdit"), dateBefore);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Two workstations answer Yes to the same offered number: the first
    // answer gets it, the second gets the next one and is told so.
    void twoWindowsAtTheSameMoment() {
        // With 12 stored, both windows offer 13 until one of them has written its answer.
        IniFile(m_ini).WriteString(Header, Number, QStringLiteral("12"));
        TMainForm other;
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QString firstQuestion;
        QList<SeenBox> otherBoxes(2);
        QList<SeenBox> laterBoxes(2);
        // This window's question is open when the other window asks; the
        // other answers first, then this one.
        km5::test::whenModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            firstQuestion = box->text();
            // These answers are used up by the other window before the trigger returns; answers
            // for this window are queued after that, so the two sets cannot mix.
            answerMessageBoxes({QMessageBox::Yes, QMessageBox::No}, &otherBoxes);
            other.findChild<QAction *>(QStringLiteral("New"))->trigger();
            answerMessageBoxes({QMessageBox::Ok, QMessageBox::No}, &laterBoxes);
            // The click comes last, because it closes the question and lets this window go on to
            // its notice and template question.
            box->button(QMessageBox::Yes)->click();
        });
        trigger("New");
        QVERIFY(firstQuestion.contains(QStringLiteral("с номером - № 0013\n")));
        QCOMPARE(otherBoxes[0].text, firstQuestion);
        QCOMPARE(otherBoxes[1].text, QStringLiteral("Загрузить настройки из шаблона?"));
        QCOMPARE(other.elementText(element("NumberProtocolEdit")), QStringLiteral("№ 0013"));
        // The count is now 13, so the offered number is taken and this window moves on to 14. The
        // notice comes before the template question.
        QCOMPARE(laterBoxes[0].text, QStringLiteral("Номер № 0013 уже выдан на другом рабочем "
                                                    "месте. Паспорту присвоен номер № 0014."));
        QCOMPARE(int(laterBoxes[0].icon), int(QMessageBox::Information));
        QCOMPARE(laterBoxes[1].text, QStringLiteral("Загрузить настройки из шаблона?"));
        QCOMPARE(text("NumberProtocolEdit"), QStringLiteral("№ 0014"));
        QCOMPARE(text("FooterDataEdit"), QStringLiteral(" 6 мая 2000г."));
        // Both keys must end at the number handed out last, not at the 13 that was offered.
        QCOMPARE(IniFile(m_ini).ReadString(Header, Number, {}), QStringLiteral("14"));
        QCOMPARE(IniFile(m_ini).ReadString(Setting, Number, {}), QStringLiteral("14"));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Another workstation keeps the settings file locked: after the wait
    // the error box, and neither the fields nor the file have changed.
    void busySettingsFile_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("New passport") << "New";
        QTest::newRow("Approve template") << "Samples";
    }
    void busySettingsFile() {
        QFETCH(QString, action);
        IniFile(m_ini).WriteString(Header, Number, QStringLiteral("12"));
        const QByteArray before = bytes(m_ini);
        // The lock is held by the test itself until the function ends, so the action has no chance
        // of getting the file.
        FileLock other(m_ini);
        QVERIFY(other.lock(0));
        // A short wait keeps the test quick, since the lock is not released while the action runs
        // and the wait is spent in full.
        setSettingsLockWait(100);
        QList<SeenBox> boxes(2);
        // Either action asks its question first, so Yes answers that and Ok closes the error.
        answerMessageBoxes({QMessageBox::Yes, QMessageBox::Ok}, &boxes);
        trigger(action.toUtf8().constData());
        setSettingsLockWait(0);
        QCOMPARE(boxes[1].text,
                 QStringLiteral("Файл настроек занят другим рабочим местом: ") + m_ini);
        QCOMPARE(boxes[1].title, QStringLiteral("Ошибка"));
        // The whole file is compared byte for byte, so a partial or reordered write would fail as
        // well.
        QCOMPARE(bytes(m_ini), before);
        QCOMPARE(text("NumberProtocolEdit"), QStringLiteral("№ 0000"));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Approving the template keeps the count (numbers never repeat) and
    // leaves the Setting section alone.
    void approveTemplateKeepsCount_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes") << int(QMessageBox::Yes);
        QTest::newRow("No") << int(QMessageBox::No);
    }
    void approveTemplateKeepsCount() {
        QFETCH(int, answer);
        IniDocument doc;
        doc.writeString(Setting, QStringLiteral("FilePath"), QStringLiteral("/srv/km5"));
        // The two numbers differ on purpose: 12 under Setting and 5 under Header show at once if
        // one section is written over the other.
        doc.writeString(Setting, Number, QStringLiteral("12"));
        doc.writeString(Header, Number, QStringLiteral("5"));
        IniFile(m_ini).save(doc);
        m_form->setElementText(element("OwnerFirmEdit"), QStringLiteral("Новый владелец"));
        QList<SeenBox> boxes(1);
        answerMessageBoxes({QMessageBox::StandardButton(answer)}, &boxes);
        trigger("Samples");
        QCOMPARE(boxes[0].text, QStringLiteral("Запомнить все поля ПАСПОРТА в качестве шаблона?"));
        const IniFile ini(m_ini);
        QCOMPARE(ini.ReadString(Setting, QStringLiteral("FilePath"), {}),
                 QStringLiteral("/srv/km5"));
        QCOMPARE(ini.ReadString(Setting, Number, {}), QStringLiteral("12"));
        QCOMPARE(ini.ReadInteger(Header, Number, 0), 5);
        // The default "-" stands for a missing key, so after No the test can tell that OwnerFirm
        // was not written at all.
        QCOMPARE(ini.ReadString(Header, QStringLiteral("OwnerFirm"), QStringLiteral("-")),
                 answer == QMessageBox::Yes ? QStringLiteral("Новый владелец")
                                            : QStringLiteral("-"));
        QCOMPARE(m_form->windowTitle(), TMainForm::initialCaption());

        // The next number is 5 + 1, whichever answer was given: approving a template must neither
        // restart the count nor take it from the Setting section.
        answerMessageBoxes({QMessageBox::Yes, QMessageBox::No});
        trigger("New");
        QCOMPARE(text("NumberProtocolEdit"), QStringLiteral("№ 0006"));
    }

    // A journal of numbers that cannot be written: the number is issued all
    // the same, and the user is told which file and why once in the session.
    void journalThatCannotBeWrittenIsToldOnce() {
        const QString journal = m_dir->filePath(QStringLiteral("km5-номера.csv"));
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("km5-номера.csv")));
        QList<SeenBox> boxes(3);
        answerMessageBoxes({QMessageBox::Yes, QMessageBox::Ok, QMessageBox::No}, &boxes);
        trigger("New");
        QCOMPARE(text("NumberProtocolEdit"), QStringLiteral("№ 0001"));
        QVERIFY(boxes[1].text.startsWith(QStringLiteral("Журнал номеров паспортов ") + journal +
                                         QStringLiteral(" не записан: на месте файла папка.")));
        QCOMPARE(int(boxes[1].icon), int(QMessageBox::Critical));
        QCOMPARE(boxes[2].text, QStringLiteral("Загрузить настройки из шаблона?"));
        QList<SeenBox> again(2);
        answerMessageBoxes({QMessageBox::Yes, QMessageBox::No}, &again);
        trigger("New");
        QCOMPARE(text("NumberProtocolEdit"), QStringLiteral("№ 0002"));
        QCOMPARE(again[1].text, QStringLiteral("Загрузить настройки из шаблона?"));
        QCOMPARE(IniFile(m_ini).ReadInteger(Header, Number, 0), 2);
    }

    // The first Write of a passport that carries the number New passport
    // reserved goes into the journal with its file; a later Write, or a
    // number edited by hand, does not.
    void firstWriteIsRecorded() {
        answerMessageBoxes({QMessageBox::Yes, QMessageBox::No});
        trigger("New");
        const QString path = m_dir->filePath(QStringLiteral("a.km5"));
        km5::test::FileDialogSeen dialog;
        km5::test::answerFileDialog(path, &dialog, [] { answerMessageBoxes({QMessageBox::Ok}); });
        trigger("Write");
        QCOMPARE(m_form->windowTitle(), path);
        QList<SeenBox> updated(1);
        km5::test::answerFileDialog(
            path, &dialog, [&updated] { answerMessageBoxes({QMessageBox::Ok}, &updated); });
        trigger("Write");
        QCOMPARE(updated[0].text, QStringLiteral("Обновлен файл ") + path);
        // Another passport, its number changed before it is written.
        answerMessageBoxes({QMessageBox::Yes, QMessageBox::No});
        trigger("New");
        m_form->setElementText(element("NumberProtocolEdit"), QStringLiteral("№ 0002/1"));
        QList<SeenBox> seen(1);
        km5::test::answerFileDialog(path, &dialog,
                                    [&seen] { answerMessageBoxes({QMessageBox::Ok}, &seen); });
        trigger("Write");
        QCOMPARE(seen[0].text, QStringLiteral("Обновлен файл ") + path);
        const LedgerReading journal = readLedger(m_dir->filePath(QStringLiteral("km5-номера.csv")));
        // After the journal's start at the count before number 1.
        QCOMPARE(journal.records.size(), std::size_t(4));
        QCOMPARE(int(journal.records[0].kind), int(LedgerKind::Started));
        QCOMPARE(journal.records[0].number, 0);
        QCOMPARE(int(journal.records[1].kind), int(LedgerKind::Issued));
        QCOMPARE(journal.records[1].number, 1);
        QCOMPARE(int(journal.records[2].kind), int(LedgerKind::Saved));
        QCOMPARE(journal.records[2].number, 1);
        QCOMPARE(journal.records[2].file, path);
        QCOMPARE(int(journal.records[3].kind), int(LedgerKind::Issued));
        QCOMPARE(journal.records[3].number, 2);
    }

private:
    // The name must be the object name of an existing action, as the result of findChild is used
    // directly. Answers must be queued beforehand.
    void trigger(const char *action) {
        m_form->findChild<QAction *>(QString::fromUtf8(action))->trigger();
    }
    QString text(const char *name) const { return m_form->elementText(element(name)); }
    // A file that cannot be opened gives the same empty result as an empty one, so the "before"
    // bytes should come from a file known to have content.
    static QByteArray bytes(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<km5::test::MainWindowFixture> m_dir;
    QString m_ini;
    std::unique_ptr<TMainForm> m_form;
};

QTEST_MAIN(TestNewPassport)
#include "tst_newpassport.moc"
