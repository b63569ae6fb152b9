#include "main/CommandLine.h"

#include "document/SettingsFile.h"
#include "platform/NativeFileName.h"

#include <cstdio>
#include <QCoreApplication>
#include <QFileInfo>

namespace km5 {

namespace {

const char *const HelpOption = "help";
const char *const VersionOption = "version";

// The options QGuiApplication, QApplication and the X11 platform take from
// the command line themselves.
struct QtOption {
    const char *name;
    // With true the parser takes the next word as the option's value: "-style fusion a.km5" leaves
    // a.km5 as the only file. With false, "fusion" would count as the file and a.km5 would be
    // refused as one too many.
    bool takesValue;
};
constexpr QtOption QtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"reverse", false},
    {"session", true},
    {"style", true},
    {"stylesheet", true},
    {"widgetcount", false},
    {"display", true},
    {"geometry", true},
    {"name", true},
    {"title", true},
    {"visual", true},
    {"ncols", true},
    {"cmap", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
};

// The program's own options, listed by --help and the manual page alike.
struct OwnOption {
    const char *shortName;
    const char *longName;
    const char *description;
};
// An entry here makes the option accepted and documented; what it does is decided by the isSet
// tests in the constructor.
const OwnOption OwnOptions[] = {
    {"h", HelpOption, "Показать эту справку."},
    {"v", VersionOption, "Показать версию программы."},
};

const char *const FileArgument = "файл";
const char *const FileArgumentDescription = "Файл паспорта (*.km5), открываемый при запуске.";

// manualPage cuts off the last character, so this text must end in a full stop; without it
// "14782-86" would lose its 6.
const char *const Summary = "ПАСПОРТ ВТК — паспорта стандартного образца КМ-5 по ГОСТ 14782-86.";

const char *const SettingsFileLabel = "Файл настроек";

// Where the settings file is, as a rule rather than a path: it follows the
// line that names the file in use.
const char *const SettingsRule =
    "Это km5.ini рядом с программой (файл или ссылка), если он там есть\n"
    "или её папка доступна для записи, иначе $XDG_CONFIG_HOME/km5/km5.ini\n"
    "(обычно ~/.config/km5/km5.ini).";

const char *const FileType =
    "Файл паспорта (*.km5) — текст в формате INI в кодировке Windows-1251,\n"
    "тип файла application/x-km5-passport.";

struct ExitCode {
    int code;
    const char *meaning;
};
const ExitCode ExitCodes[] = {
    {0, "программа закончила работу; справка или версия выведена"},
    {CommandLine::NoDisplayExit, "нет дисплея: окна программы показать негде"},
    {2, "неверная командная строка"},
};

QString text(const char *utf8) {
    return QString::fromUtf8(utf8);
}

// Plain text as roff input: a backslash or a dash prints as itself, and no
// line is taken for a request.
QString roff(const QString &plain) {
    QString out = plain;
    // The backslash goes first, because the dash's replacement brings a backslash of its own: in
    // the other order "-" would become "\-" and then "\e-".
    out.replace(u'\\', QStringLiteral("\\e")).replace(u'-', QStringLiteral("\\-"));
    // The zero-width \& keeps a leading dot or apostrophe from starting a request. Lines after a
    // break get it unconditionally, the first line only when it needs it.
    out.replace(QLatin1Char('\n'), QStringLiteral("\n\\&"));
    return out.startsWith(u'.') || out.startsWith(u'\'') ? QStringLiteral("\\&") + out : out;
}

} // namespace

// The first finding wins, in the order wrong option, help, version, too many files. So "-h a b" is
// answered with the help, although two files would be an error by themselves. The file is set only
// when the request stays Run.
CommandLine::CommandLine(const QStringList &arguments) {
    // Qt's options are single-dash words; ours read "-h" as well as "--help".
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OwnOption &o : OwnOptions)
        m_parser.addOption(
            QCommandLineOption({text(o.shortName), text(o.longName)}, text(o.description)));
    for (const QtOption &o : QtOptions) {
        QCommandLineOption option(QString::fromLatin1(o.name));
        // A value name is what makes QCommandLineOption expect a value.
        if (o.takesValue)
            option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        m_parser.addOption(option);
    }
    m_parser.addPositionalArgument(text(FileArgument), text(FileArgumentDescription),
                                   QLatin1Char('[') + text(FileArgument) + QLatin1Char(']'));

    // parse() only reports a failure, where process() would print and end the program itself; the
    // caller decides when to answer.
    if (!m_parser.parse(arguments)) {
        m_request = Request::Error;
        m_error = m_parser.errorText();
        return;
    }
    // The long name also finds "-h", since both are names of one option.
    if (m_parser.isSet(text(HelpOption))) {
        m_request = Request::Help;
        return;
    }
    if (m_parser.isSet(text(VersionOption))) {
        m_request = Request::Version;
        return;
    }
    const QStringList files = m_parser.positionalArguments();
    if (files.size() > 1) {
        m_request = Request::Error;
        m_error = QStringLiteral("Лишний аргумент «%1»: открыть можно только один файл.")
                      .arg(files.at(1));
        return;
    }
    // Resolved against the current folder now, so a later change of folder does not matter.
    if (!files.isEmpty())
        m_file = QFileInfo(files.first()).absoluteFilePath();
}

QStringList CommandLine::argumentsOf(int argc, char *argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        // The program's own name and the options keep the locale's decoding; just a word that
        // could be a file name and is not valid UTF-8 is mapped to a path.
        if (i > 0 && !argument.startsWith('-') && !isUtf8FileName(argument))
            arguments << pathFromNative(argument);
        else
            arguments << QString::fromLocal8Bit(argument);
    }
    return arguments;
}

// Parses the whole line with a throwaway object, so a wrong line gives false just as the help
// does.
bool CommandLine::needsWindows(int argc, char *argv[]) {
    return CommandLine(argumentsOf(argc, argv)).request() == Request::Run;
}

// Sets the parser's description inside a const method, which is why m_parser is mutable.
QString CommandLine::helpText() const {
    // Worked out only now: where the settings are depends on the executable,
    // which the application object knows.
    m_parser.setApplicationDescription(
        text(Summary) + QStringLiteral("\n\n") + text(SettingsFileLabel) + QStringLiteral(": ") +
        settingsFileLocation() + QLatin1Char('\n') + text(SettingsRule));
    QString help = m_parser.helpText() + QLatin1Char('\n') + text(FileType) +
                   QStringLiteral("\n\nКоды возврата:\n");
    for (const ExitCode &e : ExitCodes)
        help += QStringLiteral("  %1  %2\n").arg(e.code).arg(text(e.meaning));
    return help;
}

QString CommandLine::manualPage() {
    const QString name = QCoreApplication::applicationName();
    // The first line is a roff comment that names the page's encoding. The three values go into
    // one arg() call, so a percent sign in one of them is not taken for another placeholder.
    QString page = QStringLiteral("'\\\" -*- coding: UTF-8 -*-\n"
                                  ".TH %1 1 \"\" \"%2 %3\" \"Пользовательские команды\"\n"
                                  ".nh\n.ad l\n") // words whole, lines ragged as in --help
                       .arg(name.toUpper(), name, QCoreApplication::applicationVersion());
    QString summary = text(Summary);
    summary.chop(1); // the name line is a phrase
    page += QStringLiteral(".SH НАЗВАНИЕ\n") + roff(name) + QStringLiteral(" \\- ") +
            roff(summary) + QStringLiteral("\n.SH ОБЗОР\n.B ") + roff(name) + QLatin1Char('\n');
    for (const OwnOption &o : OwnOptions)
        page += QStringLiteral("[\\fB\\-%1\\fR|\\fB\\-\\-%2\\fR]\n")
                    .arg(roff(text(o.shortName)), roff(text(o.longName)));
    page += QStringLiteral("[\\fI%1\\fR]\n").arg(roff(text(FileArgument)));
    page += QStringLiteral(".SH ОПИСАНИЕ\n") + roff(text(Summary)) +
            QStringLiteral("\n.SH ПАРАМЕТРЫ\n");
    for (const OwnOption &o : OwnOptions)
        page +=
            QStringLiteral(".TP\n.BR \\-%1 \", \" \\-\\-%2\n%3\n")
                .arg(roff(text(o.shortName)), roff(text(o.longName)), roff(text(o.description)));
    page += QStringLiteral(".TP\n.I %1\n%2\n")
                .arg(roff(text(FileArgument)), roff(text(FileArgumentDescription)));
    page += QStringLiteral(".SH ФАЙЛЫ\n.TP\n.I %1.ini\n%2. %3\n.TP\n.I *.km5\n%4\n")
                .arg(roff(name), roff(text(SettingsFileLabel)), roff(text(SettingsRule)),
                     roff(text(FileType)));
    page += QStringLiteral(".SH КОДЫ ВОЗВРАТА\n");
    for (const ExitCode &e : ExitCodes)
        page += QStringLiteral(".TP\n.B %1\n%2\n").arg(e.code).arg(roff(text(e.meaning)));
    return page;
}

QString CommandLine::versionText() {
    return QCoreApplication::applicationName() + QLatin1Char(' ') +
           QCoreApplication::applicationVersion() + QLatin1Char('\n');
}

QString CommandLine::noDisplayText(const QString &program, const QString &display) {
    const QString &name = program;
    const QString which = display.isEmpty() ? QStringLiteral("дисплей не найден (переменные "
                                                             "DISPLAY и WAYLAND_DISPLAY пусты)")
                                            : QStringLiteral("не удалось открыть дисплей «") +
                                                  display + QStringLiteral("»");
    return name + QStringLiteral(": ") + which +
           QStringLiteral(": окна программы показать негде. Запустите программу в графическом "
                          "сеансе; справка (") +
           name + QStringLiteral(" --help) дисплея не требует.\n");
}

int CommandLine::answer() const {
    switch (m_request) {
    case Request::Help:
        std::fputs(qPrintable(helpText()), stdout);
        return 0;
    case Request::Version:
        std::fputs(qPrintable(versionText()), stdout);
        return 0;
    case Request::Error: {
        const QString name = QCoreApplication::applicationName();
        // Errors go to stderr, so output piped from stdout holds only what was asked for.
        std::fputs(qPrintable(name + QStringLiteral(": ") + m_error + QLatin1Char('\n') +
                              QStringLiteral("Справка: ") + name + QStringLiteral(" --help\n")),
                   stderr);
        return 2;
    }
    // Nothing to print: the windows are wanted, and the result is the 0 below.
    case Request::Run:
        break;
    }
    return 0;
}

} // namespace km5
