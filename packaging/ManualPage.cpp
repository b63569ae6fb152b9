// Writes the manual page km5(1) from the texts --help prints:
//   km5_manual_page <output file>
#include "main/CommandLine.h"
#include "main/Startup.h"

#include <cstdio>
#include <QCoreApplication>
#include <QFile>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    QTranslator qtTranslator;
    km5::prepareCoreApplication(app, qtTranslator);
    // The page is for the installed command, whatever this tool is called.
    QCoreApplication::setApplicationName(QStringLiteral("km5"));
    QFile out(QString::fromLocal8Bit(argv[1]));
    const QByteArray page = km5::CommandLine::manualPage().toUtf8();
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(page) != page.size() ||
        !out.flush()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
