#include "document/FieldCatalogue.h"
#include "main/Startup.h"
#include "platform/AppServices.h"
#include "platform/BatchProgress.h"
#include "platform/MaskEdit.h"
#include "platform/MessageDlg.h"
#include "search/NumbersForm.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TypeText.h"

#include <memory>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <QWindow>

using namespace km5;
using km5::test::whenModal;

namespace {

QString accessibleText(QWidget *w, QAccessible::Text text) {
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(w);
    return a11y ? a11y->text(text) : QStringLiteral("<none>");
}

// The controls under an accessible object that a screen reader would read
// out without a name: "role class objectName", one each.
void collectUnnamed(QAccessibleInterface *a11y, QStringList &unnamed, int depth = 0) {
    if (!a11y || !a11y->isValid() || depth > 12)
        return;
    static const QList<QAccessible::Role> controls = {
        QAccessible::PushButton,     QAccessible::CheckBox,    QAccessible::RadioButton,
        QAccessible::ComboBox,       QAccessible::List,        QAccessible::Table,
        QAccessible::Tree,           QAccessible::ScrollBar,   QAccessible::EditableText,
        QAccessible::PopupMenu,      QAccessible::MenuItem,    QAccessible::ProgressBar,
        QAccessible::SpinBox,        QAccessible::Slider,      QAccessible::ButtonMenu,
        QAccessible::ButtonDropDown, QAccessible::PageTabList, QAccessible::MenuBar};
    if (controls.contains(a11y->role()) && a11y->text(QAccessible::Name).trimmed().isEmpty()) {
        QObject *o = a11y->object();
        unnamed << QStringLiteral("%1 %2 %3")
                       .arg(int(a11y->role()))
                       .arg(o ? QString::fromUtf8(o->metaObject()->className()) : QString())
                       .arg(o ? o->objectName() : QString());
    }
    // A table's cells are named by their texts; the table itself is looked at.
    if (a11y->role() == QAccessible::Table)
        return;
    for (int i = 0; i < a11y->childCount(); ++i)
        collectUnnamed(a11y->child(i), unnamed, depth + 1);
}

QStringList unnamedControls(QWidget *window) {
    QStringList unnamed;
    collectUnnamed(QAccessible::queryAccessibleInterface(window), unnamed);
    return unnamed;
}

QAccessibleInterface *menuItem(QMenuBar *bar, const QString &menu, const QString &item) {
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(bar);
    for (int i = 0; a11y && i < a11y->childCount(); ++i) {
        QAccessibleInterface *top = a11y->child(i);
        if (top->text(QAccessible::Name) != menu)
            continue;
        if (item.isEmpty())
            return top;
        QAccessibleInterface *list = top->child(0);
        for (int j = 0; list && j < list->childCount(); ++j)
            if (list->child(j)->text(QAccessible::Name) == item)
                return list->child(j);
    }
    return nullptr;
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
        m_dir = std::make_unique<km5::test::MainWindowFixture>();
        m_program = std::make_unique<Km_5>();
        QVERIFY(m_dir->show(m_program->mainForm(), km5::test::MainWindowFixture::Shown::Active));
    }
    void cleanup() {
        m_program.reset();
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

    // Every control a screen reader meets is named, in Russian: the main
    // window's scroll bars, its four menus and their items, the search
    // window's table, folder list, drive box and its list, the filter's clear
    // button, the two dialogs, and a progress dialog's bar.
    void everyControlNamed() {
        TMainForm &main = m_program->mainForm();
        {
            const QStringList unnamed = unnamedControls(&main);
            QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
        }
        for (const char *menu : {"Files", "RecentFiles", "Setting", "Help"}) {
            auto *list = main.menuBar()->findChild<QMenu *>(QString::fromLatin1(menu));
            QVERIFY(list);
            QVERIFY2(!accessibleText(list, QAccessible::Name).isEmpty(), menu);
        }
        QCOMPARE(accessibleText(main.scrollBox()->verticalScrollBar(), QAccessible::Name),
                 QStringLiteral("Прокрутка паспорта"));

        TSerchFileForm &search = m_program->serchFileForm();
        search.show();
        QVERIFY(QTest::qWaitForWindowExposed(&search));
        search.filterEdit()->setText(QStringLiteral("нет такого"));
        {
            const QStringList unnamed = unnamedControls(&search);
            QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
        }
        QCOMPARE(accessibleText(search.fileStringGrid(), QAccessible::Name),
                 QStringLiteral("Таблица паспортов"));
        QCOMPARE(accessibleText(search.driveComboBox()->view(), QAccessible::Name),
                 QStringLiteral("Список дисков"));
        // The numbers table the search window opens, its filter in use.
        QStringList numbersUnnamed{QStringLiteral("<not shown>")};
        whenModal([&](QWidget *w) {
            if (auto *numbers = qobject_cast<NumbersForm *>(w)) {
                numbers->filterEdit()->setText(QStringLiteral("нет такого"));
                numbersUnnamed = unnamedControls(numbers);
                numbers->reject();
            }
        });
        search.NumbersClick();
        QVERIFY2(numbersUnnamed.isEmpty(), qPrintable(numbersUnnamed.join(QStringLiteral("; "))));
        search.close();

        for (QWidget *dialog : std::initializer_list<QWidget *>{&m_program->filePathForm(),
                                                                &m_program->pasportNumberForm()}) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            {
                const QStringList unnamed = unnamedControls(dialog);
                QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
            }
            dialog->close();
        }

        // The printer set-up, as "Уст. принтера" opens it.
        QStringList setupUnnamed{QStringLiteral("<not shown>")};
        whenModal([&](QWidget *w) {
            setupUnnamed = unnamedControls(w);
            static_cast<QDialog *>(w)->reject();
        });
        main.SetPrinterClick();
        QVERIFY2(setupUnnamed.isEmpty(), qPrintable(setupUnnamed.join(QStringLiteral("; "))));

        QStringList progressUnnamed{QStringLiteral("<not shown>")};
        whenModal([&](QWidget *w) {
            if (auto *progress = qobject_cast<QProgressDialog *>(w)) {
                progressUnnamed = unnamedControls(progress);
                progress->cancel();
            }
        });
        BatchProgress batch(&main, QStringLiteral("Печать выбранных"), QStringLiteral("Печать: "),
                            10);
        for (int i = 0; i < 10 && batch.step(i); ++i)
            QTest::qWait(20);
        QVERIFY2(progressUnnamed.isEmpty(), qPrintable(progressUnnamed.join(QStringLiteral("; "))));
    }

    // Qt's own dialogs, as the program opens them: the lists of their boxes,
    // the preview's zoom and page number.
    void qtDialogsNamed() {
        TMainForm &main = m_program->mainForm();
        QStringList unnamed;
        int shown = 0;
        const auto look = [&](const char *dialog) {
            whenModal([&, dialog](QWidget *w) {
                ++shown;
                const QStringList found = unnamedControls(w);
                if (!found.isEmpty())
                    unnamed << QString::fromUtf8(dialog) + QStringLiteral(": ") +
                                   found.join(QStringLiteral(", "));
                static_cast<QDialog *>(w)->reject();
            });
        };
        look("open");
        main.OpenClick();
        look("print");
        main.PrintClick();
        look("preview");
        main.PreviewClick();
        QCOMPARE(shown, 3);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
    }

    // The items with a shortcut tell their access letter too; the others
    // their letter alone, as before.
    void menuItemsTellTheirAccessLetters_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("keys");
        QTest::newRow("New passport") << "Файл"
                                      << "Новый паспорт"
                                      << "Alt+Н; Ctrl+N";
        QTest::newRow("Open") << "Файл"
                              << "Открыть..."
                              << "Alt+О; Ctrl+O";
        QTest::newRow("Write") << "Файл"
                               << "Записать (как) ..."
                               << "Alt+З; Ctrl+S";
        QTest::newRow("Print") << "Файл"
                               << "Печать"
                               << "Alt+П; Ctrl+P";
        QTest::newRow("Delete") << "Файл"
                                << "Удалить..."
                                << "Alt+У";
        QTest::newRow("Files path") << "Установки"
                                    << "Путь к файлам"
                                    << "Alt+П";
        QTest::newRow("the File menu") << "Файл" << QString() << "Alt+Ф";
    }
    void menuItemsTellTheirAccessLetters() {
        QFETCH(QString, menu);
        QFETCH(QString, item);
        QFETCH(QString, keys);
        QAccessibleInterface *a11y = menuItem(m_program->mainForm().menuBar(), menu, item);
        QVERIFY(a11y);
        QCOMPARE(a11y->role(), QAccessible::MenuItem);
        QCOMPARE(a11y->text(QAccessible::Accelerator), keys);
        QAccessibleActionInterface *actions = a11y->actionInterface();
        QVERIFY(actions);
        QCOMPARE(actions->keyBindingsForAction(actions->actionNames().value(0)),
                 keys.split(QStringLiteral("; ")));
    }

    // While the print dialog is open, a screen reader's "press" on the main
    // window's commands behind it (the menu item, the tool bar's button, the
    // menu bar's "Поиск") opens no second dialog and no menu of the bar
    // opens; once it is closed, the same press works.
    void accessibilityActionsBlockedBehindAModalDialog() {
        TMainForm &main = m_program->mainForm();
        QAccessibleInterface *printItem =
            menuItem(main.menuBar(), QStringLiteral("Файл"), QStringLiteral("Печать"));
        QAccessibleInterface *searchItem = menuItem(main.menuBar(), QStringLiteral("Поиск"), {});
        QAccessibleInterface *filesMenu = menuItem(main.menuBar(), QStringLiteral("Файл"), {});
        QAccessibleInterface *printButton = QAccessible::queryAccessibleInterface(
            main.findChild<QWidget *>(QStringLiteral("PrintSpeedButton")));
        QVERIFY(printItem && searchItem && filesMenu && printButton &&
                printButton->actionInterface());
        int dialogs = 0;
        QStringList opened;
        std::function<void(QWidget *)> watch = [&](QWidget *w) {
            ++dialogs;
            opened << QString::fromUtf8(w->metaObject()->className());
            if (dialogs == 1) {
                // A dialog opened over or behind this one is counted and closed.
                int others = 0;
                const auto closeOthers = [&] {
                    for (QWidget *top : QApplication::topLevelWidgets())
                        if (top != w && top->isVisible() && qobject_cast<QDialog *>(top)) {
                            ++others;
                            static_cast<QDialog *>(top)->reject();
                        }
                };
                // A modal one runs its own loop, where this closes it.
                QTimer sweep;
                QObject::connect(&sweep, &QTimer::timeout, closeOthers);
                sweep.start(10);
                printItem->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                printButton->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                searchItem->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                // Nor does a menu of the bar open behind it.
                filesMenu->actionInterface()->doAction(
                    QAccessibleActionInterface::showMenuAction());
                // What the presses queued has opened once this returns.
                km5::test::ModalWatch::deliverQueuedEvents();
                QVERIFY(!QApplication::activePopupWidget());
                sweep.stop();
                closeOthers();
                QCOMPARE(others, 0);
                QCOMPARE(QApplication::activeModalWidget(), w);
            }
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
            else
                w->close();
            if (dialogs < 3) // the watcher for the next press below
                whenModal(watch);
        };
        whenModal(watch);
        main.PrintClick();
        // No second dialog: none is queued behind the first, whose watcher
        // answers the next press.
        km5::test::ModalWatch::deliverQueuedEvents();
        QCOMPARE(dialogs, 1);
        QCOMPARE(opened, QStringList{QStringLiteral("QPrintDialog")});
        printItem->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(dialogs, 2);
        printButton->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(dialogs, 3);
        QCOMPARE(opened.value(2), QStringLiteral("QPrintDialog"));
    }

    // F10 marks the chosen menu as a selected item is marked, not by its
    // underline alone: most of the item's pixels change.
    void f10MarksTheChosenMenu() {
        TMainForm &main = m_program->mainForm();
        QMenuBar *bar = main.menuBar();
        auto *field = main.findChild<MaskEdit *>(QStringLiteral("RzMaskEdit"));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        const QRect item = bar->actionGeometry(bar->actions().value(0));
        const QImage before = bar->grab(item).toImage();
        QTest::keyClick(field, Qt::Key_F10);
        QVERIFY(bar->hasFocus());
        const QImage after = bar->grab(item).toImage();
        QCOMPARE(after.size(), before.size());
        int changed = 0;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                changed += after.pixel(x, y) != before.pixel(x, y);
        const int pixels = after.width() * after.height();
        QVERIFY2(changed > pixels / 2,
                 qPrintable(QStringLiteral("%1 of %2 pixels changed").arg(changed).arg(pixels)));
        QTest::keyClick(bar, Qt::Key_Escape);
        QTRY_VERIFY(field->hasFocus());
        // Left, the bar looks as before.
        QCOMPARE(bar->grab(item).toImage(), before);
    }

    // Alt+П opens the search window; once it is closed (Esc) and the user
    // goes on (Tab), no access letter stays underlined with no key held.
    void accessLettersGoWhenTheCommandRuns() {
        TMainForm &main = m_program->mainForm();
        QMenuBar *bar = main.menuBar();
        auto *field = main.findChild<MaskEdit *>(QStringLiteral("RzMaskEdit"));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        const QRect bars(QPoint(0, 0), bar->size());
        const QImage plain = bar->grab(bars).toImage();
        bool searched = false;
        whenModal([&](QWidget *w) {
            searched = w == &m_program->serchFileForm();
            QTest::keyClick(w, Qt::Key_Escape);
        });
        QTest::sendKeyEvent(QTest::Press, field, Qt::Key_Alt, QString(), Qt::AltModifier);
        QTest::sendKeyEvent(QTest::Press, field, Qt::Key(0x41F), QStringLiteral("п"),
                            Qt::AltModifier);
        QTest::sendKeyEvent(QTest::Release, field, Qt::Key(0x41F), QStringLiteral("п"),
                            Qt::AltModifier);
        QTest::sendKeyEvent(QTest::Release, field, Qt::Key_Alt, QString(), Qt::NoModifier);
        QTRY_VERIFY(searched);
        QTRY_VERIFY(!m_program->serchFileForm().isVisible());
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(!bar->activeAction());
        QCOMPARE(QApplication::style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, bar), 0);
        QCOMPARE(bar->grab(bars).toImage(), plain);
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
        km5::test::ModalWatch watch = km5::test::answerMessageBox(QMessageBox::Cancel, &asked);
        QTest::keyClick(main.menuBar(), Qt::Key_Escape);
        watch.disarm();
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
    std::unique_ptr<km5::test::MainWindowFixture> m_dir;
    std::unique_ptr<Km_5> m_program;
};

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
