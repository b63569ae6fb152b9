#include "document/FieldCatalogue.h"
#include "document/SettingsFile.h"
#include "main/MainForm.h"
#include "platform/AppServices.h"
#include "platform/MaskEdit.h"
#include "platform/PlainEdit.h"
#include "platform/ShortString.h"
#include "search/SerchFileForm.h"
#include "tests/printing/PdfTools.h"
#include "tests/support/BoxSpy.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TypeText.h"

#include <memory>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewWidget>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace km5;
using km5::test::answerMessageBox;
using km5::test::SeenBox;

namespace {

// Counts the keys that reach a widget after the window's key preview.
class KeyCounter : public QObject {
public:
    // In order of arrival, so a test can compare both the number of keys and their sequence.
    QList<int> keys;
    // Installed on one widget, it sees only the events delivered to that widget, before the widget
    // handles them.
    bool eventFilter(QObject *, QEvent *event) override {
        // The modifier keys' own presses are not what is counted.
        if (event->type() == QEvent::KeyPress) {
            // The event type is checked first, which is what makes this cast valid.
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key != Qt::Key_Shift && key != Qt::Key_Control)
                keys.append(key);
        }
        // False lets the event go on to the widget; true would swallow the key and change the
        // behaviour being watched.
        return false;
    }
};

// A caption as the menu shows it: the access letter's mark left out.
QString shownCaption(QString text) {
    // Removes each mark that is not followed by another one: "&Файл" becomes "Файл", and "A&&B"
    // becomes "A&B", as a doubled mark is shown as one. The text is taken by value because
    // remove() changes it in place.
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

} // namespace

class TestMainForm : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_dir = std::make_unique<km5::test::MainWindowFixture>(QDate(2000, 5, 6));
        m_form = std::make_unique<TMainForm>();
        QVERIFY(m_dir->show(*m_form, km5::test::MainWindowFixture::Shown::Active));
    }
    void cleanup() {
        m_form.reset();
        m_dir.reset();
    }

    // Walks the catalogue and compares each entry with the widget of that name, first what all
    // kinds share, then what is special to the kind. A new catalogue entry is thus tested without
    // a change here.
    void builtFromCatalogue() {
        for (const ElementSpec &entry : elements()) {
            QWidget *w = widget(entry.name);
            QVERIFY2(w, entry.name);
            QCOMPARE(w->parentWidget()->objectName(), QString::fromUtf8(panel(entry.panel).name));
            // Catalogue coordinates are unscaled and relative to the panel, as pos() is relative
            // to the parent, so only the scaling has to be applied.
            QCOMPARE(w->pos(), QPoint(m_form->scaled(entry.left), m_form->scaled(entry.top)));
            // What assistive technology reads: a label by its caption (with a
            // meaning of its own beside the catalogue name), the rest by meaning.
            const bool labelMeaning = entry.kind == ElementKind::Label && *entry.accessibleName;
            // A label with a meaning reads "name: meaning"; everything else has the bare catalogue
            // name. marksFollowTyping expects the part after the colon to carry the mark while a
            // field is marked.
            const QString description =
                labelMeaning ? entry.qname() + QStringLiteral(": ") + entry.accessibleName
                             : entry.qname();
            QCOMPARE(w->accessibleDescription(), description);
            QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(w);
            // A screen reader must find some name for every element, whether it comes from the
            // caption or from an accessible name.
            QVERIFY2(a11y && !a11y->text(QAccessible::Name).isEmpty(), entry.name);
            QCOMPARE(a11y->text(QAccessible::Description), description);
            // Labels are left out because their meaning is already checked as part of the
            // description.
            if (*entry.accessibleName && entry.kind != ElementKind::Label)
                QCOMPARE(w->accessibleName(), QString::fromUtf8(entry.accessibleName));
            const QSize size(m_form->scaled(entry.width), m_form->scaled(entry.height));
            switch (entry.kind) {
            case ElementKind::Edit:
                QCOMPARE(w->size(), size);
                QCOMPARE(static_cast<PlainEdit *>(w)->limit(), entry.limit);
                QVERIFY(!static_cast<QLineEdit *>(w)->hasFrame());
                break;
            case ElementKind::MaskEdit:
                QCOMPARE(w->size(), size);
                // Equal minimum and maximum mean a fixed size, which no layout or later resize can
                // change.
                QCOMPARE(w->minimumSize(), w->maximumSize());
                break;
            case ElementKind::SpeedButton: {
                // Gives null for a widget of another class, so a wrong type fails at the next line
                // instead of being used.
                auto *b = qobject_cast<QToolButton *>(w);
                QVERIFY(b);
                // A click on a button must leave the focus, and with it the cursor, in the field
                // being edited.
                QCOMPARE(b->focusPolicy(), Qt::NoFocus);
                QVERIFY(b->autoRaise());
                QCOMPARE(b->toolTip(), QString::fromUtf8(entry.hint));
                QVERIFY(!b->icon().isNull());
                // Every button but Delete has its own greyed image.
                QCOMPARE(b->icon().availableSizes(QIcon::Disabled).isEmpty(),
                         entry.qname() == QStringLiteral("DeleteSpeedButton"));
                break;
            }
            case ElementKind::Image:
                QVERIFY(!qobject_cast<QLabel *>(w)->pixmap().isNull());
                break;
            case ElementKind::Label:
                break;
            }
        }
        // The panels are compared after their contents: place and size scaled from the catalogue,
        // then the raised one-pixel frame.
        for (const PanelSpec &p : printedPanels()) {
            auto *frame = m_form->findChild<QFrame *>(QString::fromUtf8(p.name));
            QVERIFY(frame);
            QCOMPARE(frame->geometry(), QRect(m_form->scaled(p.left), m_form->scaled(p.top),
                                              m_form->scaled(p.width), m_form->scaled(p.height)));
            QCOMPARE(frame->frameShadow(), QFrame::Raised);
            QCOMPARE(frame->lineWidth(), 1);
        }
        QCOMPARE(m_form->windowTitle(), QStringLiteral("ПАСПОТР КМ-5"));
        QVERIFY(m_form->windowIcon().availableSizes().contains(QSize(32, 32)));
        // The width is fixed by the scaled form, so the window offers minimizing but no
        // maximizing.
        QVERIFY(!(m_form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(m_form->windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(m_form->width(), m_form->scaled(644));
        // The menu bar comes on top of the tool bar and the whole scroll area.
        QCOMPARE(m_form->scrollBox()->size(), QSize(m_form->scaled(644), m_form->scaled(646)));
        QCOMPARE(m_form->findChild<QFrame *>(QStringLiteral("Panel1"))->height(),
                 m_form->scaled(29));
    }

    // The header holds the date set in init(), the footer its own default. dateMirror shows that a
    // change event makes the two equal, so their difference here proves that none ran during
    // construction.
    void textsAtStart() {
        // No change events while the window was built: the dates still differ.
        QCOMPARE(plain("HeaderDataEdit")->text(), QStringLiteral("  6 мая 2000г."));
        QCOMPARE(plain("FooterDataEdit")->text(), QStringLiteral("24 августа 1999г."));
        // Two views of the same field: the last two positions are spaces in fieldText() and
        // underscores in text().
        QCOMPARE(masked("RzMaskEdit")->fieldText(), QStringLiteral(" Rz 5  "));
        QCOMPARE(masked("RzMaskEdit")->text(), QStringLiteral(" Rz 5__"));
        auto *label = qobject_cast<QLabel *>(widget("KM_5NumberLabel"));
        QCOMPARE(label->text(), QStringLiteral("№ _______"));
        QCOMPARE(label->pos(), QPoint(m_form->scaled(278), m_form->scaled(153)));
        // The top of the title panel is scrolled out of view.
        QScrollBar *bar = m_form->scrollBox()->verticalScrollBar();
        // The scroll bar cannot go beyond its maximum, the content height less the visible height.
        // On a tall enough view that maximum is below the scaled 151, and the smaller value is
        // then the right one.
        QCOMPARE(bar->value(), std::min(m_form->scaled(151), bar->maximum()));
        QVERIFY(bar->value() > 0);
    }

    // Flattens the menu into one line per entry: the top caption, then its items indented by two
    // spaces, with "-" for a separator and the object name last. A top entry without a menu is
    // itself an action, so its object name is added to its own line, as in "Поиск SerchFile".
    void menuAsTable() {
        QStringList seen;
        for (QAction *top : m_form->menuBar()->actions()) {
            seen << shownCaption(top->text());
            if (top->menu())
                for (QAction *a : top->menu()->actions())
                    seen << (QStringLiteral("  ") +
                             (a->isSeparator() ? QStringLiteral("-") : shownCaption(a->text())) +
                             QLatin1Char(' ') + a->objectName());
            else
                seen.last() += QLatin1Char(' ') + top->objectName();
        }
        // Order counts as well as wording. The object names belong to the table because other
        // tests find actions by them, such as "Preview", "SavePdf" and "Exit".
        const QStringList expected{
            "Файл",
            "  Новый паспорт New",
            "  Открыть... Open",
            "  Записать (как) ... Write",
            "  Удалить... Delete",
            "  Последние файлы RecentFiles",
            "  - N1",
            "  Уст. принтера SetPrinter",
            "  Печать Print",
            "  Предварительный просмотр Preview",
            "  Сохранить в PDF... SavePdf",
            "  - N2",
            "  Выход (Esc) Exit",
            "Поиск SerchFile",
            "Установки",
            "  Утвердить шаблон Samples",
            "  Уст. номер паспорта SetPasportNumber",
            "  Путь к файлам N3",
            "Помощь",
            "  Извините, помощи нет!!! N4",
            "  О программе About",
        };
        QCOMPARE(seen, expected);
    }

    // Every menu and item has an access letter of its own among its
    // neighbours.
    void accessLettersAreUnique() {
        auto letters = [](const QList<QAction *> &actions) {
            QStringList seen;
            for (QAction *a : actions) {
                if (a->isSeparator())
                    continue;
                const qsizetype at = a->text().indexOf(QLatin1Char('&'));
                if (at < 0 || at + 1 >= a->text().size())
                    return QStringList{QStringLiteral("none in ") + a->text()};
                // Upper case makes "ф" and "Ф" count as the same letter, as they are on the
                // keyboard.
                seen << a->text().mid(at + 1, 1).toUpper();
            }
            return seen;
        };
        // The bar is one group and every menu another. The same letter may occur in two menus,
        // since only the entries shown together compete for it.
        QList<QList<QAction *>> groups{m_form->menuBar()->actions()};
        for (QAction *top : m_form->menuBar()->actions())
            if (top->menu())
                groups << top->menu()->actions();
        for (const QList<QAction *> &group : groups) {
            const QStringList seen = letters(group);
            // A set drops repeats, so the sizes agree only if all letters differ: Ф, У, Ф would
            // give 2 against 3.
            QCOMPARE(QSet<QString>(seen.begin(), seen.end()).size(), seen.size());
        }
    }

    // Alt with an access letter and F10 open the menu from a field, and the
    // letter never reaches the field's text.
    void menuFromTheKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("menu");
        // The key code of a Cyrillic letter is the Unicode value of its capital, here 0x424 for Ф.
        QTest::newRow("Alt+Ф") << 0x424 << int(Qt::AltModifier) << "Files";
        QTest::newRow("Alt+У") << 0x423 << int(Qt::AltModifier) << "Setting";
        QTest::newRow("F10") << int(Qt::Key_F10) << 0 << "Files";
    }
    void menuFromTheKeyboard() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, menu);
        PlainEdit *owner = plain("DiametrEdit");
        owner->setFocus();
        const QString before = owner->text();
        // The text a keyboard would deliver with the key: "ф" for 0x424, nothing for F10. Without
        // it, a letter that leaked into the field would go unnoticed.
        const QString typed = key == Qt::Key_F10 ? QString() : QString(QChar(key).toLower());
        // Only the press is sent here; the release follows once the menu has been closed, as when
        // a user holds the key.
        QTest::sendKeyEvent(QTest::Press, owner, Qt::Key(key), typed,
                            Qt::KeyboardModifiers(modifiers));
        if (key == Qt::Key_F10) {
            // As Alt alone: the bar takes the keys, its first menu marked.
            QMenuBar *bar = m_form->menuBar();
            // F10 only moves the focus to the bar and marks a menu. It takes the Down key to open
            // it, after which all rows continue alike.
            QVERIFY(bar->hasFocus());
            QCOMPARE(bar->activeAction()->menu()->objectName(), menu);
            QTest::keyClick(bar, Qt::Key_Down);
        }
        // The popup may need a few turns of the event loop to appear, so the condition is polled
        // rather than checked once.
        QTRY_VERIFY(QApplication::activePopupWidget());
        QCOMPARE(QApplication::activePopupWidget()->objectName(), menu);
        // An open popup grabs the keyboard, so it has to go before the release is sent to the
        // field.
        QApplication::activePopupWidget()->close();
        QTest::sendKeyEvent(QTest::Release, owner, Qt::Key(key), typed,
                            Qt::KeyboardModifiers(modifiers));
        QCOMPARE(owner->text(), before);
    }

    // Esc on the bar reached with F10 hands the focus back to the field; it
    // is not the window's Esc that asks to close the program.
    void escapeLeavesTheBar() {
        // The opposite case to escapeAsksToClose: the same key, but with the focus on the menu
        // bar.
        PlainEdit *field = plain("DiametrEdit");
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F10);
        QVERIFY(m_form->menuBar()->hasFocus());
        // Created before the key is sent, so that its list of texts covers the whole handling of
        // Esc.
        km5::test::BoxSpy boxes;
        QTest::keyClick(m_form->menuBar(), Qt::Key_Escape);
        QCOMPARE(boxes.texts, QStringList());
        QVERIFY(field->hasFocus());
        // No entry may stay marked, or the bar would look active while the keys go to the field.
        QVERIFY(!m_form->menuBar()->activeAction());
    }

    // "Поиск" from the keyboard (F10, the arrows, Enter) and from a screen
    // reader's "activate": the call returns first, the search window opens
    // from the event loop.
    void searchFromTheKeyboardAndTheScreenReader_data() {
        QTest::addColumn<bool>("screenReader");
        QTest::newRow("F10, Right, Enter") << false;
        QTest::newRow("accessibility activate") << true;
    }
    void searchFromTheKeyboardAndTheScreenReader() {
        QFETCH(bool, screenReader);
        // Written before the search window is built, and naming the test's own folder, so that the
        // search does not depend on the folders of the machine.
        QFile ini(settingsFileName());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Setting]\r\nFilePath=" + m_dir->path().toLocal8Bit() + "\r\n");
        ini.close();
        // The search window lives on the stack, so the main window's pointer to it is cleared at
        // the end of the test, before it is destroyed.
        TSerchFileForm search(m_form.get(), m_form.get());
        m_form->setCompanions(&search, nullptr, nullptr);
        bool returned = false;
        bool openedAfterReturn = false;
        // The callback runs while the search window is modal and records whether the triggering
        // call had already returned. If the window opened inside that call, returned would still
        // be false here and the final check would fail.
        km5::test::whenModal([&](QWidget *w) {
            openedAfterReturn = returned && w == &search;
            w->close();
        });
        if (screenReader) {
            // Takes the path of a screen reader: find the bar's child by its spoken name, then
            // press it through its action interface, without any key or mouse event.
            QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(m_form->menuBar());
            QAccessibleInterface *item = nullptr;
            for (int i = 0; i < bar->childCount(); ++i)
                if (bar->child(i)->text(QAccessible::Name) == QStringLiteral("Поиск"))
                    item = bar->child(i);
            QVERIFY(item && item->actionInterface());
            item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else {
            // F10 marks the first entry, "Файл"; one step to the right reaches "Поиск", which has
            // no menu to open, so Enter triggers it directly.
            QTest::keyClick(m_form.get(), Qt::Key_F10);
            QTest::keyClick(m_form->menuBar(), Qt::Key_Right);
            QCOMPARE(m_form->menuBar()->activeAction()->objectName(), QStringLiteral("SerchFile"));
            QTest::keyClick(m_form->menuBar(), Qt::Key_Return);
        }
        // Set only after the key or the accessibility action has come back; the callback compares
        // against this moment.
        returned = true;
        QTRY_VERIFY(openedAfterReturn);
        QVERIFY(!search.isVisible());
        m_form->setCompanions(nullptr, nullptr, nullptr);
    }

    // The start hides the focused first field; the first key brings it into
    // view.
    void firstKeyScrollsTheFieldIntoView() {
        // Relies on the start position checked in textsAtStart: the view is scrolled down, so the
        // first field lies above its upper edge.
        PlainEdit *first = plain("PoveritelFirmEdit");
        QVERIFY(first->hasFocus());
        QWidget *viewport = m_form->scrollBox()->viewport();
        // Maps the field's corner into the coordinates of the visible area. The whole rectangle
        // must lie inside, so a field cut off at the edge counts as not in view.
        const auto inView = [&] {
            const QRect shown(first->mapTo(viewport, QPoint(0, 0)), first->size());
            return viewport->rect().contains(shown);
        };
        QVERIFY(!inView());
        // Pressing Shift is only the beginning of a capital letter and must not move the view yet.
        QTest::keyPress(first, Qt::Key_Shift, Qt::ShiftModifier); // a modifier alone
        QTest::keyRelease(first, Qt::Key_Shift);
        QVERIFY(!inView());
        km5::test::typeText(first, QStringLiteral("Ф"));
        QVERIFY(inView());
        // The key that scrolls must not be used up by scrolling: its letter arrives in the field
        // too.
        QVERIFY(first->text().startsWith(QStringLiteral("Ф")));
    }

    // Follows the focus chain from the first field and compares the names met with the reading
    // order of the form.
    void tabOrder() {
        const QStringList expected{"PoveritelFirmEdit",  "TownEdit",      "HeaderDataEdit",
                                   "NumberProtocolEdit", "OwnerFirmEdit", "KM_5NumberEdit",
                                   "DateProductEdit",    "Ref1Edit",      "Ref2Edit",
                                   "DiametrEdit",        "LenthEdit",     "HeightEdit",
                                   "SteelEdit",          "RzMaskEdit",    "CenterErrorMaskEdit",
                                   "ClMaskEdit",         "CtMaskEdit",    "TimeKM5MaskEdit",
                                   "MMErrorMaskEdit",    "PoveritelEdit", "SertificatNumberEdit",
                                   "FooterDataEdit"};
        QWidget *w = widget("PoveritelFirmEdit");
        QStringList seen{w->objectName()};
        // Starts at 1 because the first field is already in the list.
        for (int i = 1; i < expected.size(); ++i) {
            // The chain links all widgets of the window, including panels, labels and buttons.
            // Those the Tab key cannot reach, or that are hidden, are skipped. The test is on the
            // TabFocus bit, so policies that include it, such as StrongFocus, count too.
            do
                w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible());
            seen << w->objectName();
        }
        QCOMPARE(seen, expected);
    }

    void dateMirror_data() {
        QTest::addColumn<QString>("typedInto");
        QTest::newRow("header") << "HeaderDataEdit";
        QTest::newRow("footer") << "FooterDataEdit";
    }
    // The two dates differ at the start, so equality after one typed character can only come from
    // the mirroring. Running it from either field shows that it works both ways.
    void dateMirror() {
        QFETCH(QString, typedInto);
        // The temporary byte array lives until the end of this statement, long enough for the
        // lookup that takes its pointer.
        PlainEdit *edit = plain(typedInto.toUtf8().constData());
        edit->setFocus();
        edit->setCursorPosition(0);
        km5::test::typeText(edit, QStringLiteral("1"));
        QCOMPARE(plain("HeaderDataEdit")->text(), plain("FooterDataEdit")->text());
        QVERIFY(edit->text().startsWith(QLatin1Char('1')));
    }

    void registrationLabelFollowsNumber() {
        auto *label = qobject_cast<QLabel *>(widget("KM_5NumberLabel"));
        PlainEdit *number = plain("KM_5NumberEdit");
        number->setFocus();
        number->setCursorPosition(int(number->text().size()));
        km5::test::typeText(number, QStringLiteral("42"));
        QCOMPARE(label->text(), QStringLiteral("№ _______42"));
        QCOMPARE(label->pos(), QPoint(m_form->scaled(278), m_form->scaled(153)));
        // Typing into a masked field never touches the label.
        MaskEdit *cl = masked("ClMaskEdit");
        cl->setFocus();
        km5::test::typeText(cl, QStringLiteral("1234"));
        QCOMPARE(cl->fieldText(), QStringLiteral("_1234_"));
        QCOMPARE(label->text(), QStringLiteral("№ _______42"));
        number->selectAll();
        QTest::keyClick(number, Qt::Key_Delete);
        QCOMPARE(label->text(), QString());
        // Assignment by the program raises the change event as typing does.
        m_form->setElementText(element("KM_5NumberEdit"), QStringLiteral("№ 77"));
        QCOMPARE(label->text(), QStringLiteral("№ 77"));
    }

    void pageKeysScrollAndReachTheField_data() {
        QTest::addColumn<QString>("focused");
        QTest::newRow("plain edit") << "DateProductEdit";
        QTest::newRow("masked edit") << "CtMaskEdit";
    }
    // Two things are checked at once: the keys scroll to the very top or bottom whatever modifier
    // is held, and the focused field still receives all four of them.
    void pageKeysScrollAndReachTheField() {
        QFETCH(QString, focused);
        QWidget *w = widget(focused.toUtf8().constData());
        w->setFocus();
        // Filters run before the widget's own handling, so a key is counted even if the field
        // makes no use of it.
        KeyCounter counter;
        w->installEventFilter(&counter);
        QScrollBar *bar = m_form->scrollBox()->verticalScrollBar();
        QTest::keyClick(w, Qt::Key_PageUp);
        QCOMPARE(bar->value(), 0);
        // The view is at the top already; the modified key must simply not move it away.
        QTest::keyClick(w, Qt::Key_PageUp, Qt::ShiftModifier);
        QCOMPARE(bar->value(), 0);
        QTest::keyClick(w, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClick(w, Qt::Key_PageDown);
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(counter.keys,
                 QList<int>({Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_PageDown}));
    }

    // Esc asks first; after Cancel the masked field still gets the key and
    // goes back to its text at focus-in.
    void escapeAsksToClose() {
        // Typing 7 over the first digit turns "_5920_" into "_7920_", which makes the later return
        // to "_5920_" visible.
        MaskEdit *cl = masked("ClMaskEdit");
        cl->setFocus();
        km5::test::typeText(cl, QStringLiteral("7"));
        QCOMPARE(cl->fieldText(), QStringLiteral("_7920_"));
        SeenBox seen;
        // Set up before the key, because the question blocks keyClick() until somebody answers it.
        answerMessageBox(QMessageBox::Cancel, &seen);
        QTest::keyClick(cl, Qt::Key_Escape);
        QCOMPARE(seen.text, QStringLiteral("Закрыть программу ?"));
        QCOMPARE(int(seen.icon), int(QMessageBox::Question));
        QVERIFY(m_form->isVisible());
        QCOMPARE(cl->fieldText(), QStringLiteral("_5920_"));

        // The second half asks again from a plain field and agrees, which must hide the window.
        PlainEdit *owner = plain("OwnerFirmEdit");
        owner->setFocus();
        SeenBox second;
        answerMessageBox(QMessageBox::Ok, &second);
        QTest::keyClick(owner, Qt::Key_Escape);
        QVERIFY(second.shown);
        QVERIFY(!m_form->isVisible());
    }

    // The two menu items after "Печать" reach the preview and the PDF file of
    // the page on screen, typed but unsaved texts included.
    void previewAndPdfFromTheMenu() {
        plain("OwnerFirmEdit")->setText(QStringLiteral("Завод Прибор"));
        // Stays -1 if no preview widget turns up, so the comparison with 1 cannot pass by
        // accident.
        int pages = -1;
        km5::test::whenModal([&](QWidget *w) {
            if (auto *view = w->findChild<QPrintPreviewWidget *>())
                pages = view->pageCount();
            // Closing ends the modal loop and lets trigger() return.
            w->close();
        });
        m_form->findChild<QAction *>(QStringLiteral("Preview"))->trigger();
        QCOMPARE(pages, 1);

        const QString file = m_dir->filePath(QStringLiteral("Паспорт.pdf"));
        SeenBox written;
        QString proposed;
        QString folder;
        // Acts as the user in the save dialog: it notes the proposed name and folder, types the
        // target path and confirms. A modal window without the file name field is closed, so that
        // the test fails on its comparisons and does not hang.
        km5::test::whenModal([&](QWidget *w) {
            auto *name = w->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!name) {
                w->close();
                return;
            }
            // Read before the name is replaced below, as are the folder's details.
            proposed = name->text();
            if (auto *dialog = qobject_cast<QFileDialog *>(w))
                folder = dialog->directory().absolutePath();
            name->setText(file);
            // The message about the written file appears while Return is still being handled, so
            // its answer must be waiting by then.
            answerMessageBox(QMessageBox::Ok, &written);
            QTest::keyClick(name, Qt::Key_Return);
        });
        m_form->findChild<QAction *>(QStringLiteral("SavePdf"))->trigger();
        QCOMPARE(written.text, QStringLiteral("Создан файл ") + file);
        QCOMPARE(int(written.icon), int(QMessageBox::Information));
        // A passport that has never been saved has no name of its own to offer.
        QCOMPARE(proposed, QStringLiteral("noname.pdf"));
        // Before the passport has a file: in the passports' folder.
        QCOMPARE(folder, QDir(fileDialogFolder()).absolutePath());
        // The field holds "Завод Прибор", while the text taken from the PDF is searched without
        // the space.
        QVERIFY(km5::test::PdfTools::text(file).contains(QStringLiteral("ЗаводПрибор")));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // In contrast to Esc, the menu item closes at once. No answer is prepared here, so a question
    // box would show up as a failure or a hang.
    void exitClosesWithoutQuestion() {
        m_form->findChild<QAction *>(QStringLiteral("Exit"))->trigger();
        QVERIFY(!m_form->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The untouched header begins with two spaces, the inserted date does not. That tells a
    // replaced header from an unchanged one, although both name the same day.
    void doubleClickOffersToday_data() {
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("footer");
        QTest::newRow("footer, Cancel")
            << "FooterDataEdit" << int(QMessageBox::Cancel) << "  6 мая 2000г."
            << "24 августа 1999г.";
        QTest::newRow("footer, OK") << "FooterDataEdit" << int(QMessageBox::Ok) << "6 мая 2000г."
                                    << "6 мая 2000г.";
        QTest::newRow("header, OK") << "HeaderDataEdit" << int(QMessageBox::Ok) << "6 мая 2000г."
                                    << "6 мая 2000г.";
        // A box closed without a choice must act like Cancel and leave both dates alone.
        QTest::newRow("header, closed")
            << "HeaderDataEdit" << int(QMessageBox::Escape) << "  6 мая 2000г."
            << "24 августа 1999г.";
    }
    void doubleClickOffersToday() {
        QFETCH(QString, clicked);
        QFETCH(int, answer);
        QFETCH(QString, header);
        QFETCH(QString, footer);
        SeenBox seen;
        answerMessageBox(QMessageBox::StandardButton(answer), &seen);
        // Both fields are compared for every row, since an accepted date must reach the other
        // field as well.
        QTest::mouseDClick(widget(clicked.toUtf8().constData()), Qt::LeftButton);
        QCOMPARE(seen.text, QStringLiteral("Вставить новую дату? \n6 мая 2000г."));
        QCOMPARE(plain("HeaderDataEdit")->text(), header);
        QCOMPARE(plain("FooterDataEdit")->text(), footer);
    }

    // Pasted text keeps what Windows-1251 holds and drops the rest, in a plain
    // field and in a masked one (which takes digits only).
    void pasteKeepsOnlyStorableText_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "TownEdit" << QString::fromUtf8("\xF0\x9F\x98\x80Омск中")
                               << "г. ЭнскОмск";
        QTest::newRow("masked") << "CtMaskEdit"
                                << QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("12中")
                                << "_1260_";
    }
    void pasteKeepsOnlyStorableText() {
        QFETCH(QString, field);
        QFETCH(QString, pasted);
        QFETCH(QString, text);
        auto *edit = qobject_cast<QLineEdit *>(widget(field.toUtf8().constData()));
        edit->setFocus();
        edit->setCursorPosition(field == QStringLiteral("TownEdit") ? int(edit->text().size()) : 1);
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keySequence(edit, QKeySequence::Paste);
        QCOMPARE(m_form->elementText(element(field.toUtf8().constData())), text);
    }

    // Every field stays storable: characters outside Windows-1251 are refused.
    void refusesCharactersOutsideTheCodePage() {
        PlainEdit *owner = plain("OwnerFirmEdit");
        owner->setFocus();
        owner->setCursorPosition(int(owner->text().size()));
        QKeyEvent emoji(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                        QString::fromUtf8("\xF0\x9F\x98\x80"));
        QApplication::sendEvent(owner, &emoji);
        QKeyEvent chinese(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("中"));
        QApplication::sendEvent(owner, &chinese);
        km5::test::typeText(owner, QStringLiteral("ё"));
        QCOMPARE(owner->text(), QStringLiteral("Квадрионё"));
        QCOMPARE(m_form->elementText(element("OwnerFirmEdit")), QStringLiteral("Квадрионё"));
    }

    // The marks follow the typing: a value beyond its limit or a text too long
    // for the paper turns the field red and says why; a good value clears it.
    void marksFollowTyping_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("position"); // where typing starts; -1: replaces all
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("mark"); // start of the mark; empty: none
        QTest::addColumn<QString>("corrected");
        const QString rz = QStringLiteral("Вне допуска: (не более Rz 10)");
        const QString overflow = QStringLiteral("Не помещается на бланке: ");
        // Position 4 is the digit in " Rz 5  ", so the field then reads Rz 11, one over the limit
        // of 10. The next row types 10 and expects no mark: the limit itself is allowed, as it is
        // for 0,3 and 0,2 below.
        QTest::newRow("rz over") << "RzMaskEdit" << 4 << "11" << rz << "10";
        QTest::newRow("rz at limit") << "RzMaskEdit" << 4 << "10" << QString() << "05";
        QTest::newRow("center over") << "CenterErrorMaskEdit" << 1 << "04"
                                     << QStringLiteral("Вне допуска: (допуск 0,3 мм.)") << "03";
        QTest::newRow("mm over") << "MMErrorMaskEdit" << 1 << "021"
                                 << QStringLiteral("Вне допуска: (допуск 0,2мм)") << "020";
        QTest::newRow("inspector too long")
            << "PoveritelEdit" << -1 << "Константинопольский Александр Вениаминович" << overflow
            << "Петров П.П.";
        QTest::newRow("laboratory too long")
            << "PoveritelFirmEdit" << -1
            << "Испытательная лаборатория неразрушающего контроля АО \"Кварцы\"" << overflow
            << "Кварцы";
    }
    // Each row goes there and back: type the value, check the mark or its absence, type the
    // corrected value, and check that colour, tip and description are as at the start.
    void marksFollowTyping() {
        QFETCH(QString, field);
        QFETCH(int, position);
        QFETCH(QString, typed);
        QFETCH(QString, mark);
        QFETCH(QString, corrected);
        auto *edit = qobject_cast<QLineEdit *>(widget(field.toUtf8().constData()));
        const QColor black = edit->palette().color(QPalette::Text);
        QCOMPARE(black, QColor(Qt::black));
        // Both rounds begin at the same place, so the corrected text overwrites the first one in a
        // masked field and replaces it entirely when the position is -1.
        auto type = [&](const QString &text) {
            edit->setFocus();
            if (position < 0)
                edit->selectAll();
            else
                edit->setCursorPosition(position);
            km5::test::typeText(edit, text);
        };
        type(typed);
        if (mark.isEmpty()) {
            QVERIFY(edit->toolTip().isEmpty());
            QCOMPARE(edit->palette().color(QPalette::Text), black);
        } else {
            QVERIFY2(edit->toolTip().startsWith(mark), qPrintable(edit->toolTip()));
            QVERIFY(!edit->toolTip().contains(QLatin1Char('\n')));
            // The mark names the full length. The typed text has replaced the whole field, so its
            // size is that number: the inspector's 42 characters end in " из 42 знаков видны".
            if (mark.startsWith(QStringLiteral("Не помещается")))
                QVERIFY(edit->toolTip().endsWith(
                    QStringLiteral(" из %1 знаков видны").arg(typed.size())));
            // The reason must reach a screen reader as well, because colour and tool tip alone are
            // of no use there.
            QCOMPARE(edit->accessibleDescription(), field + QStringLiteral(": ") + edit->toolTip());
            QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(edit);
            QCOMPARE(a11y->text(QAccessible::Description), edit->accessibleDescription());
            const QColor red = edit->palette().color(QPalette::Text);
            // Any clear red will do, so the shade can be adjusted without touching the test.
            QVERIFY(red.red() > 150 && red.green() == 0 && red.blue() == 0);
        }
        type(corrected);
        QVERIFY(edit->toolTip().isEmpty());
        QCOMPARE(edit->palette().color(QPalette::Text), black);
        // Back to the bare catalogue name, the same description builtFromCatalogue expects of an
        // unmarked field.
        QCOMPARE(edit->accessibleDescription(), field);
    }

    // A passport loaded with such values shows them marked at once; the file
    // keeps the values, not the marks.
    void loadedValuesAreMarked() {
        // Saves the bad values, puts good ones back and then loads the file, so the marks seen
        // afterwards can only come from loading.
        const QString path = m_dir->filePath(QStringLiteral("A1.km5"));
        m_form->setElementText(element("RzMaskEdit"), QStringLiteral(" Rz 40 "));
        m_form->setElementText(element("OwnerFirmEdit"), QString(90, QChar(u'Ж')));
        m_form->SaveToFile(path);
        m_form->setElementText(element("RzMaskEdit"), QStringLiteral(" Rz 5  "));
        m_form->setElementText(element("OwnerFirmEdit"), QStringLiteral("Квадрион"));
        // Confirms that the good value has removed the mark; otherwise a leftover one would pass
        // for the result of loading.
        QVERIFY(widget("RzMaskEdit")->toolTip().isEmpty());
        m_form->LoadFromFile(path);
        QCOMPARE(widget("RzMaskEdit")->toolTip(), QStringLiteral("Вне допуска: (не более Rz 10)"));
        QVERIFY(widget("OwnerFirmEdit")->toolTip().endsWith(QStringLiteral(" из 90 знаков видны")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The words looked for come from the two kinds of mark, and are encoded in Windows-1251
        // like the passport's texts, since other bytes could never match.
        QVERIFY(!bytes.contains(toCp1251(u"допуска")));
        QVERIFY(!bytes.contains(toCp1251(u"бланке")));
    }

private:
    // Searches all levels below the window by object name, which is the catalogue name; null if
    // there is no such widget.
    QWidget *widget(const char *name) const {
        return m_form->findChild<QWidget *>(QString::fromUtf8(name));
    }
    // Also null if the widget is of another class. Most callers use the result directly, so the
    // name must belong to a field of the matching kind.
    PlainEdit *plain(const char *name) const { return qobject_cast<PlainEdit *>(widget(name)); }
    MaskEdit *masked(const char *name) const { return qobject_cast<MaskEdit *>(widget(name)); }

    std::unique_ptr<km5::test::MainWindowFixture> m_dir;
    std::unique_ptr<TMainForm> m_form;
};

// Supplies main() with a QApplication and runs the slots. The generated file is included after it
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
