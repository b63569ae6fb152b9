#include "document/FieldCatalogue.h"
#include "main/MainForm.h"
#include "platform/AppServices.h"
#include "platform/IniDocument.h"
#include "platform/PlainEdit.h"
#include "tests/support/ModalAnswer.h"

#include <memory>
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
const QString Number = QStringLiteral("Number");

} // namespace

class TestNewPassport : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        AppServices::setExeName(m_dir->filePath(QStringLiteral("km5")));
        AppServices::setToday(QDate(2000, 5, 6));
        m_ini = m_dir->filePath(QStringLiteral("km5.ini"));
        m_form = std::make_unique<TMainForm>();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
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
        QTest::newRow("No at the first question") << QList{QMessageBox::No} << false;
        QTest::newRow("Esc at the first question") << QList{QMessageBox::Escape} << false;
        QTest::newRow("No to the template") << QList{QMessageBox::Yes, QMessageBox::No} << true;
        QTest::newRow("template without keys") << QList{QMessageBox::Yes, QMessageBox::Yes} << true;
    }
    void firstNewPassport() {
        QFETCH(QList<QMessageBox::StandardButton>, answers);
        QFETCH(bool, advanced);
        const QString ownerBefore = text("OwnerFirmEdit");
        QList<SeenBox> boxes(answers.size());
        answerMessageBoxes(answers, &boxes);
        trigger("New");
        QCOMPARE(boxes[0].text, QStringLiteral("Создать новый ПАСПОРТ КМ-5 ?\nс номером - № "
                                               "0001\nи датой -  6 мая 2000г."));
        QCOMPARE(boxes[0].title, QStringLiteral("km5"));
        QCOMPARE(int(boxes[0].icon), int(QMessageBox::NoIcon));
        if (answers.size() > 1)
            QCOMPARE(boxes[1].text, QStringLiteral("Загрузить настройки из шаблона?"));
        QCOMPARE(QFile::exists(m_ini), advanced);
        if (advanced) {
            QCOMPARE(IniFile(m_ini).ReadString(Header, Number, {}), QStringLiteral("1"));
            QCOMPARE(IniFile(m_ini).ReadString(Setting, Number, {}), QStringLiteral("1"));
            QCOMPARE(text("HeaderDataEdit"), QStringLiteral(" 6 мая 2000г."));
            QCOMPARE(text("FooterDataEdit"), QStringLiteral(" 6 мая 2000г."));
            QCOMPARE(text("NumberProtocolEdit"), QStringLiteral("№ 0001"));
        } else {
            QCOMPARE(text("HeaderDataEdit"), QStringLiteral("  6 мая 2000г."));
            QCOMPARE(text("NumberProtocolEdit"), QStringLiteral("№ 0000"));
        }
        QCOMPARE(text("OwnerFirmEdit"), ownerBefore);
        QCOMPARE(m_form->windowTitle(), TMainForm::initialCaption());
    }

    void consecutiveNumbers() {
        IniFile(m_ini).WriteString(Header, Number, QStringLiteral("0x1F"));
        answerMessageBoxes({QMessageBox::Yes, QMessageBox::No});
        trigger("New");
        QCOMPARE(text("NumberProtocolEdit"), QStringLiteral("№ 0032"));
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
        owner->setFocus();
        owner->selectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("НИИ") + QChar(u'\0') +
                                              QStringLiteral("\x01 Контроль"));
        QTest::keySequence(owner, QKeySequence::Paste);
        QCOMPARE(owner->text(), QStringLiteral("НИИ Контроль"));
        answerMessageBoxes({QMessageBox::Yes});
        trigger("Samples");
        QFile ini(m_ini);
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(!ini.readAll().contains('\0'));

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
        answerMessageBoxes({QMessageBox::Ok}, &boxes);
        trigger("New");
        QCOMPARE(boxes[0].text, message);
        QCOMPARE(boxes[0].title, QStringLiteral("Ошибка"));
        QCOMPARE(IniFile(m_ini).ReadString(Header, Number, {}), count);
        QCOMPARE(text("NumberProtocolEdit"), QStringLiteral("№ 0000"));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A settings file that cannot be written: the fields show the new
    // values, the error follows and the template question is not asked.
    void unwritableSettings() {
        QVERIFY(QDir().mkpath(m_ini)); // a folder where the file should be
        QList<SeenBox> boxes(2);
        answerMessageBoxes({QMessageBox::Yes, QMessageBox::Ok}, &boxes);
        trigger("New");
        QCOMPARE(boxes[1].text, QStringLiteral("Unable to write to ") + m_ini);
        QCOMPARE(text("NumberProtocolEdit"), QStringLiteral("№ 0001"));
        QCOMPARE(text("FooterDataEdit"), QStringLiteral(" 6 мая 2000г."));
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
        QCOMPARE(ini.ReadString(Header, QStringLiteral("OwnerFirm"), QStringLiteral("-")),
                 answer == QMessageBox::Yes ? QStringLiteral("Новый владелец")
                                            : QStringLiteral("-"));
        QCOMPARE(m_form->windowTitle(), TMainForm::initialCaption());

        answerMessageBoxes({QMessageBox::Yes, QMessageBox::No});
        trigger("New");
        QCOMPARE(text("NumberProtocolEdit"), QStringLiteral("№ 0006"));
    }

private:
    void trigger(const char *action) {
        m_form->findChild<QAction *>(QString::fromUtf8(action))->trigger();
    }
    QString text(const char *name) const { return m_form->elementText(element(name)); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_ini;
    std::unique_ptr<TMainForm> m_form;
};

QTEST_MAIN(TestNewPassport)
#include "tst_newpassport.moc"
