#include "document/PassportHost.h"
#include "document/SettingsFile.h"
#include "platform/AppServices.h"
#include "search/GridSort.h"
#include "search/NumbersForm.h"
#include "search/RegisterCsv.h"
#include "search/SerchFileForm.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TypeText.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace km5;
using km5::test::answerFileDialog;
using km5::test::answerMessageBox;
using km5::test::FileDialogSeen;
using km5::test::SeenBox;
using km5::test::whenModal;

namespace {

// Records what the search window hands to the main window.
class RecordingHost : public PassportHost {
public:
    QString currentCaption() const override { return caption; }
    void setCurrentCaption(const QString &c) override { caption = c; }
    void loadPassport(const QString &path) override { loaded << path; }
    void printPassports(const QStringList &paths, QWidget *) override { printed << paths; }
    void savePassportsPdf(const QStringList &paths, QWidget *) override { exported << paths; }
    QString caption;
    QStringList loaded, printed, exported;
};

void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A passport in Windows-1251 with the four keys the table shows.
QByteArray passport(const QByteArray &date, const QByteArray &number, const QByteArray &owner) {
    return "[Header]\r\nDate=" + date + "\r\nNumber=" + number + "\r\nOwnerFirm=" + owner +
           "\r\nKM_5Number=1\r\n[Sign]\r\nPoveritel=\xC8\xE2\xE0\xED\xEE\xE2\r\n";
}

// The file names the view shows, top to bottom.
QStringList shownColumn0(const TSerchFileForm &form) {
    // Reads the model behind the grid, not the form's own shownNames(), so a test can hold the two
    // against each other.
    QStringList names;
    const QAbstractItemModel *model = form.fileStringGrid()->model();
    for (int r = 0; r < model->rowCount(); ++r)
        names << model->index(r, 0).data().toString();
    return names;
}

// "Сохранить таблицу..." into `path`: the message shown at the end, or
// nothing when no file dialog came.
QString saveTable(TSerchFileForm &form, const QString &path) {
    FileDialogSeen dialog;
    SeenBox done;
    // Both answers are armed first because click() blocks until the dialogs are gone; after it,
    // dialog and done are filled and can be read.
    answerFileDialog(path, &dialog);
    answerMessageBox(QMessageBox::Ok, &done, 10000);
    form.saveTableButton()->click();
    return dialog.shown ? done.text : QString();
}

} // namespace

class TestSearchRegister : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void filterShowsMatchingRowsInSortOrder_data();
    void filterShowsMatchingRowsInSortOrder();
    void filteredRowOpensItsOwnFile();
    void filterHidingTheChosenRowMovesIt();
    void saveTableWritesTheRowsShown();
    void saveTableAsksBeforeReplacing();
    void saveTableFailureIsReported();
    void saveTableNamesFilesNotRead();
    void selectedRowsGoToTheMainWindow();
    void numbersOfTheFolder();
    void currentRowStandsOutOfTheSelection();
    void numbersCurrentRowStandsOut();

private:
    void show(TSerchFileForm &form);
    void clickViewRow(TSerchFileForm &form, int viewRow, Qt::KeyboardModifiers modifiers = {});

    // Held by pointer so that each test gets a new folder and cleanup can delete the old one by
    // resetting it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    RecordingHost m_host;
};

// QtTest calls this before each test and before each data row. The exe name and km5.ini have to be
// in place before a form is made, because FilePath in that file is what leads the form to the
// passports.
void TestSearchRegister::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    AppServices::setExeName(m_dir->filePath(QStringLiteral("km5")));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("passports")));
    m_folder = m_dir->filePath(QStringLiteral("passports"));
    writeBytes(m_dir->filePath(QStringLiteral("km5.ini")),
               "[Setting]\r\nFilePath=" + m_folder.toUtf8() + "\r\n");
    // "Завод", "НИИ", "Королёв", "завод КОРОЛЕВА".
    writeBytes(m_folder + "/a.km5",
               passport("1 \xEC\xE0\xFF 2001\xE3.", "\xB9 4", "\xC7\xE0\xE2\xEE\xE4"));
    writeBytes(m_folder + "/b.km5", passport("1 \xEC\xE0\xFF 2003\xE3.", "\xB9 2", "\xCD\xC8\xC8"));
    writeBytes(m_folder + "/c.km5",
               passport("1 \xEC\xE0\xFF 2002\xE3.", "\xB9 3", "\xCA\xEE\xF0\xEE\xEB\xB8\xE2"));
    writeBytes(m_folder + "/d.km5",
               passport("1 \xEC\xE0\xFF 2000\xE3.", "\xB9 1",
                        "\xE7\xE0\xE2\xEE\xE4 \xCA\xCE\xD0\xCE\xCB\xC5\xC2\xC0"));
    m_host = RecordingHost();
}

void TestSearchRegister::cleanup() {
    m_dir.reset();
}

// Waits until the window is exposed because clickViewRow needs cells with their final place on
// screen. A failure here returns from the helper only.
void TestSearchRegister::show(TSerchFileForm &form) {
    form.closeCheckBox()->setChecked(false);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
}

void TestSearchRegister::clickViewRow(TSerchFileForm &form, int viewRow,
                                      Qt::KeyboardModifiers modifiers) {
    // viewRow counts the rows shown, from 0. visualRect gives viewport coordinates, so the click
    // goes to the viewport and not to the grid itself.
    QTableView *grid = form.fileStringGrid();
    const QPoint at = grid->visualRect(grid->model()->index(viewRow, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, at);
}

// The passports a, b, c, d carry the years 2001, 2003, 2002, 2000 and the numbers 4, 2, 3, 1. Item
// 0 sorts by name, item 1 by date with the newest first (b, c, a, d) and item 2 by number (d, b,
// c, a), so the rows below can tell the orders apart.
void TestSearchRegister::filterShowsMatchingRowsInSortOrder_data() {
    QTest::addColumn<int>("sortItem");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("name order, any case") << 0 << "ЗАВОД" << QStringList{"a.km5", "d.km5"};
    QTest::newRow("by date") << 1 << "завод" << QStringList{"a.km5", "d.km5"};
    QTest::newRow("yo typed as ye") << 0 << "королев" << QStringList{"c.km5", "d.km5"};
    QTest::newRow("by passport number, yo typed")
        << 2 << "КоролЁв" << QStringList{"d.km5", "c.km5"};
    QTest::newRow("the file name column") << 0 << "B.KM" << QStringList{"b.km5"};
    QTest::newRow("nothing") << 0 << "Нет такого" << QStringList{};
    QTest::newRow("empty shows all, sorted")
        << 1 << "" << QStringList{"b.km5", "c.km5", "a.km5", "d.km5"};
}

void TestSearchRegister::filterShowsMatchingRowsInSortOrder() {
    QFETCH(int, sortItem);
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    TSerchFileForm form(&m_host);
    show(form);
    form.radioItem(sortItem)->click();
    km5::test::typeText(form.filterEdit(), typed);
    QCOMPARE(shownColumn0(form), shown);
    QCOMPARE(form.shownNames(), shown);
    // The cells show what the files hold, as they were.
    if (typed == QStringLiteral("королев"))
        QCOMPARE(form.fileStringGrid()->model()->index(0, 3).data().toString(),
                 QStringLiteral("Королёв"));
    // A sort chosen while filtered keeps the filter.
    form.radioItem(ByPassportNumber)->click();
    // The new sort may change the order, so both lists are sorted and only their members are
    // compared.
    QStringList again = form.shownNames();
    std::sort(again.begin(), again.end());
    QStringList expected = shown;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(again, expected);
    // Emptied, every row is back.
    form.filterEdit()->clear();
    QCOMPARE(shownColumn0(form).size(), 4);
}

void TestSearchRegister::filteredRowOpensItsOwnFile() {
    TSerchFileForm form(&m_host);
    show(form);
    // With the filter on, b.km5 is row 0 of the view but row 2 of the table. Taking the view's
    // number for the table's would point at another file.
    km5::test::typeText(form.filterEdit(), QStringLiteral("нии"));
    QCOMPARE(shownColumn0(form), QStringList{"b.km5"});
    clickViewRow(form, 0);
    QCOMPARE(form.selectRow(), 2); // the table's row, not the view's
    form.FileStringGridDblClick();
    QCOMPARE(m_host.loaded, QStringList{m_folder + "/b.km5"});
    // The popup handler sets the text and the enabled state of the actions, so it runs before they
    // are checked.
    form.PopupMenuPopup();
    QCOMPARE(form.delFileAction()->text(), QStringLiteral("Удалить файл b.km5 ?"));
    QVERIFY(form.delFileAction()->isEnabled());
}

void TestSearchRegister::filterHidingTheChosenRowMovesIt() {
    TSerchFileForm form(&m_host);
    show(form);
    clickViewRow(form, 0); // a.km5
    QCOMPARE(form.selectRow(), 1);
    // ё also finds е, so Королёв and КОРОЛЕВА stay. The chosen a.km5 is hidden, and the choice
    // moves to the first row shown: table row 3, view row 0.
    km5::test::typeText(form.filterEdit(), QStringLiteral("ё"));
    QCOMPARE(shownColumn0(form), (QStringList{"c.km5", "d.km5"}));
    QCOMPARE(form.selectRow(), 3);
    QCOMPARE(form.fileStringGrid()->currentIndex().row(), 0);
    // Nothing shown: nothing to delete.
    km5::test::typeText(form.filterEdit(), QStringLiteral("ёёё"));
    QCOMPARE(shownColumn0(form), QStringList{});
    form.PopupMenuPopup();
    QVERIFY(!form.delFileAction()->isEnabled());
    QVERIFY(!form.printSelectedAction()->isEnabled());
    QVERIFY(!form.savePdfSelectedAction()->isEnabled());
}

void TestSearchRegister::saveTableWritesTheRowsShown() {
    TSerchFileForm form(&m_host);
    show(form);
    form.radioItem(ByDate)->click();
    km5::test::typeText(form.filterEdit(), QStringLiteral("завод"));
    const QString path = m_dir->filePath(QStringLiteral("реестр")); // ".csv" is added
    QCOMPARE(saveTable(form, path), QStringLiteral("Таблица сохранена в файле ") + path + ".csv.");
    const QByteArray bytes = readAll(path + ".csv");
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    // Skips the three BOM bytes. Splitting at LF leaves the CR at the end of each line, which is
    // why the expected lines end in it.
    const QList<QByteArray> lines = bytes.mid(3).split('\n');
    QCOMPARE(lines.size(), 4); // header, two rows, nothing after the last CR LF
    QCOMPARE(lines[0], registerCaptions().join(';').toUtf8() + "\r");
    QVERIFY(lines[1].startsWith("a.km5;;;1 мая 2001г.;№ 4;Завод;1;;;;;;;;;;;;;;Иванов;\r"));
    QVERIFY(lines[2].startsWith("d.km5;"));
    QVERIFY(lines[2].contains(";завод КОРОЛЕВА;"));
    QCOMPARE(lines[3], QByteArray());
    // Header and two rows with 22 fields each: 3 × 21 = 63 separators.
    QCOMPARE(bytes.count(";"), 3 * 21);
}

void TestSearchRegister::saveTableAsksBeforeReplacing() {
    const QString path = m_dir->filePath(QStringLiteral("register.csv"));
    writeBytes(path, "old");
    TSerchFileForm form(&m_host);
    show(form);
    FileDialogSeen dialog;
    SeenBox question;
    answerFileDialog(path, &dialog);
    answerMessageBox(QMessageBox::No, &question);
    form.saveTableAction()->trigger();
    QCOMPARE(question.text, QStringLiteral("Файл ") + path + " уже существует. Заменить его?");
    QCOMPARE(readAll(path), QByteArray("old"));

    // The second round meets two boxes, the question and the final message, and the list has one
    // place for each.
    QList<SeenBox> seen(2);
    answerFileDialog(path, &dialog);
    km5::test::answerMessageBoxes({QMessageBox::Yes, QMessageBox::Ok}, &seen);
    form.saveTableAction()->trigger();
    QCOMPARE(readAll(path).count("\r\n"), 5);
}

// A file deleted (or replaced by a folder) after the table was read keeps
// its row with empty fields, and the message names it instead of reporting
// the table saved as it was shown.
void TestSearchRegister::saveTableNamesFilesNotRead() {
    TSerchFileForm form(&m_host);
    show(form);
    // The form has read the table by now. Saving reads the passports again, so files removed here
    // show up as not read.
    QVERIFY(QFile::remove(m_folder + "/a.km5"));
    QVERIFY(QFile::remove(m_folder + "/b.km5"));
    QVERIFY(QDir(m_folder).mkdir(QStringLiteral("b.km5")));
    const QString path = m_dir->filePath(QStringLiteral("register.csv"));
    QCOMPARE(saveTable(form, path),
             QStringLiteral("Таблица сохранена в файле ") + path +
                 QStringLiteral(".\nНе прочитаны файлы (их поля в таблице пусты):\n"
                                "a.km5\nb.km5"));
    const QByteArray bytes = readAll(path);
    QVERIFY(bytes.contains("\r\na.km5" + QByteArray(21, ';') + "\r\n"));
    QVERIFY(bytes.contains("\r\nb.km5" + QByteArray(21, ';') + "\r\n"));
}

void TestSearchRegister::saveTableFailureIsReported() {
    const QString folder = m_dir->filePath(QStringLiteral("closed"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/register.csv");
    // Without write permission on the folder no file can be made in it. This needs a user bound by
    // permissions, which root is not.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    TSerchFileForm form(&m_host);
    show(form);
    FileDialogSeen dialog;
    SeenBox error;
    answerFileDialog(path, &dialog);
    answerMessageBox(QMessageBox::Ok, &error);
    form.saveTableButton()->click();
    // Comes before the checks: a failing QCOMPARE leaves the method at once, and cleanup could not
    // empty a folder without write permission.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(error.text, QStringLiteral("Unable to write to ") + path);
    QCOMPARE(error.icon, QMessageBox::Critical);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

void TestSearchRegister::selectedRowsGoToTheMainWindow() {
    TSerchFileForm form(&m_host);
    show(form);
    form.radioItem(ByDate)->click(); // b, c, a, d
    clickViewRow(form, 3);
    clickViewRow(form, 0, Qt::ControlModifier);
    clickViewRow(form, 1, Qt::ControlModifier);
    form.PopupMenuPopup();
    QVERIFY(form.printSelectedAction()->isEnabled());
    form.printSelectedAction()->trigger();
    // Clicked in the order d, b, c, the files are handed over in view order.
    QCOMPARE(m_host.printed,
             (QStringList{m_folder + "/b.km5", m_folder + "/c.km5", m_folder + "/d.km5"}));
    // A plain click drops the former selection and the Shift click extends it from there, giving c
    // and a. trigger() does nothing on a disabled action, so the state left by PopupMenuPopup
    // above still matters.
    clickViewRow(form, 1);
    clickViewRow(form, 2, Qt::ShiftModifier);
    form.savePdfSelectedAction()->trigger();
    QCOMPARE(m_host.exported, (QStringList{m_folder + "/c.km5", m_folder + "/a.km5"}));
    // The chosen row is the last one clicked.
    QCOMPARE(form.selectRow(), 3);
}

// "Номера..." sets the journal against the window's folder: three numbers
// issued and written, one typed by hand; the filter and the sort choice work
// as in the register, and the table is saved as CSV in its order.
void TestSearchRegister::numbersOfTheFolder() {
    for (int i = 0; i < 3; ++i)
        reserveNewPassportNumber();
    TSerchFileForm form(&m_host);
    show(form);
    const auto columns = [](const std::vector<SearchTable::Row> &rows) {
        QStringList cells;
        for (const SearchTable::Row &row : rows)
            cells << row[0] + " | " + row[1] + " | " + row[2];
        return cells;
    };
    QStringList all, filtered, byFile;
    QString label;
    const QString csv = m_dir->filePath(QStringLiteral("номера.csv"));
    whenModal([&](QWidget *window) {
        if (auto *numbers = qobject_cast<NumbersForm *>(window)) {
            all = columns(numbers->shownRows());
            label = numbers->ledgerLabel()->text();
            km5::test::typeText(numbers->filterEdit(), QStringLiteral("ВРУЧНУЮ"));
            filtered = columns(numbers->shownRows());
            numbers->filterEdit()->clear();
            numbers->sortItem(2)->click();
            byFile = columns(numbers->shownRows());
            numbers->saveTableTo(csv);
        }
        window->close();
    });
    form.numbersButton()->click();
    QCOMPARE(all, (QStringList{"№ 1 | выдан, паспорт записан | d.km5",
                               "№ 2 | выдан, паспорт записан | b.km5",
                               "№ 3 | выдан, паспорт записан | c.km5",
                               "№ 4 | не выдавался (введён вручную) | a.km5"}));
    QVERIFY(label.contains(m_dir->filePath(QStringLiteral("km5-номера.csv")) +
                           QStringLiteral(", записей: 4"))); // its start too
    QCOMPARE(filtered, QStringList{"№ 4 | не выдавался (введён вручную) | a.km5"});
    QCOMPARE(byFile, (QStringList{"№ 4 | не выдавался (введён вручную) | a.km5",
                                  "№ 2 | выдан, паспорт записан | b.km5",
                                  "№ 3 | выдан, паспорт записан | c.km5",
                                  "№ 1 | выдан, паспорт записан | d.km5"}));
    const QByteArray bytes = readAll(csv);
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF№ паспорта;Учёт;Файл;Кому выдан;Когда\r\n"));
    const QList<QByteArray> lines = bytes.split('\n');
    QCOMPARE(lines.size(), 6);
    QVERIFY(lines[1].startsWith("№ 4;не выдавался (введён вручную);a.km5;;\r"));
    QVERIFY(lines[4].startsWith("№ 1;выдан, паспорт записан;d.km5;"));
}

namespace {

// Where rows 0 to 2 are selected and row 2 is current, whether row 2 drawn
// as current and drawn as merely selected differ across the row's width:
// empty when they do, what was seen when not.
QString currentRowUnmarked(QTableView *grid) {
    if (grid->selectionModel()->selectedRows().size() != 3 || grid->currentIndex().row() != 2)
        return QStringLiteral("rows 0 to 2 not selected with row 2 current");
    const auto rowImage = [grid](int row) {
        QRect r = grid->visualRect(grid->model()->index(row, 0));
        r.setRight(grid->viewport()->width() - 1);
        return grid->viewport()->grab(r).toImage();
    };
    // Row 1 is selected, not current; row 2 is current.
    const QImage current = rowImage(2);
    grid->selectionModel()->setCurrentIndex(grid->model()->index(1, 0),
                                            QItemSelectionModel::NoUpdate);
    if (grid->selectionModel()->selectedRows().size() != 3)
        return QStringLiteral("the selection changed");
    const QImage selectedOnly = rowImage(2);
    if (current.size() != selectedOnly.size())
        return QStringLiteral("the row changed its size");
    int changed = 0;
    for (int y = 0; y < current.height(); ++y)
        for (int x = 0; x < current.width(); ++x) {
            // A mark the eye sees, not a shade of the hover's highlight.
            const QColor a = current.pixelColor(x, y), b = selectedOnly.pixelColor(x, y);
            changed += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                           std::abs(a.blue() - b.blue()) >
                       150;
        }
    if (changed >= 2 * current.width())
        return {};
    return QStringLiteral("%1 pixels of %2 x %3 differ")
        .arg(changed)
        .arg(current.width())
        .arg(current.height());
}

} // namespace

// In a Shift selection the current row (the chosen one, where the keys go
// on from) looks unlike the other selected rows: a row drawn as current and
// the same row drawn as merely selected differ across the row's width.
void TestSearchRegister::currentRowStandsOutOfTheSelection() {
    TSerchFileForm form(&m_host);
    show(form);
    clickViewRow(form, 0);
    clickViewRow(form, 2, Qt::ShiftModifier);
    const QString unmarked = currentRowUnmarked(form.fileStringGrid());
    QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked));
}

// So does the numbers table's, selected by the keys.
void TestSearchRegister::numbersCurrentRowStandsOut() {
    for (int i = 0; i < 3; ++i)
        reserveNewPassportNumber();
    TSerchFileForm form(&m_host);
    show(form);
    QString unmarked = QStringLiteral("not shown");
    whenModal([&](QWidget *window) {
        if (auto *numbers = qobject_cast<NumbersForm *>(window)) {
            QTableView *grid = numbers->grid();
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(0, 0));
            QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
            QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
            unmarked = currentRowUnmarked(grid);
        }
        window->close();
    });
    form.numbersButton()->click();
    QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked));
}

QTEST_MAIN(TestSearchRegister)
#include "test_searchregister.moc"
