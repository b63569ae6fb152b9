#include "main/Startup.h"

#include <QApplication>
#include <QTranslator>

// Km_5: the program's title, its four windows in their order, the event loop.
// Closing the main window ends the program; the other windows go with it.
int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QTranslator qtTranslator;
    km5::prepareApplication(app, qtTranslator);
    km5::Km_5 program;
    program.mainForm().show();
    return QApplication::exec();
}
