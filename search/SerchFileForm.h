#pragma once

#include "document/PassportHost.h"
#include "platform/FormMetrics.h"
#include "search/HeaderReading.h"
#include "search/SearchTable.h"

#include <functional>
#include <memory>
#include <QDialog>
#include <QStringList>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableView;

namespace km5 {

class FolderBrowser;
class RegisterSave;
class NumbersForm;
class SearchTableModel;

// The search window: every passport file of a folder in a sortable table.
// Created once at start-up, shown modally by "Поиск"; the check box, the
// chosen row and the folder last the whole run.
class TSerchFileForm : public QDialog {
    Q_OBJECT
public:
    TSerchFileForm(PassportHost *host, QWidget *parent = nullptr);
    ~TSerchFileForm() override;

    // Handlers and plain methods; each event runs its handler through the
    // general error handler.
    void FormShow();
    void LoadGridFrom();
    void FileListBoxChange();
    void FileStringGridSelectCell(int col, int row);
    void FileStringGridDblClick();
    void PopupMenuPopup();
    void DelFileClick();
    void RadioGroupClick();
    // The register: the filter line, the table as a CSV file, and the
    // selected passports printed or saved as PDF files.
    void FilterEditChange();
    void SaveTableClick();
    void PrintSelectedClick();
    void SavePdfSelectedClick();
    // "Номера...": what became of every passport number, for this folder.
    void NumbersClick();
    // Writes the rows shown, in their order, to a CSV file; false when the
    // user cancelled the reading (nothing is written then). *unread gets the
    // names of the files that could not be read.
    bool saveTableTo(const QString &path, QStringList *unread);

    // What tests and the main window look at.
    const SearchTable &table() const { return m_table; }
    int selectRow() const { return m_selectRow; }
    QString directory() const; // the file list's folder
    QStringList fileListNames() const { return m_fileNames; }
    QTableView *fileStringGrid() const { return m_grid; }
    QCheckBox *closeCheckBox() const { return m_closeCheckBox; }
    QRadioButton *radioItem(int item) const;
    int radioItemIndex() const; // -1 when none is chosen
    QListWidget *directoryListBox() const { return m_directoryList; }
    QComboBox *driveComboBox() const { return m_driveCombo; }
    QMenu *popupMenu() const { return m_popupMenu; }
    QAction *delFileAction() const { return m_delFile; }
    QLineEdit *filterEdit() const { return m_filterEdit; }
    QPushButton *saveTableButton() const { return m_saveTableButton; }
    QPushButton *numbersButton() const { return m_numbersButton; }
    NumbersForm *numbersForm() const { return m_numbersForm; }
    QAction *printSelectedAction() const { return m_printSelected; }
    QAction *savePdfSelectedAction() const { return m_savePdfSelected; }
    QAction *saveTableAction() const { return m_saveTable; }
    // The file names of the rows shown, in their order (the empty row of an
    // empty folder left out), and of the selected ones among them.
    QStringList shownNames() const;
    QStringList selectedNames() const;
    // What reads each file's Header keys for the table; tests stand in for it.
    void setHeaderReader(HeaderReader reader) { m_headerReader = std::move(reader); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    int scaled(int layoutPixels) const;
    void buildPanel();
    void buildGrid();
    QWidget *buildFilterLine();
    QStringList selectedPaths() const;
    void setSortItem(int item);
    void directoryActivated(const QString &folder);
    // The file list re-reads its names, then its change event runs.
    void fileListUpdate();
    // Runs the reading to its end, or to its cancellation by the user.
    void waitForReading(HeaderReading &reading);
    void showCurrentRow();
    QString chosenName() const;
    void guarded(const std::function<void()> &handler);
    // A command of the table, its menu or a button: not while a modal
    // window (a message box, a dialog of the command) blocks this one.
    void command(const std::function<void()> &handler);

    PassportHost *m_host;
    HeaderReader m_headerReader = readPassportHeader;
    SearchTable m_table;
    SearchTableModel *m_model = nullptr;
    int m_selectRow = 1;
    std::unique_ptr<FolderBrowser> m_folders;
    QStringList m_fileNames;
    bool m_quietSelection = false;
    FormMetrics m_metrics;

    QTableView *m_grid = nullptr;
    QFrame *m_panel = nullptr;
    QComboBox *m_driveCombo = nullptr;
    QCheckBox *m_closeCheckBox = nullptr;
    QGroupBox *m_radioGroup = nullptr;
    QButtonGroup *m_radioButtons = nullptr;
    QListWidget *m_directoryList = nullptr;
    QMenu *m_popupMenu = nullptr;
    QAction *m_delFile = nullptr;
    QAction *m_printSelected = nullptr;
    QAction *m_savePdfSelected = nullptr;
    QAction *m_saveTable = nullptr;
    QLineEdit *m_filterEdit = nullptr;
    QPushButton *m_saveTableButton = nullptr;
    QPushButton *m_numbersButton = nullptr;
    NumbersForm *m_numbersForm = nullptr;
    std::unique_ptr<RegisterSave> m_registerSave;
};

} // namespace km5
