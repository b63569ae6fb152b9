#include "dialogs/FilePathForm.h"
#include "dialogs/PasportNumberForm.h"
#include "main/MainForm.h"
#include "search/SerchFileForm.h"

#include <QApplication>

// Km_5: the program's title, its four windows in their order, the event loop.
int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("ПАСПОРТ ВТК"));

    km5::TMainForm mainForm;
    km5::TSerchFileForm serchFileForm(&mainForm, &mainForm);
    km5::TPasportNumberForm pasportNumberForm(&mainForm);
    km5::TFilePathForm filePathForm(&mainForm);
    mainForm.setCompanions(&serchFileForm, &pasportNumberForm, &filePathForm);
    mainForm.show();
    return QApplication::exec();
}
