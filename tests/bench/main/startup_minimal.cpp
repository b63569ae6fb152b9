// The anchor of the start-up benchmark: a minimal Qt Widgets program of the
// same kind as km5 (a main window with a menu bar and a few edits, Qt's print
// support linked), started and painted once.

#include "tests/bench/main/FirstPaint.h"

#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPrinterInfo>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("ПАСПОРТ"));
    for (const char *menu : {"Файл", "Поиск", "Установки", "Помощь"})
        window.menuBar()->addMenu(QString::fromUtf8(menu))->addAction(QStringLiteral("Действие"));
    auto *central = new QWidget(&window);
    auto *form = new QFormLayout(central);
    for (int i = 0; i < 6; ++i)
        form->addRow(QStringLiteral("Поле %1").arg(i),
                     new QLineEdit(QStringLiteral("Текст"), central));
    window.setCentralWidget(central);
    window.resize(652, 731);
    // Print support is linked as in km5, though nothing prints here.
    QStringList (*volatile linked)() = &QPrinterInfo::availablePrinterNames;
    (void)linked;
    km5::bench::FirstPaintReport report(&window);
    window.show();
    return QApplication::exec();
}
