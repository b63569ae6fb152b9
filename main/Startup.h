#pragma once

#include "dialogs/FilePathForm.h"
#include "dialogs/PasportNumberForm.h"
#include "main/MainForm.h"
#include "search/SerchFileForm.h"

#include <QTranslator>

class QApplication;

namespace km5 {

// What the program settles before its first window: its title, Qt's own
// Russian texts (so standard buttons read "Да", "Нет", "Отмена") and the
// layout's face "Arial Cyr" mapped to a metric-compatible Arial with
// Cyrillic. Returns whether the Russian texts were found.
bool prepareApplication(QApplication &app, QTranslator &qtTranslator);

// The program's four windows, each created once for the whole run and in
// this order: the main window first, so the others can be its children and
// open over it. Only the main window is shown.
class Km_5 {
public:
    Km_5();

    TMainForm &mainForm() { return m_mainForm; }
    TSerchFileForm &serchFileForm() { return m_serchFileForm; }
    TPasportNumberForm &pasportNumberForm() { return m_pasportNumberForm; }
    TFilePathForm &filePathForm() { return m_filePathForm; }

private:
    // Members are built in declaration order, which is the order of creation.
    TMainForm m_mainForm;
    TSerchFileForm m_serchFileForm;
    TPasportNumberForm m_pasportNumberForm;
    TFilePathForm m_filePathForm;
};

} // namespace km5
