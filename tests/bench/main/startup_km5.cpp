// km5 as its main program starts it, with the report of the start-up
// benchmark on its main window.

#include "main/Startup.h"
#include "tests/bench/main/FirstPaint.h"

#include <memory>
#include <QApplication>
#include <QTranslator>

int main(int argc, char **argv) {
    auto russian = std::make_unique<km5::RussianSystemLocale>();
    QApplication app(argc, argv);
    russian.reset();
    QTranslator qtTranslator;
    km5::prepareApplication(app, qtTranslator);
    km5::Km_5 program;
    km5::bench::FirstPaintReport report(&program.mainForm());
    program.mainForm().show();
    return QApplication::exec();
}
