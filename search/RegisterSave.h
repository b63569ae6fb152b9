#pragma once

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace km5 {

// "Сохранить таблицу..." of the search window: the rows shown, in their
// order, as a CSV file of the register. The file dialog is made on first use
// and keeps its folder and name for the run.
class RegisterSave {
public:
    explicit RegisterSave(QWidget *window) : m_window(window) {}

    // Asks for the file, writes it and tells the user what became of it.
    void run(const QString &folder, const QStringList &names);
    // Reads the named passports of folder, many at once, with the progress
    // shown, and writes the file; false when the user cancelled the reading
    // (nothing is written then). *unread gets the names of the files that
    // could not be read.
    bool saveTo(const QString &folder, const QStringList &names, const QString &path,
                QStringList *unread);

private:
    QWidget *m_window;
    QFileDialog *m_dialog = nullptr;
};

} // namespace km5
