// Writes the manual page km5(1) from the texts --help prints, and a pointer to
// the user's guide installed with the program:
//   km5_manual_page <output file> <installed guide>
#include "main/CommandLine.h"
#include "main/Startup.h"

#include <cstdio>
#include <QCoreApplication>
#include <QFile>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <output file> <installed guide>\n", argv[0]);
        return 2;
    }
    QTranslator qtTranslator;
    km5::prepareCoreApplication(app, qtTranslator);
    // The page is for the installed command, whatever this tool is called.
    QCoreApplication::setApplicationName(QStringLiteral("km5"));
    QFile out(QString::fromLocal8Bit(argv[1]));
    // Backslashes and a leading dot or quote are all roff could misread in
    // a path; an installation path has neither at a line's start.
    QString guide = QString::fromLocal8Bit(argv[2]);
    guide.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    const QByteArray page =
        (km5::CommandLine::manualPage() +
         QStringLiteral(".SH СМ. ТАКЖЕ\n"
                        "Руководство пользователя: в программе клавиша F1 или кнопка "
                        "«Помощь» на панели инструментов; тот же текст в файле\n.I ") +
         guide +
         QStringLiteral("\n(с рисунками окон), а руководство администратора "
                        "(общие настройки для нескольких рабочих мест) рядом с ним, в\n.IR "
                        "docs/admin.md .\n"))
            .toUtf8();
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(page) != page.size() ||
        !out.flush()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
