#pragma once

#include <functional>
#include <QMessageBox>
#include <QString>

#include "tests/support/ModalWatch.h"

class QWidget;

namespace km5::test {

// What a test learned of a modal box it answered.
struct SeenBox {
    bool shown = false;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Arms a one-shot watcher: as soon as a modal window appears, it is handed to
// act() (which must close it). The watcher gives up after timeoutMs; the
// handle returned disarms it sooner.
ModalWatch whenModal(std::function<void(QWidget *)> act, int timeoutMs = 5000);

// Arms a watcher that answers the next QMessageBox with button and records
// what it showed into *seen (which must outlive the box).
ModalWatch answerMessageBox(QMessageBox::StandardButton button, SeenBox *seen = nullptr,
                            int timeoutMs = 5000);

// Answers a chain of boxes, one answer per box in order; each record goes to
// seen[i] when seen is given (size it to answers.size()).
ModalWatch answerMessageBoxes(const QList<QMessageBox::StandardButton> &answers,
                              QList<SeenBox> *seen = nullptr, int timeoutMs = 5000);

// What a file dialog answered by answerFileDialog() showed.
struct FileDialogSeen {
    bool shown = false;
    QString title, name, folder, filter;
};

// Answers the next file dialog: records what it showed into *seen, calls
// then() (to arm the answers to what follows), types `typed` (a full path)
// into its name field and presses Enter as a user would, the typed name
// taking the place of a file the dialog proposed and selected; a null
// `typed` cancels. A modal window that is no file dialog is closed.
void answerFileDialog(const QString &typed, FileDialogSeen *seen, std::function<void()> then = {});

} // namespace km5::test
