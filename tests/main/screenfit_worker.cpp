// Shows each of the program's windows on the screen the platform gives it
// and prints, one line each, whether the window's frame lies inside the
// screen's available geometry (and, for the main window, its menu bar).
// With "dialogs" after the folder it opens the file dialogs and the print
// preview instead, each by its command, and prints for each whether its
// frame and every control lie inside the room, whether a file dialog's
// columns show their texts whole and whether the preview's tool bar keeps
// every command in sight.
#include "main/Startup.h"
#include "platform/AppServices.h"
#include "tests/support/ModalAnswer.h"

#include <functional>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTextStream>
#include <QToolBar>
#include <QTreeView>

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

// What is wrong with a dialog as shown, empty when nothing is.
QStringList faults(QWidget *dialog) {
    QStringList found;
    const QRect room = dialog->screen()->availableGeometry();
    if (!room.contains(dialog->frameGeometry()))
        found << QStringLiteral("frame ") + rectText(dialog->frameGeometry());
    const QList<QWidget *> controls = dialog->findChildren<QWidget *>();
    for (QWidget *w : controls) {
        if (!w->isVisible() || !(qobject_cast<QAbstractButton *>(w) ||
                                 qobject_cast<QComboBox *>(w) || qobject_cast<QLineEdit *>(w)))
            continue;
        // Inside the room and inside the dialog, not cut by its edge.
        const QRect at(w->mapToGlobal(QPoint(0, 0)), w->size());
        if (!room.contains(at) || !dialog->geometry().contains(at))
            found << QString::fromUtf8(w->metaObject()->className()) + QLatin1Char(' ') +
                         w->objectName() + QLatin1Char(' ') + rectText(at);
    }
    if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
        auto *view = files->findChild<QTreeView *>(QStringLiteral("treeView"));
        auto *model = files->findChild<QFileSystemModel *>();
        if (!view || !model)
            return found << QStringLiteral("no detail view");
        // The folder's one passport listed, then its columns looked at.
        if (!QTest::qWaitFor([&] { return model->rowCount(view->rootIndex()) > 0; }, 5000))
            return found << QStringLiteral("no file listed");
        QTest::qWait(50);
        const auto *asView = static_cast<const QAbstractItemView *>(view);
        for (int column = 1; column < 4; ++column) {
            const int wanted = std::max(asView->sizeHintForColumn(column),
                                        view->header()->sectionSizeHint(column));
            if (view->columnWidth(column) < wanted)
                found << QStringLiteral("column %1: %2 of %3")
                             .arg(column)
                             .arg(view->columnWidth(column))
                             .arg(wanted);
        }
    }
    for (QToolBar *bar : dialog->findChildren<QToolBar *>()) {
        for (QAction *action : bar->actions()) {
            QWidget *w = bar->widgetForAction(action);
            if (action->isVisible() && !action->isSeparator() && (!w || !w->isVisible()))
                found << QStringLiteral("overflow: ") + action->text();
        }
    }
    return found;
}

// Runs a command and reports on the dialog it opens, once the user has
// done in it what "prepare" does.
QString dialogShown(const char *name, const std::function<void()> &command,
                    const std::function<void(QWidget *)> &prepare = {}) {
    QString seen = QString::fromUtf8(name) + QStringLiteral(" not shown");
    km5::test::whenModal([&seen, name, prepare](QWidget *dialog) {
        if (QTest::qWaitForWindowExposed(dialog)) {
            if (prepare)
                prepare(dialog);
            QTest::qWait(20);
            const QStringList found = faults(dialog);
            seen = QString::fromUtf8(name) +
                   (found.isEmpty() ? QStringLiteral(" inside")
                                    : QStringLiteral(": ") + found.join(QStringLiteral("; ")));
            if (!qEnvironmentVariableIsEmpty("KM5_LOOK")) // for a screenshot under Xvfb
                QTest::qWait(qEnvironmentVariableIntValue("KM5_LOOK"));
        }
        dialog->close();
    });
    command();
    return seen;
}

int fileDialogs(Km_5 &program, QTextStream &out) {
    TMainForm &form = program.mainForm();
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    out << dialogShown("Open", [&] { form.OpenClick(); }) << '\n';
    out << dialogShown("Write", [&] { form.WriteClick(); }) << '\n';
    out << dialogShown("SavePdf", [&] { form.SavePdfClick(); }) << '\n';
    out << dialogShown("Preview", [&] { form.PreviewClick(); }) << '\n';
    // The print dialog grows by its options ("Параметры >>"), where the
    // number of copies is.
    out << dialogShown(
               "PrintOptions", [&] { form.PrintClick(); },
               [](QWidget *dialog) {
                   for (auto *button : dialog->findChildren<QPushButton *>())
                       if (button->text().endsWith(QStringLiteral(">>")))
                           button->click();
                   QTest::qWait(100);
               })
        << '\n';
    TSerchFileForm &search = program.serchFileForm();
    search.show();
    if (!QTest::qWaitForWindowExposed(&search))
        return 1;
    out << dialogShown("SaveTable", [&] { search.SaveTableClick(); }) << '\n';
    search.fileStringGrid()->selectAll();
    out << dialogShown("SavePdfSelected", [&] { search.SavePdfSelectedClick(); }) << '\n';
    out << dialogShown("Numbers", [&] { search.NumbersClick(); }) << '\n';
    search.close();
    return 0;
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
    if (argc > 2 && QByteArray(argv[2]) == "dialogs")
        return fileDialogs(program, out);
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
