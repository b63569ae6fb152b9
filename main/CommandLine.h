#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace km5 {

// The program's command line: at most one passport file to open, --help and
// --version. Qt's own options (-platform, -style, ...) are known too, so that
// they pass to the application object, which takes them away.
class CommandLine {
public:
    enum class Request { Run, Help, Version, Error };

    explicit CommandLine(const QStringList &arguments);

    // The arguments as given to main(). A file name that is not UTF-8 (a
    // Windows-1251 name from an archive of the old system) becomes the full
    // path the program shows for it, which leads back to its bytes.
    static QStringList argumentsOf(int argc, char *argv[]);

    // Whether the arguments ask for the windows at all: help, the version and
    // a wrong command line are answered on the terminal, without a display.
    static bool needsWindows(int argc, char *argv[]);

    Request request() const { return m_request; }
    // The passport file to open at start, as a full path; empty for none.
    const QString &file() const { return m_file; }
    // What went wrong, for Request::Error.
    const QString &errorText() const { return m_error; }
    // The help: the options, where the settings file is (the file in use and
    // the rule), the passport file type and the exit codes.
    QString helpText() const;
    // The same as a manual page in roff, with the settings file's rule but no
    // path, since the page is made once for every installation.
    static QString manualPage();
    static QString versionText();

    // Prints the help, the version or the error; returns the exit code:
    // 0, or 2 for a wrong command line.
    int answer() const;

    // The program was started where no window can be shown: no display, or
    // one that cannot be opened. What it says (program: its file name), and
    // the code it ends with.
    static QString noDisplayText(const QString &program, const QString &display);
    static constexpr int NoDisplayExit = 1;

private:
    mutable QCommandLineParser m_parser; // the help's description comes last
    Request m_request = Request::Run;
    QString m_file;
    QString m_error;
};

} // namespace km5
