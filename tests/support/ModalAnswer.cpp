#include "tests/support/ModalAnswer.h"

#include <memory>
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace km5::test {

namespace {

void poll(std::shared_ptr<QElapsedTimer> clock, std::function<void(QWidget *)> act, int timeoutMs) {
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible()) {
        act(modal);
        return;
    }
    if (clock->elapsed() > timeoutMs)
        return;
    QTimer::singleShot(5, [clock, act, timeoutMs] { poll(clock, act, timeoutMs); });
}

SeenBox describe(QMessageBox *box) {
    SeenBox seen;
    seen.shown = true;
    seen.text = box->text();
    seen.title = box->windowTitle();
    seen.icon = box->icon();
    for (QAbstractButton *b : box->buttons())
        seen.buttons.append(box->standardButton(b));
    if (box->defaultButton())
        seen.defaultButton = box->standardButton(box->defaultButton());
    return seen;
}

void press(QMessageBox *box, QMessageBox::StandardButton button) {
    if (button == QMessageBox::Escape || button == QMessageBox::NoButton) {
        box->reject();
        return;
    }
    if (QAbstractButton *b = box->button(button))
        b->click();
    else
        box->reject();
}

} // namespace

void whenModal(std::function<void(QWidget *)> act, int timeoutMs) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QTimer::singleShot(0, [clock, act, timeoutMs] { poll(clock, act, timeoutMs); });
}

void answerMessageBox(QMessageBox::StandardButton button, SeenBox *seen, int timeoutMs) {
    whenModal(
        [button, seen, timeoutMs](QWidget *w) {
            // A long reading shows its progress first; the box comes after it.
            if (qobject_cast<QProgressDialog *>(w)) {
                QTimer::singleShot(20, [=] { answerMessageBox(button, seen, timeoutMs); });
                return;
            }
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box) {
                w->close();
                return;
            }
            if (seen)
                *seen = describe(box);
            press(box, button);
        },
        timeoutMs);
}

void answerMessageBoxes(const QList<QMessageBox::StandardButton> &answers, QList<SeenBox> *seen,
                        int timeoutMs) {
    if (answers.isEmpty())
        return;
    const QList<QMessageBox::StandardButton> rest = answers.mid(1);
    const int index = seen ? int(seen->size() - answers.size()) : 0;
    whenModal(
        [answers, rest, seen, index, timeoutMs](QWidget *w) {
            if (qobject_cast<QProgressDialog *>(w)) {
                QTimer::singleShot(20, [=] { answerMessageBoxes(answers, seen, timeoutMs); });
                return;
            }
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box) {
                w->close();
                return;
            }
            if (seen && index >= 0 && index < seen->size())
                (*seen)[index] = describe(box);
            // The next box can only appear after this one is gone.
            answerMessageBoxes(rest, seen, timeoutMs);
            press(box, answers.first());
        },
        timeoutMs);
}

void answerFileDialog(const QString &typed, FileDialogSeen *seen, std::function<void()> then) {
    whenModal([=](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        auto *name =
            dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name) {
            w->close();
            return;
        }
        seen->shown = true;
        seen->title = dialog->windowTitle();
        seen->name = name->text();
        seen->folder = dialog->directory().absolutePath();
        seen->filter = dialog->selectedNameFilter();
        // A user types into the name field of the dialog in front, where the
        // focus is; only then does the dialog take the typed name over the
        // file it proposed and selected in its list (an existing current
        // file). The offscreen platform does not always make the dialog the
        // active window by itself. Done before then() arms its watchers,
        // which would take the dialog for their box while this waits.
        if (!typed.isNull()) {
            dialog->activateWindow();
            if (!QTest::qWaitForWindowActive(dialog))
                qWarning("answerFileDialog: the file dialog did not become active");
            name->setFocus(Qt::OtherFocusReason);
        }
        if (then)
            then();
        if (typed.isNull()) {
            dialog->reject();
            return;
        }
        name->setText(typed);
        QTest::keyClick(name, Qt::Key_Return);
    });
}

} // namespace km5::test
