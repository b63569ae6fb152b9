// Shows each of the program's windows on the screen the platform gives it
// and prints, one line each, whether the window's frame lies inside the
// screen's available geometry (and, for the main window, its menu bar).
#include "main/Startup.h"
#include "platform/AppServices.h"

#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTextStream>

using namespace km5;

namespace {

QString rectText(const QRect &r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString verdict(const char *name, QWidget *window, const QRect &part) {
    const QRect room = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (room.contains(frame) && room.contains(part))
        return QString::fromUtf8(name) + QStringLiteral(" inside");
    return QString::fromUtf8(name) + QStringLiteral(" frame ") + rectText(frame) +
           QStringLiteral(" part ") + rectText(part) + QStringLiteral(" room ") + rectText(room);
}

QString shown(const char *name, QWidget *window) {
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return QString::fromUtf8(name) + QStringLiteral(" not shown");
    const QString seen = verdict(name, window, window->frameGeometry());
    window->close();
    return seen;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    if (argc > 1) // the folder of the settings file
        AppServices::setExeName(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/km5"));
    QTranslator qtTranslator;
    prepareApplication(app, qtTranslator);
    Km_5 program;
    QTextStream out(stdout);
    TMainForm &form = program.mainForm();
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    QMenuBar *bar = form.menuBar();
    const QRect menu(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    out << verdict("MainForm", &form, bar->isVisible() ? menu : QRect(-1, -1, 1, 1)) << '\n';
    out << shown("SerchFileForm", &program.serchFileForm()) << '\n';
    out << shown("PasportNumberForm", &program.pasportNumberForm()) << '\n';
    out << shown("FilePathForm", &program.filePathForm()) << '\n';
    return 0;
}
