#include "document/FieldCatalogue.h"
#include "main/Startup.h"
#include "platform/AppServices.h"
#include "platform/MaskEdit.h"
#include "platform/MessageDlg.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TypeText.h"

#include <memory>
#include <QAccessible>
#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <QWindow>

using namespace km5;
using km5::test::whenModal;

namespace {

QString accessibleText(QWidget *w, QAccessible::Text text) {
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(w);
    return a11y ? a11y->text(text) : QStringLiteral("<none>");
}

// The caption a window shows in the window system.
QString shownTitle(QWidget *w) {
    return w->windowHandle() ? w->windowHandle()->title() : QStringLiteral("<no window>");
}

} // namespace

// What the desktop and assistive technology see of the program: the window
// captions, the names read out, the standard keys.
class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(prepareApplication(*qApp, m_translator)); }
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        AppServices::setExeName(m_dir->filePath(QStringLiteral("km5")));
        m_program = std::make_unique<Km_5>();
        m_program->mainForm().show();
        QVERIFY(QTest::qWaitForWindowActive(&m_program->mainForm()));
    }
    void cleanup() {
        m_program.reset();
        AppServices::setExeName(QString());
        m_dir.reset();
    }

    // Exactly the caption the program sets, with nothing appended.
    void captionsAsTheWindowSystemShowsThem() {
        TMainForm &main = m_program->mainForm();
        QCOMPARE(shownTitle(&main), QStringLiteral("ПАСПОТР КМ-5"));
        const QString path = m_dir->filePath(QStringLiteral("A123.km5"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Header]\r\nNumber=1\r\n");
        file.close();
        m_program->openAtStart(path);
        QCOMPARE(shownTitle(&main), path);

        // A question box is captioned with the executable's name alone.
        QString question, information;
        whenModal([&question](QWidget *w) {
            question = shownTitle(w);
            static_cast<QDialog *>(w)->reject();
        });
        MessageDlg(QStringLiteral("?"), MessageKind::Custom, &main);
        QCOMPARE(question, QStringLiteral("km5"));
        whenModal([&information](QWidget *w) {
            information = shownTitle(w);
            static_cast<QDialog *>(w)->reject();
        });
        MessageDlg(QStringLiteral("!"), MessageKind::Information, &main);
        QCOMPARE(information, QStringLiteral("Информация"));
    }

    // A label is read out as the screen shows it, also after it changed;
    // the registration number's label says what it is in its description.
    void labelsReadTheirCaption() {
        TMainForm &main = m_program->mainForm();
        for (const ElementSpec &entry : elements()) {
            if (entry.kind != ElementKind::Label)
                continue;
            auto *label = main.findChild<QLabel *>(entry.qname());
            QVERIFY2(label, entry.name);
            QCOMPARE(accessibleText(label, QAccessible::Name), label->text());
        }
        auto *label = main.findChild<QLabel *>(QStringLiteral("KM_5NumberLabel"));
        QCOMPARE(accessibleText(label, QAccessible::Description),
                 QStringLiteral("KM_5NumberLabel: Регистрационный номер образца на чертеже"));
        auto *number = main.findChild<QLineEdit *>(QStringLiteral("KM_5NumberEdit"));
        number->setFocus();
        number->selectAll();
        km5::test::typeText(number, QStringLiteral("№ 4711"));
        QCOMPARE(accessibleText(label, QAccessible::Name), QStringLiteral("№ 4711"));
        QCOMPARE(accessibleText(number, QAccessible::Name),
                 QString::fromUtf8(element("KM_5NumberEdit").accessibleName));
    }

    void dialogEditsHaveNames_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("name");
        QTest::newRow("files path") << "FilePathForm"
                                    << "FilePathEdit"
                                    << "Путь к файлам паспортов";
        QTest::newRow("passport number") << "PasportNumberForm"
                                         << "NumberMaskEdit"
                                         << "Номер паспорта";
    }
    void dialogEditsHaveNames() {
        QFETCH(QString, dialog);
        QFETCH(QString, edit);
        QFETCH(QString, name);
        auto *window = m_program->mainForm().findChild<QDialog *>(dialog);
        QVERIFY(window);
        auto *field = window->findChild<QLineEdit *>(edit);
        QVERIFY(field);
        QCOMPARE(accessibleText(field, QAccessible::Name), name);
        QCOMPARE(accessibleText(field, QAccessible::Description), edit);
    }

    // The desktop's usual keys run their commands from inside a field and
    // show in the menu; Esc stays the key that offers to end the program.
    void standardShortcuts_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("New passport") << "New" << QKeySequence(Qt::CTRL | Qt::Key_N);
        QTest::newRow("Open") << "Open" << QKeySequence(Qt::CTRL | Qt::Key_O);
        QTest::newRow("Write (as)") << "Write" << QKeySequence(Qt::CTRL | Qt::Key_S);
        QTest::newRow("Print") << "Print" << QKeySequence(Qt::CTRL | Qt::Key_P);
    }
    void standardShortcuts() {
        QFETCH(QString, action);
        QFETCH(QKeySequence, keys);
        TMainForm &main = m_program->mainForm();
        auto *item = main.findChild<QAction *>(action);
        QVERIFY(item);
        QCOMPARE(item->shortcut(), keys);
        QSignalSpy triggered(item, &QAction::triggered);
        bool modal = false;
        whenModal([&modal](QWidget *w) {
            modal = true;
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
            else
                w->close();
        });
        auto *field = main.findChild<MaskEdit *>(QStringLiteral("RzMaskEdit"));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        const QString before = field->fieldText();
        QTest::keySequence(field, keys);
        QTRY_COMPARE(triggered.count(), 1);
        QTRY_VERIFY(modal); // the command's box or dialog
        QCOMPARE(field->fieldText(), before);
    }

    void escapeKeepsItsMeaning() {
        TMainForm &main = m_program->mainForm();
        for (QAction *a : main.findChildren<QAction *>())
            QVERIFY2(!a->shortcut().toString().contains(QStringLiteral("Esc")),
                     qPrintable(a->objectName()));
        km5::test::SeenBox seen;
        km5::test::answerMessageBox(QMessageBox::Cancel, &seen);
        auto *field = main.findChild<MaskEdit *>(QStringLiteral("RzMaskEdit"));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        QTRY_VERIFY(seen.shown);
        QCOMPARE(seen.text, QStringLiteral("Закрыть программу ?"));
    }

    // Esc in a masked field after a menu was opened and closed brings back
    // the text of when the field was entered, not of when the menu closed.
    void escapeAfterAMenu() {
        TMainForm &main = m_program->mainForm();
        auto *field = main.findChild<MaskEdit *>(QStringLiteral("ClMaskEdit"));
        auto *previous = main.findChild<MaskEdit *>(QStringLiteral("CenterErrorMaskEdit"));
        previous->setFocus();
        QTest::keyClick(previous, Qt::Key_Tab);
        QVERIFY(field->hasFocus());
        const QString entered = field->fieldText();
        QTest::keyClick(field, Qt::Key_Home);
        QTest::keyClick(field, '1');
        QVERIFY(field->fieldText() != entered);

        auto *files = main.menuBar()->findChild<QMenu *>(QStringLiteral("Files"));
        QVERIFY(files);
        main.menuBar()->setActiveAction(files->menuAction());
        QTRY_VERIFY(files->isVisible());
        QTest::keyClick(files, Qt::Key_Escape);
        QTRY_VERIFY(!files->isVisible());
        // The second Esc leaves the menu bar; it is the menu's key, not the
        // window's, so it does not offer to end the program.
        km5::test::SeenBox asked;
        km5::test::answerMessageBox(QMessageBox::Cancel, &asked, 500);
        QTest::keyClick(main.menuBar(), Qt::Key_Escape);
        QTest::qWait(600);
        QVERIFY(!asked.shown);
        // The offscreen platform leaves no window active after a popup; a
        // desktop gives the activation back.
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTRY_VERIFY(field->hasFocus());

        km5::test::answerMessageBox(QMessageBox::Cancel);
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(field->fieldText(), entered);
    }

private:
    QTranslator m_translator;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Km_5> m_program;
};

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
