#include "main/CommandLine.h"

#include "document/SettingsFile.h"
#include "platform/NativeFileName.h"

#include <cstdio>
#include <QCoreApplication>
#include <QFileInfo>

namespace km5 {

namespace {

const QString HelpOption = QStringLiteral("help");
const QString VersionOption = QStringLiteral("version");

// The options QGuiApplication, QApplication and the X11 platform take from
// the command line themselves.
struct QtOption {
    const char *name;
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

} // namespace

CommandLine::CommandLine(const QStringList &arguments) {
    // Qt's options are single-dash words; ours read "-h" as well as "--help".
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.addOption(QCommandLineOption({QStringLiteral("h"), HelpOption},
                                          QStringLiteral("Показать эту справку.")));
    m_parser.addOption(QCommandLineOption({QStringLiteral("v"), VersionOption},
                                          QStringLiteral("Показать версию программы.")));
    for (const QtOption &o : QtOptions) {
        QCommandLineOption option(QString::fromLatin1(o.name));
        if (o.takesValue)
            option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        m_parser.addOption(option);
    }
    m_parser.addPositionalArgument(
        QStringLiteral("файл"), QStringLiteral("Файл паспорта (*.km5), открываемый при запуске."),
        QStringLiteral("[файл]"));

    if (!m_parser.parse(arguments)) {
        m_request = Request::Error;
        m_error = m_parser.errorText();
        return;
    }
    if (m_parser.isSet(HelpOption)) {
        m_request = Request::Help;
        return;
    }
    if (m_parser.isSet(VersionOption)) {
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
    if (!files.isEmpty())
        m_file = QFileInfo(files.first()).absoluteFilePath();
}

QStringList CommandLine::argumentsOf(int argc, char *argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (i > 0 && !argument.startsWith('-') && !isUtf8FileName(argument))
            arguments << pathFromNative(argument);
        else
            arguments << QString::fromLocal8Bit(argument);
    }
    return arguments;
}

bool CommandLine::needsWindows(int argc, char *argv[]) {
    return CommandLine(argumentsOf(argc, argv)).request() == Request::Run;
}

QString CommandLine::helpText() const {
    // Worked out only now: where the settings are depends on the executable,
    // which the application object knows.
    m_parser.setApplicationDescription(
        QStringLiteral("ПАСПОРТ ВТК — паспорта стандартного образца КМ-5 по ГОСТ 14782-86.\n\n"
                       "Файл настроек: %1\n"
                       "Он лежит рядом с программой, если её папка доступна для записи,\n"
                       "иначе в $XDG_CONFIG_HOME/km5/ (обычно ~/.config/km5/).")
            .arg(settingsFileLocation()));
    return m_parser.helpText();
}

QString CommandLine::versionText() {
    return QCoreApplication::applicationName() + QLatin1Char(' ') +
           QCoreApplication::applicationVersion() + QLatin1Char('\n');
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
        std::fputs(qPrintable(name + QStringLiteral(": ") + m_error + QLatin1Char('\n') +
                              QStringLiteral("Справка: ") + name + QStringLiteral(" --help\n")),
                   stderr);
        return 2;
    }
    case Request::Run:
        break;
    }
    return 0;
}

} // namespace km5
