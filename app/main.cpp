#include "main/CommandLine.h"
#include "main/Startup.h"

#include <memory>
#include <QApplication>
#include <QTimer>
#include <QTranslator>

// Km_5: the program's title, its four windows in their order, the event loop.
// Closing the main window ends the program; the other windows go with it.
int main(int argc, char *argv[]) {
    // Help, the version and a wrong command line need no display.
    if (!km5::CommandLine::needsWindows(argc, argv)) {
        QCoreApplication app(argc, argv);
        QTranslator qtTranslator;
        km5::prepareCoreApplication(app, qtTranslator);
        return km5::CommandLine(QCoreApplication::arguments()).answer();
    }
    auto russian = std::make_unique<km5::RussianSystemLocale>();
    QApplication app(argc, argv);
    russian.reset();
    QTranslator qtTranslator;
    km5::prepareApplication(app, qtTranslator);
    const km5::CommandLine commandLine(km5::CommandLine::argumentsOf(argc, argv));
    if (commandLine.request() != km5::CommandLine::Request::Run)
        return commandLine.answer();
    km5::Km_5 program;
    program.mainForm().show();
    if (!commandLine.file().isEmpty()) {
        // Once the window is up, so that an error box opens over it.
        QTimer::singleShot(0, &program.mainForm(),
                           [&program, &commandLine] { program.openAtStart(commandLine.file()); });
    }
    return QApplication::exec();
}
