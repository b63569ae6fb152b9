#pragma once

#include "dialogs/FilePathForm.h"
#include "dialogs/PasportNumberForm.h"
#include "main/MainForm.h"
#include "search/SerchFileForm.h"

#include <QTranslator>

class QApplication;
class QCoreApplication;

namespace km5 {

// The program's title, "ПАСПОРТ ВТК", kept as the application object's
// property "Title". It is not the display name: Qt would append that to
// every window title, and the captions must read exactly as the program sets
// them.
QString programTitle();

// What any application object of the program gets, with or without windows:
// the title, the version, Russian as the default locale, Qt's own Russian
// texts (standard buttons "Да", "Нет", "Отмена", the command-line help) with
// the program's own for what Qt's translation lacks, and SIGXFSZ ignored so
// that a file-size limit fails a write instead of ending the program.
// Returns whether Qt's texts were found.
bool prepareCoreApplication(QCoreApplication &app, QTranslator &qtTranslator);

// What the program settles before its first window: its title and version,
// the Russian texts, and the layout's face "Arial Cyr" mapped to a
// metric-compatible Arial with Cyrillic. Returns whether the Russian texts
// were found.
bool prepareApplication(QApplication &app, QTranslator &qtTranslator);

// Qt takes its system locale, which the file dialogs' dates and sizes follow,
// from the environment when the application object is made. While an object
// of this class lives the environment names Russian, whatever the account's
// language; its end puts the account's own setting back, for the C library
// and for the programs started later.
class RussianSystemLocale {
public:
    RussianSystemLocale();
    ~RussianSystemLocale();
    RussianSystemLocale(const RussianSystemLocale &) = delete;
    RussianSystemLocale &operator=(const RussianSystemLocale &) = delete;

private:
    bool m_wasSet;
    QByteArray m_saved;
};

// The program's four windows, each created once for the whole run and in
// this order: the main window first, so the others can be its children and
// open over it. Only the main window is shown.
class Km_5 {
public:
    Km_5();

    // Opens a passport named on the command line as Open does on its first
    // use; the errors are Open's, after which the window keeps its start texts.
    void openAtStart(const QString &file);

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
