#include "main/CommandLine.h"
#include "main/Startup.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <QApplication>
#include <QFileInfo>
#include <QList>
#include <QTimer>
#include <QTranslator>

namespace {

// While the application object is made, Qt's messages wait here: when no
// display can be opened Qt ends the program with a fatal message (and an
// abort) in English, which this turns into the program's own Russian one
// and its documented exit code. Made without trouble, the messages go on
// to Qt's handler as they came.
struct StartupMessage {
    QtMsgType type;
    QString text;
};
QList<StartupMessage> *startupMessages = nullptr;
QString programName;
QtMessageHandler qtHandler = nullptr;

void holdStartupMessage(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (type == QtFatalMsg) {
        QByteArray display = qgetenv("WAYLAND_DISPLAY");
        if (display.isEmpty())
            display = qgetenv("DISPLAY");
        std::fputs(qPrintable(km5::CommandLine::noDisplayText(programName,
                                                              QString::fromLocal8Bit(display))),
                   stderr);
        std::fflush(stderr);
        std::_Exit(km5::CommandLine::NoDisplayExit);
    }
    if (startupMessages)
        startupMessages->append({type, text});
    else
        qtHandler(type, context, text);
}

class HeldStartupMessages {
public:
    HeldStartupMessages() {
        startupMessages = &m_held;
        qtHandler = qInstallMessageHandler(holdStartupMessage);
    }
    ~HeldStartupMessages() { release(); }
    HeldStartupMessages(const HeldStartupMessages &) = delete;
    HeldStartupMessages &operator=(const HeldStartupMessages &) = delete;
    void release() {
        if (!startupMessages)
            return;
        startupMessages = nullptr;
        qInstallMessageHandler(qtHandler);
        for (const StartupMessage &m : std::as_const(m_held))
            qt_message_output(m.type, QMessageLogContext(), m.text);
        m_held.clear();
    }

private:
    QList<StartupMessage> m_held;
};

} // namespace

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
    programName = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    auto held = std::make_unique<HeldStartupMessages>();
    QApplication app(argc, argv);
    held.reset();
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
