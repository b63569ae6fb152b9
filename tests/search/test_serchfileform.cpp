#include "document/PassportHost.h"
#include "platform/AppServices.h"
#include "platform/IniFile.h"
#include "search/HeaderReading.h"
#include "search/PassportFolder.h"
#include "search/SerchFileForm.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ModalAnswer.h"

#include <fcntl.h>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace km5;
using km5::test::answerMessageBox;
using km5::test::SeenBox;
using km5::test::whenModal;

namespace {

// Stands in for the program's main window: it opens no file and just records what the form hands
// over, so a test can tell which path was chosen and whether anything was loaded at all.
class FakeHost : public PassportHost {
public:
    QString currentCaption() const override { return caption; }
    void setCurrentCaption(const QString &c) override { caption = c; }
    void loadPassport(const QString &path) override { loaded << path; }
    // The starting caption doubles as a marker: doubleClickOnVanishedFile compares against it to
    // prove that a failed choice leaves the caption alone.
    QString caption = QStringLiteral("ПАСПОТР КМ-5");
    QStringList loaded;
};

// WriteOnly truncates, so writing an existing path replaces the whole file; some tests use this to
// change a file or the settings behind the form's back. A failed QVERIFY2 returns from this helper
// but not from the calling test, which is marked failed and runs on.
void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

// Windows-1251 passports: "24 августа 1999г.", "№ 0006", "НИИ", "77"; and,
// with LF line ends and an upper-case name, " 6 мая 2000г.", "№ 10", "Завод", "123".
const QByteArray PassportA = "[Header]\r\nDate=24 \xE0\xE2\xE3\xF3\xF1\xF2\xE0 1999\xE3.\r\n"
                             "Number=\xB9 0006\r\nOwnerFirm=\xCD\xC8\xC8\r\nKM_5Number=77\r\n"
                             "[CommonData]\r\nMaterial=x\r\n";
// The day is padded with a blank in the file, while folderRowsInNameOrder expects "6 мая 2000г."
// in the table without it. The LF line ends also check that reading does not depend on CRLF.
const QByteArray PassportB = "[Header]\nDate= 6 \xEC\xE0\xFF 2000\xE3.\nNumber=\xB9 10\n"
                             "OwnerFirm=\xC7\xE0\xE2\xEE\xE4\nKM_5Number=123\n";
// Has sections but no Header, so the passport columns of such a file are expected to read "НЕТ".
const QByteArray NoHeader = "[Sign]\r\nName=x\r\n";

// Collects one column from top to bottom. Row 0 of the table is the heading, so data starts at row
// 1; cell() takes the column first. An empty folder still has one blank data row and therefore
// gives a list holding one empty string, not an empty list.
QStringList column(const TSerchFileForm &form, int c) {
    QStringList out;
    for (int r = 1; r < form.table().rowCount(); ++r)
        out << form.table().cell(c, r);
    return out;
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and again for each data row
// of the functions that have a _data partner, so no test sees files or host records left by
// another.
class TestSerchFileForm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void windowIsBuiltAsDesigned();
    void tabWalksEveryControlAndComesBack();
    void emptyFolder();
    void folderRowsInNameOrder();
    void sortItems_data();
    void sortItems();
    void choosingTheChosenItemDoesNothing();
    void doubleClickOpens_data();
    void doubleClickOpens();
    void doubleClickOnVanishedFile();
    void rowIndexActsOnWhatTheRowShowsAfterSort();
    void deleteReloadsInNameOrder();
    void chosenRowPastTheEndActsOnNoFile();
    void rightClickKeepsTheChosenRow();
    void folderThatCannotBeEntered();
    void folderListEntersSubfolder();
    void moreFilesThanRows();
    void windows1251NameOpensAndDeletes();
    void windows1251NameBesideItsTwinOpensAndDeletes();
    void cancelKeepsTheFilesReadInNameOrder();

private:
    void writeSettings(const QString &folder);
    void show(TSerchFileForm &form);
    void clickRow(TSerchFileForm &form, int row, bool doubleClick = false);

    // Held by pointer so that init() can make a new folder each time; destroying the object
    // removes the folder with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    // The forms keep working with a pointer to this object. They are locals of the test functions,
    // so they are gone before init() assigns a new value here.
    FakeHost m_host;
};

void TestSerchFileForm::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The program name is set to a path inside the temporary folder because the settings are
    // looked up beside it: writeSettings() puts km5.ini there. Without this the form would not
    // start in the test's own folder.
    AppServices::setExeName(m_dir->filePath(QStringLiteral("km5")));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("passports")));
    m_folder = m_dir->filePath(QStringLiteral("passports"));
    writeSettings(m_folder);
    // Clears the loaded paths and restores the starting caption left over from the previous test.
    m_host = FakeHost();
}

void TestSerchFileForm::cleanup() {
    m_dir.reset();
}

// Rewrites the whole km5.ini with a single FilePath. The form takes the folder from it on each
// showing, so calling this between close() and show() sends the next showing elsewhere.
void TestSerchFileForm::writeSettings(const QString &folder) {
    writeBytes(m_dir->filePath(QStringLiteral("km5.ini")),
               "[Setting]\r\nFilePath=" + folder.toLocal8Bit() + "\r\n");
}

// The folder is read while the form is being shown, so a progress window or a message box may come
// up inside this call. Arm its answer first, or the call waits on it.
void TestSerchFileForm::show(TSerchFileForm &form) {
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
}

void TestSerchFileForm::clickRow(TSerchFileForm &form, int row, bool doubleClick) {
    QTableView *grid = form.fileStringGrid();
    // Rows here are counted as in the table, from 1 below the heading, while the view's model has
    // no heading row. Row 2 is therefore model row 1. The mouse events go to the viewport, since
    // that is where an item view receives them and what visualRect() is measured in.
    const QPoint at = grid->visualRect(grid->model()->index(row - 1, 1)).center();
    // The single click always comes first, so the row is already chosen when the double click
    // arrives. Callers that press a key instead rely on this click alone.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    if (doubleClick)
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

// Tab from the table reaches every control of the window once, the filter
// line and its buttons last, and comes back to the table.
void TestSerchFileForm::tabWalksEveryControlAndComesBack() {
    TSerchFileForm form(&m_host);
    show(form);
    QWidget *grid = form.fileStringGrid();
    QTRY_COMPARE(QApplication::focusWidget(), grid);
    QStringList walked;
    for (int step = 0; step < 12; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        QVERIFY(now);
        if (now == grid)
            break;
        // The sort order's buttons are one stop: the chosen one.
        walked << (qobject_cast<QRadioButton *>(now) ? QStringLiteral("sort order")
                                                     : now->objectName());
    }
    QCOMPARE(QApplication::focusWidget(), grid);
    QCOMPARE(walked,
             (QStringList{"DriveComboBox", "CloseCheckBox", "sort order", "DirectoryListBox",
                          "FilterEdit", "SaveTableButton", "NumbersButton"}));
}

// The form is never shown here, so these are the values the constructor sets, before any folder is
// read. Only the first stop after the table is checked; tabWalksEveryControlAndComesBack presses
// through the rest.
void TestSerchFileForm::windowIsBuiltAsDesigned() {
    TSerchFileForm form(&m_host);
    QCOMPARE(form.windowTitle(), QStringLiteral("Поиск файлов КМ-5 по содержанию"));
    const QStringList captions = {QStringLiteral("по имени файла"), QStringLiteral("по дате"),
                                  QStringLiteral("по номеру паспорта"),
                                  QStringLiteral("по названию организации"),
                                  QStringLiteral("по номеру КМ-5")};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(form.radioItem(i)->text(), captions[i]);
    QVERIFY(form.closeCheckBox()->isChecked());
    QCOMPARE(form.closeCheckBox()->text(),
             QStringLiteral("Закрывать при выборе файла (двойной щелчок на строку таблицы)"));
    const QStringList headers = {QStringLiteral("Имя файла"), QStringLiteral("Дата"),
                                 QStringLiteral("№ паспорта"),
                                 QStringLiteral("Наимен. организации"), QStringLiteral("№ КМ-5")};
    QAbstractItemModel *model = form.fileStringGrid()->model();
    for (int c = 0; c < 5; ++c)
        QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), headers[c]);
    QCOMPARE(form.selectRow(), 1);
    // Focus order: the table, then drive list, check box, sort items, folder list.
    // The table's own viewport and any widget that takes no Tab focus are
    // passed over, as the Tab key passes over them.
    QWidget *next = form.fileStringGrid()->nextInFocusChain();
    while (next &&
           (form.fileStringGrid()->isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus)))
        next = next->nextInFocusChain();
    QCOMPARE(next, form.driveComboBox());
}

void TestSerchFileForm::emptyFolder() {
    TSerchFileForm form(&m_host);
    show(form);
    // The heading plus one blank row: a table without files keeps an empty data row, so row 1 can
    // still be clicked.
    QCOMPARE(form.table().rowCount(), 2);
    QCOMPARE(column(form, 0), QStringList({QString()}));
    QCOMPARE(form.directory(), m_folder);

    clickRow(form, 1, true);
    QVERIFY(m_host.loaded.isEmpty());
    QVERIFY(form.isVisible()); // nothing happened, not even closing

    // Called directly because it is what writes the chosen file's name into the menu item. With no
    // name in the row, the two blanks around it end up side by side.
    form.PopupMenuPopup();
    QCOMPARE(form.delFileAction()->text(), QStringLiteral("Удалить файл  ?"));
    SeenBox seen;
    answerMessageBox(QMessageBox::Ok, &seen);
    form.delFileAction()->trigger();
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, QStringLiteral("Файл  не существует или не стирается."));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    // An empty name joined to the folder path would point at the folder itself, so this makes sure
    // the deletion did not take the folder.
    QVERIFY(QFileInfo(m_folder).isDir());
}

// The names check that order ignores case: by character code "B.KM5" would come before "a.km5".
// The upper-case extension has to be listed too, and notes.txt, though it holds a proper passport,
// must be left out because the extension decides, not the content.
void TestSerchFileForm::folderRowsInNameOrder() {
    writeBytes(m_folder + QStringLiteral("/c.km5"), NoHeader);
    writeBytes(m_folder + QStringLiteral("/B.KM5"), PassportB);
    writeBytes(m_folder + QStringLiteral("/a.km5"), PassportA);
    writeBytes(m_folder + QStringLiteral("/notes.txt"), PassportA);
    TSerchFileForm form(&m_host);
    show(form);
    QCOMPARE(form.table().rowCount(), 4);
    QCOMPARE(column(form, 0), QStringList({QStringLiteral("a.km5"), QStringLiteral("B.KM5"),
                                           QStringLiteral("c.km5")}));
    QCOMPARE(column(form, 1), QStringList({QStringLiteral("24 августа 1999г."),
                                           QStringLiteral("6 мая 2000г."), QStringLiteral("НЕТ")}));
    QCOMPARE(column(form, 3),
             QStringList({QStringLiteral("НИИ"), QStringLiteral("Завод"), QStringLiteral("НЕТ")}));
    QCOMPARE(column(form, 4),
             QStringList({QStringLiteral("77"), QStringLiteral("123"), QStringLiteral("НЕТ")}));
    // Three files give three model rows but four table rows, as only the table counts the heading.
    // Model row 1 below is thus table row 2, B.KM5.
    QCOMPARE(form.fileStringGrid()->model()->rowCount(), 3);
    QCOMPARE(form.fileStringGrid()->model()->index(1, 2).data().toString(), QStringLiteral("№ 10"));
}

void TestSerchFileForm::sortItems_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QStringList>("expected");
    const QString a = QStringLiteral("a.km5"), b = QStringLiteral("B.KM5"),
                  c = QStringLiteral("c.km5");
    // The newer date leads: May 2000 (B), then August 1999 (a), and the file without a date comes
    // last. Comparing the texts would not give this, since "24" sorts before "6".
    QTest::newRow("by date") << 1 << QStringList({b, a, c});
    QTest::newRow("by passport number") << 2 << QStringList({a, b, c});
    // Here "НЕТ" takes part as an ordinary word: "Завод", "НЕТ", "НИИ", which puts c.km5 in the
    // middle instead of last.
    QTest::newRow("by owner") << 3 << QStringList({b, c, a});
    // 123 stands before 77, as it does when the numbers are compared as text, character by
    // character.
    QTest::newRow("by block number") << 4 << QStringList({b, a, c});
}

void TestSerchFileForm::sortItems() {
    QFETCH(int, item);
    QFETCH(QStringList, expected);
    writeBytes(m_folder + QStringLiteral("/c.km5"), NoHeader);
    writeBytes(m_folder + QStringLiteral("/B.KM5"), PassportB);
    writeBytes(m_folder + QStringLiteral("/a.km5"), PassportA);
    TSerchFileForm form(&m_host);
    show(form);
    form.radioItem(item)->click();
    QCOMPARE(form.radioItemIndex(), item);
    QCOMPARE(column(form, 0), expected);
    // The view is checked apart from the table, so that a sort which reorders the data but not
    // what the user sees is caught.
    QCOMPARE(form.fileStringGrid()->model()->index(0, 0).data().toString(), expected[0]);
    form.radioItem(0)->click();
    QCOMPARE(column(form, 0), QStringList({QStringLiteral("a.km5"), QStringLiteral("B.KM5"),
                                           QStringLiteral("c.km5")}));

    // Each showing starts from the first item and the stored folder's name order.
    form.radioItem(item)->click();
    form.close();
    show(form);
    QCOMPARE(form.radioItemIndex(), 0);
    QCOMPARE(column(form, 0).first(), QStringLiteral("a.km5"));
}

// The file is rewritten while the form shows it, which makes the date cell tell whether the folder
// was read again: the old date means no reload, "changed" means one took place.
void TestSerchFileForm::choosingTheChosenItemDoesNothing() {
    writeBytes(m_folder + QStringLiteral("/a.km5"), PassportA);
    writeBytes(m_folder + QStringLiteral("/b.km5"), PassportB);
    TSerchFileForm form(&m_host);
    show(form);
    writeBytes(m_folder + QStringLiteral("/a.km5"), "[Header]\r\nDate=changed\r\n");
    form.radioItem(0)->click(); // already chosen: no reload
    QCOMPARE(form.table().cell(1, 1), QStringLiteral("24 августа 1999г."));
    form.radioItem(1)->click();
    form.radioItem(0)->click(); // a change of item reloads
    QCOMPARE(form.table().cell(1, 1), QStringLiteral("changed"));
}

// Enter and the keypad's Enter on a row do what the double click does.
void TestSerchFileForm::doubleClickOpens_data() {
    QTest::addColumn<bool>("closeOnChoice");
    QTest::addColumn<int>("key"); // 0: the double click
    QTest::addColumn<int>("modifiers");
    QTest::newRow("check box on") << true << 0 << 0;
    QTest::newRow("check box off") << false << 0 << 0;
    // Return and the keypad's Enter are different key codes in Qt, and the keypad one carries a
    // modifier as well, so each needs its own rows.
    QTest::newRow("Enter, check box on") << true << int(Qt::Key_Return) << 0;
    QTest::newRow("Enter, check box off") << false << int(Qt::Key_Return) << 0;
    QTest::newRow("keypad Enter, check box on")
        << true << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("keypad Enter, check box off")
        << false << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

void TestSerchFileForm::doubleClickOpens() {
    QFETCH(bool, closeOnChoice);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    writeBytes(m_folder + QStringLiteral("/a.km5"), PassportA);
    writeBytes(m_folder + QStringLiteral("/b.km5"), PassportB);
    TSerchFileForm form(&m_host);
    form.closeCheckBox()->setChecked(closeOnChoice);
    show(form);
    // For the key rows this is only a single click, which chooses row 2 without opening it; the
    // key press that follows does the opening.
    clickRow(form, 2, key == 0);
    if (key != 0)
        QTest::keyClick(form.fileStringGrid(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(form.selectRow(), 2);
    const QString path = m_folder + QStringLiteral("/b.km5");
    QCOMPARE(m_host.caption, path);
    QCOMPARE(m_host.loaded, QStringList({path}));
    QCOMPARE(form.isVisible(), !closeOnChoice);
    // The check box keeps its state for the next showing.
    form.close();
    show(form);
    QCOMPARE(form.closeCheckBox()->isChecked(), closeOnChoice);
}

void TestSerchFileForm::doubleClickOnVanishedFile() {
    writeBytes(m_folder + QStringLiteral("/a.km5"), PassportA);
    TSerchFileForm form(&m_host);
    show(form);
    // The file goes after the listing was made, so the row still shows a name with nothing behind
    // it.
    QVERIFY(QFile::remove(m_folder + QStringLiteral("/a.km5")));
    SeenBox seen;
    answerMessageBox(QMessageBox::Ok, &seen);
    clickRow(form, 1, true);
    QCOMPARE(seen.text,
             QStringLiteral("Файл ") + m_folder + QStringLiteral("/a.km5 не существует."));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QVERIFY(m_host.loaded.isEmpty());
    QCOMPARE(m_host.caption, QStringLiteral("ПАСПОТР КМ-5"));
    QVERIFY(!form.isVisible()); // the window closes all the same
}

// The chosen row is a position, not a file. Row 1 is a.km5 when clicked and b.km5 after sorting by
// date, and opening or deleting must follow the name now on show.
void TestSerchFileForm::rowIndexActsOnWhatTheRowShowsAfterSort() {
    writeBytes(m_folder + QStringLiteral("/a.km5"), PassportA);
    writeBytes(m_folder + QStringLiteral("/b.km5"), PassportB);
    TSerchFileForm form(&m_host);
    form.closeCheckBox()->setChecked(false);
    show(form);
    clickRow(form, 1);
    QCOMPARE(form.selectRow(), 1);
    form.radioItem(1)->click(); // b.km5 (2000) now stands in row 1
    QCOMPARE(form.selectRow(), 1);
    QCOMPARE(form.fileStringGrid()->currentIndex().row(), 0);
    // Called directly rather than by mouse, because a click would choose the row anew and hide
    // whether the choice survived the sort.
    form.FileStringGridDblClick();
    QCOMPARE(m_host.loaded, QStringList({m_folder + QStringLiteral("/b.km5")}));
    form.PopupMenuPopup();
    QCOMPARE(form.delFileAction()->text(), QStringLiteral("Удалить файл b.km5 ?"));
}

void TestSerchFileForm::deleteReloadsInNameOrder() {
    // Dates all differ: equal keys would come out in the selection sort's own order.
    writeBytes(m_folder + QStringLiteral("/a.km5"), PassportA);
    writeBytes(m_folder + QStringLiteral("/b.km5"), PassportB);
    writeBytes(m_folder + QStringLiteral("/c.km5"), NoHeader);
    TSerchFileForm form(&m_host);
    show(form);
    form.radioItem(1)->click(); // b, a, c
    clickRow(form, 2);          // a.km5
    SeenBox seen;
    answerMessageBox(QMessageBox::Ok, &seen);
    form.delFileAction()->trigger();
    QCOMPARE(seen.text, QStringLiteral("Файл a.km5 успешно уничтожен."));
    QCOMPARE(seen.icon, QMessageBox::Information);
    QVERIFY(!QFile::exists(m_folder + QStringLiteral("/a.km5")));
    QCOMPARE(column(form, 0), QStringList({QStringLiteral("b.km5"), QStringLiteral("c.km5")}));
    QCOMPARE(form.radioItemIndex(), 1); // still shows the earlier choice
}

void TestSerchFileForm::chosenRowPastTheEndActsOnNoFile() {
    for (const char *name : {"a.km5", "b.km5", "c.km5"})
        writeBytes(m_folder + QLatin1Char('/') + QLatin1String(name), PassportA);
    TSerchFileForm form(&m_host);
    show(form);
    clickRow(form, 3);
    answerMessageBox(QMessageBox::Ok);
    form.delFileAction()->trigger(); // c.km5 goes; two rows stay
    QCOMPARE(form.table().rowCount(), 3);
    // The choice stays at 3 although only rows 1 and 2 hold files now. Nothing is highlighted, and
    // the actions below must treat the row as having no name rather than fall back to a neighbour.
    QCOMPARE(form.selectRow(), 3);
    QVERIFY(!form.fileStringGrid()->selectionModel()->hasSelection());
    form.FileStringGridDblClick();
    QVERIFY(m_host.loaded.isEmpty());
    SeenBox seen;
    answerMessageBox(QMessageBox::Ok, &seen);
    form.delFileAction()->trigger();
    QCOMPARE(seen.text, QStringLiteral("Файл  не существует или не стирается."));
    QCOMPARE(column(form, 0), QStringList({QStringLiteral("a.km5"), QStringLiteral("b.km5")}));
}

void TestSerchFileForm::rightClickKeepsTheChosenRow() {
    writeBytes(m_folder + QStringLiteral("/a.km5"), PassportA);
    writeBytes(m_folder + QStringLiteral("/b.km5"), PassportB);
    TSerchFileForm form(&m_host);
    show(form);
    QTableView *grid = form.fileStringGrid();
    // The click lands on the second row while row 1 is chosen. The popup menu acts on the chosen
    // row, so moving it here would change which file gets deleted.
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {},
                      grid->visualRect(grid->model()->index(1, 1)).center());
    QCOMPARE(form.selectRow(), 1);
    QCOMPARE(grid->currentIndex().row(), 0);
}

// The next showing first goes back to item 0, which rebuilds the rows from the names already held,
// and only then tries the new folder. When that fails, the form stays open on the old folder.
void TestSerchFileForm::folderThatCannotBeEntered() {
    writeBytes(m_folder + QStringLiteral("/a.km5"), PassportA);
    TSerchFileForm form(&m_host);
    show(form);
    form.radioItem(2)->click();
    form.close();
    const QString missing = m_dir->filePath(QStringLiteral("missing"));
    writeSettings(missing);
    // Removing the file shows what that rebuild does: the name stays, as the list of names is old,
    // but the header is read again and gives "НЕТ" in place of the date.
    QVERIFY(QFile::remove(m_folder + QStringLiteral("/a.km5")));
    SeenBox seen;
    answerMessageBox(QMessageBox::Ok, &seen);
    show(form);
    QCOMPARE(seen.text, QStringLiteral("Папка ") + missing +
                            QStringLiteral(" не существует или не открывается."));
    QVERIFY(form.isVisible());
    QCOMPARE(form.directory(), m_folder);
    // The reset to the first item reloaded the old listing before the failure.
    QCOMPARE(form.radioItemIndex(), 0);
    QCOMPARE(column(form, 0), QStringList({QStringLiteral("a.km5")}));
    QCOMPARE(form.table().cell(1, 1), QStringLiteral("НЕТ"));
}

void TestSerchFileForm::folderListEntersSubfolder() {
    writeBytes(m_folder + QStringLiteral("/a.km5"), PassportA);
    QVERIFY(QDir(m_folder).mkdir(QStringLiteral("old")));
    writeBytes(m_folder + QStringLiteral("/old/z.km5"), PassportA);
    writeBytes(m_folder + QStringLiteral("/old/y.km5"), PassportB);
    TSerchFileForm form(&m_host);
    show(form);
    form.radioItem(1)->click();
    QListWidget *folders = form.directoryListBox();
    QListWidgetItem *sub = nullptr;
    // The entries are indented to show depth, so the text is trimmed before it is compared.
    for (int i = 0; i < folders->count(); ++i)
        if (folders->item(i)->text().trimmed() == QStringLiteral("old"))
            sub = folders->item(i);
    QVERIFY(sub);
    // The signal is sent directly, since whether one click or two activates an item depends on the
    // platform's style.
    emit folders->itemActivated(sub);
    QCOMPARE(form.directory(), m_folder + QStringLiteral("/old"));
    QCOMPARE(column(form, 0), QStringList({QStringLiteral("y.km5"), QStringLiteral("z.km5")}));
    QCOMPARE(form.radioItemIndex(), 1);
    // The chain from the root down to the folder, the folder current.
    QCOMPARE(folders->item(0)->text(), QStringLiteral("/"));
    QCOMPARE(folders->currentItem()->text().trimmed(), QStringLiteral("old"));
}

void TestSerchFileForm::moreFilesThanRows() {
    // Makes 32767 files, 00000 to 32766, one more than the table takes. Padding to five digits
    // makes name order equal number order, so the last row kept is 32765.km5 and 32766.km5 is the
    // one left out. Empty files keep the reading short.
    for (int i = 0; i <= 32766; ++i)
        writeBytes(m_folder + QStringLiteral("/%1.km5").arg(i, 5, 10, QLatin1Char('0')),
                   QByteArray());
    TSerchFileForm form(&m_host);
    SeenBox seen;
    // The box comes only after the long reading, hence the wait of a minute.
    answerMessageBox(QMessageBox::Ok, &seen, 60000);
    show(form);
    QCOMPARE(form.table().rowCount(), 32767);
    QCOMPARE(form.table().cell(0, 32766), QStringLiteral("32765.km5"));
    QCOMPARE(seen.icon, QMessageBox::Information);
    QVERIFY2(seen.text.contains(QStringLiteral("32767")) &&
                 seen.text.contains(QStringLiteral("32766")),
             qPrintable(seen.text));
    QCOMPARE(QDir(m_folder).entryList(QDir::Files).size(), 32767); // nothing touched
}

// "Паспорт.km5" in Windows-1251 bytes, as an archive of the old system unpacks it.
void TestSerchFileForm::windows1251NameOpensAndDeletes() {
    const QByteArray raw = QFile::encodeName(m_folder) + "/\xCF\xE0\xF1\xEF\xEE\xF0\xF2.km5";
    // These bytes are not valid UTF-8, so the name cannot be made from a QString as writeBytes()
    // does; the native call takes the bytes as they are.
    QVERIFY(km5::test::writeNativeBytes(raw, PassportA));
    writeBytes(m_folder + QStringLiteral("/b.km5"), PassportB);
    TSerchFileForm form(&m_host);
    form.closeCheckBox()->setChecked(false);
    show(form);
    QCOMPARE(column(form, 0),
             QStringList({QStringLiteral("b.km5"), QStringLiteral("Паспорт.km5")}));
    QCOMPARE(column(form, 2), QStringList({QStringLiteral("№ 10"), QStringLiteral("№ 0006")}));

    clickRow(form, 2, true);
    // The host is given the readable name, not the bytes on disk. The IniFile check below shows
    // that this path still leads to the file: 77 is the number in PassportA.
    const QString path = m_folder + QStringLiteral("/Паспорт.km5");
    QCOMPARE(m_host.caption, path);
    QCOMPARE(m_host.loaded, QStringList({path}));
    // What LoadFromFile reads by that path is the file itself.
    QCOMPARE(
        IniFile(path).ReadString(QStringLiteral("Header"), QStringLiteral("KM_5Number"), QString()),
        QStringLiteral("77"));

    form.radioItem(2)->click(); // by passport number: "№ 0006" first
    QCOMPARE(column(form, 0),
             QStringList({QStringLiteral("Паспорт.km5"), QStringLiteral("b.km5")}));
    clickRow(form, 1);
    SeenBox seen;
    answerMessageBox(QMessageBox::Ok, &seen);
    form.delFileAction()->trigger();
    QCOMPARE(seen.text, QStringLiteral("Файл Паспорт.km5 успешно уничтожен."));
    struct stat info {};
    // Asks the system for the raw name, without Qt's conversion of names in between, so a nonzero
    // result means that the very entry is gone.
    QVERIFY(::lstat(raw.constData(), &info) != 0);
    QCOMPARE(column(form, 0), QStringList({QStringLiteral("b.km5")}));
}

// "А.km5" in Windows-1251 bytes beside its UTF-8 twin: two rows, each opened
// and deleted as itself.
void TestSerchFileForm::windows1251NameBesideItsTwinOpensAndDeletes() {
    const QByteArray raw = QFile::encodeName(m_folder) + "/\xC0.km5";
    QVERIFY(km5::test::writeNativeBytes(raw, PassportA));
    writeBytes(m_folder + QStringLiteral("/А.km5"), PassportB);
    TSerchFileForm form(&m_host);
    form.closeCheckBox()->setChecked(false);
    show(form);
    // Both names decode to the same text, so the Windows-1251 one is shown with an invisible word
    // joiner, U+2060, before the extension. It keeps the two rows and their paths distinct.
    const QString marked = QStringLiteral("А\u2060.km5");
    QCOMPARE(column(form, 0), QStringList({QStringLiteral("А.km5"), marked}));
    QCOMPARE(column(form, 2), QStringList({QStringLiteral("№ 10"), QStringLiteral("№ 0006")}));

    for (int row : {1, 2}) {
        clickRow(form, row, true);
        const QString path = m_host.loaded.constLast();
        QCOMPARE(m_host.caption, path);
        // The content tells the twins apart: row 1 is the UTF-8 file with PassportB, number 123,
        // and row 2 the Windows-1251 one with PassportA, number 77.
        QCOMPARE(IniFile(path).ReadString(QStringLiteral("Header"), QStringLiteral("KM_5Number"),
                                          QString()),
                 row == 1 ? QStringLiteral("123") : QStringLiteral("77"));
    }

    clickRow(form, 2);
    SeenBox seen;
    answerMessageBox(QMessageBox::Ok, &seen);
    form.delFileAction()->trigger();
    QCOMPARE(seen.text, QStringLiteral("Файл ") + marked + QStringLiteral(" успешно уничтожен."));
    struct stat info {};
    QVERIFY(::lstat(raw.constData(), &info) != 0);
    QVERIFY(QFileInfo::exists(m_folder + QStringLiteral("/А.km5")));
    QCOMPARE(column(form, 0), QStringList({QStringLiteral("А.km5")}));
    QCOMPARE(column(form, 2), QStringList({QStringLiteral("№ 10")}));
}

// A folder whose reading waits for the user: one passport, then many names
// of a file whose reading blocks until Cancel has been clicked, so the
// progress shows and the cancel lands while reads are in flight however fast
// this machine is.
void TestSerchFileForm::cancelKeepsTheFilesReadInNameOrder() {
    writeBytes(m_folder + QStringLiteral("/a.km5"), PassportA);
    const QString bigPath = m_dir->filePath(QStringLiteral("big.km5"));
    writeBytes(bigPath, "[Header]\r\nk=v\r\n");
    QCOMPARE(readPassportHeader(bigPath)[0], QStringLiteral("НЕТ"));
    // More names than reads in flight: some are never handed out.
    const int links = 4 * HeaderReading::ReadsInFlight;
    for (int i = 0; i < links; ++i)
        QVERIFY(QFile::link(bigPath,
                            m_folder + QStringLiteral("/b%1.km5").arg(i, 5, 10, QLatin1Char('0'))));
    const int total = links + 1;

    // Opened once Cancel has been clicked. A read waits a minute at most, so
    // that a test failing before the click still ends. The standard library's
    // mutex and condition, not Qt's: ThreadSanitizer sees the wait give the
    // mutex up only where the wait is made through the calls it watches.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        void release() {
            const std::lock_guard lock(mutex);
            open = true;
            opened.notify_all();
        }
    } gate;
    const QString first = m_folder + QStringLiteral("/a.km5");
    const auto blockedReader = [&gate, first](const QString &path) {
        if (path != first) {
            std::unique_lock lock(gate.mutex);
            gate.opened.wait_for(lock, std::chrono::minutes(1), [&gate] { return gate.open; });
        }
        return readPassportHeader(path);
    };

    TSerchFileForm form(&m_host);
    form.setHeaderReader(blockedReader);
    QString progressText;
    SeenBox seen;
    whenModal(
        [&](QWidget *modal) {
            auto *progress = qobject_cast<QProgressDialog *>(modal);
            QVERIFY(progress);
            progressText = progress->labelText();
            auto *cancel = progress->findChild<QPushButton *>();
            QVERIFY(cancel);
            answerMessageBox(QMessageBox::Ok, &seen, 60000);
            cancel->click();
            gate.release();
        },
        60000);
    show(form);
    QVERIFY2(QRegularExpression(QStringLiteral("^Чтение паспортов: \\d+ из %1$").arg(total))
                 .match(progressText)
                 .hasMatch(),
             qPrintable(progressText));
    const QRegularExpressionMatch counts =
        QRegularExpression(QStringLiteral("^Чтение паспортов прервано.\nПрочитано файлов: (\\d+) "
                                          "из %1. Не прочитано файлов: (\\d+).$")
                               .arg(total))
            .match(seen.text);
    QVERIFY2(counts.hasMatch(), qPrintable(seen.text));
    QCOMPARE(seen.icon, QMessageBox::Information);
    const int read = counts.captured(1).toInt();
    QCOMPARE(counts.captured(2).toInt(), total - read);
    QVERIFY(read >= 1 && read < total);
    // The files read are the first ones by name, each row complete.
    QCOMPARE(form.table().rowCount(), read + 1);
    QCOMPARE(column(form, 0), form.fileListNames().mid(0, read));
    QCOMPARE(form.table().cell(1, 1), QStringLiteral("24 августа 1999г."));
    QCOMPARE(form.table().cell(4, read), QStringLiteral("НЕТ"));
}

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestSerchFileForm)
#include "test_serchfileform.moc"
