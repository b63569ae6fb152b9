#pragma once

#include <QApplication>
#include <QFont>

namespace km5::bench {

// The application a benchmark of printed pages runs in: fonts and the
// printer's page need one, a display does not, no spooler is asked for
// anything (the pages are images and PDF files), and "Arial Cyr" is Liberation
// Sans as at the program's start.
class PageBenchApplication : public QApplication {
public:
    PageBenchApplication(int &argc, char **argv) : QApplication((prepare(), argc), argv) {
        QFont::insertSubstitution(QStringLiteral("Arial Cyr"), QStringLiteral("Liberation Sans"));
    }

private:
    static void prepare() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("CUPS_SERVER", "/nonexistent/km5-bench-cups.sock");
    }
};

} // namespace km5::bench
