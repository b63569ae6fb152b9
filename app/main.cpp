#include "dialogs/FilePathForm.h"
#include "dialogs/PasportNumberForm.h"
#include "main/MainForm.h"
#include "search/SerchFileForm.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

// Km_5: the program's title, its four windows in their order, the event loop.
int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("ПАСПОРТ ВТК"));

    // Qt's own Russian texts, so standard buttons read "Да", "Нет", "Отмена".
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_ru"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    // The layout's face, an Arial with Cyrillic, is Liberation Sans here.
    QFont::insertSubstitution(QStringLiteral("Arial Cyr"), QStringLiteral("Liberation Sans"));

    km5::TMainForm mainForm;
    km5::TSerchFileForm serchFileForm(&mainForm, &mainForm);
    km5::TPasportNumberForm pasportNumberForm(&mainForm);
    km5::TFilePathForm filePathForm(&mainForm);
    mainForm.setCompanions(&serchFileForm, &pasportNumberForm, &filePathForm);
    mainForm.show();
    return QApplication::exec();
}
