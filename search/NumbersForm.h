#pragma once

#include "search/SearchTable.h"

#include <QDialog>
#include <QString>

class QButtonGroup;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;

namespace km5 {

class SearchTableModel;

// The search window's "Номера...": what became of every passport number, the
// journal of numbers set against the passports of the window's folder (see
// NumberAccount.h), with the register's filter line, sort choice and CSV
// file.
class NumbersForm : public QDialog {
    Q_OBJECT
public:
    explicit NumbersForm(QWidget *parent = nullptr);
    ~NumbersForm() override;

    // Reads the journal of the settings file and the folder's passports.
    void load(const QString &folder);
    // Writes the rows shown, in their order, to a CSV file.
    void saveTableTo(const QString &path) const;

    const SearchTable &table() const { return m_table; }
    QTableView *grid() const { return m_grid; }
    QLineEdit *filterEdit() const { return m_filterEdit; }
    QRadioButton *sortItem(int item) const;
    QPushButton *saveTableButton() const { return m_saveButton; }
    QLabel *ledgerLabel() const { return m_ledgerLabel; }
    // The rows shown, cell by cell, in their order.
    std::vector<SearchTable::Row> shownRows() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void sortChosen(int item);
    void saveTableClick();

    SearchTable m_table;
    SearchTable m_byNumber; // the first order, for the first sort item
    SearchTableModel *m_model = nullptr;
    QString m_folder;
    QTableView *m_grid = nullptr;
    QLabel *m_ledgerLabel = nullptr;
    QLineEdit *m_filterEdit = nullptr;
    QButtonGroup *m_sortButtons = nullptr;
    QPushButton *m_saveButton = nullptr;
    QFileDialog *m_csvDialog = nullptr;
};

} // namespace km5
