#include "tests/support/ModalAnswer.h"

#include <memory>
#include <QAbstractButton>
#include <QAbstractItemView>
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

using Armed = std::shared_ptr<bool>;

void poll(Armed armed, std::shared_ptr<QElapsedTimer> clock, std::function<void(QWidget *)> act,
          int timeoutMs) {
    if (!*armed)
        return;
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible()) {
        *armed = false;
        act(modal);
        return;
    }
    if (clock->elapsed() > timeoutMs) {
        *armed = false;
        return;
    }
    QTimer::singleShot(5, [armed, clock, act, timeoutMs] { poll(armed, clock, act, timeoutMs); });
}

// Every watcher of one chain (a box after a progress dialog, the next box
// of answerMessageBoxes) shares its flag, so that one handle disarms all.
ModalWatch arm(Armed armed, std::function<void(QWidget *)> act, int timeoutMs) {
    *armed = true;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QTimer::singleShot(0, [armed, clock, act, timeoutMs] { poll(armed, clock, act, timeoutMs); });
    return ModalWatch(armed);
}

SeenBox describe(QMessageBox *box) {
    SeenBox seen;
    seen.shown = true;
    seen.text = box->text();
    seen.title = box->windowTitle();
    seen.icon = box->icon();
    for (QAbstractButton *b : box->buttons())
        seen.buttons.append(box->standardButton(b));
    // Without an explicit default button the record keeps NoButton.
    if (box->defaultButton())
        seen.defaultButton = box->standardButton(box->defaultButton());
    return seen;
}

void press(QMessageBox *box, QMessageBox::StandardButton button) {
    if (button == QMessageBox::Escape || button == QMessageBox::NoButton) {
        box->reject();
        return;
    }
    // A box that lacks the wanted button is rejected, so its event loop still ends and the test
    // does not hang.
    if (QAbstractButton *b = box->button(button))
        b->click();
    else
        box->reject();
}

ModalWatch answerMessageBox(Armed armed, QMessageBox::StandardButton button, SeenBox *seen,
                            int timeoutMs) {
    return arm(
        armed,
        [armed, button, seen, timeoutMs](QWidget *w) {
            // A long reading shows its progress first; the box comes after it.
            if (qobject_cast<QProgressDialog *>(w)) {
                *armed = true;
                QTimer::singleShot(20, [=] {
                    if (*armed)
                        answerMessageBox(armed, button, seen, timeoutMs);
                });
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

ModalWatch answerMessageBoxes(Armed armed, const QList<QMessageBox::StandardButton> &answers,
                              QList<SeenBox> *seen, int timeoutMs) {
    if (answers.isEmpty()) {
        *armed = false;
        return ModalWatch(armed);
    }
    const QList<QMessageBox::StandardButton> rest = answers.mid(1);
    const int index = seen ? int(seen->size() - answers.size()) : 0;
    return arm(
        armed,
        [armed, answers, rest, seen, index, timeoutMs](QWidget *w) {
            if (qobject_cast<QProgressDialog *>(w)) {
                *armed = true;
                QTimer::singleShot(20, [=] {
                    if (*armed)
                        answerMessageBoxes(armed, answers, seen, timeoutMs);
                });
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
            answerMessageBoxes(armed, rest, seen, timeoutMs);
            press(box, answers.first());
        },
        timeoutMs);
}

} // namespace

ModalWatch whenModal(std::function<void(QWidget *)> act, int timeoutMs) {
    return arm(std::make_shared<bool>(true), std::move(act), timeoutMs);
}

ModalWatch answerMessageBox(QMessageBox::StandardButton button, SeenBox *seen, int timeoutMs) {
    return answerMessageBox(std::make_shared<bool>(true), button, seen, timeoutMs);
}

ModalWatch answerMessageBoxes(const QList<QMessageBox::StandardButton> &answers,
                              QList<SeenBox> *seen, int timeoutMs) {
    return answerMessageBoxes(std::make_shared<bool>(true), answers, seen, timeoutMs);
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
        if (then)
            then();
        if (typed.isNull()) {
            dialog->reject();
            return;
        }
        // A user types into the name field, where the focus is, and the
        // dialog then drops the file it proposed and selected in its list
        // (an existing current file) for the typed name. Typed from here,
        // into a dialog that may not be the active window (offscreen), the
        // field has no focus and the dialog would keep that selection and
        // return the proposed file: the selection goes as the user's typing
        // takes it away. Nothing here waits, since then()'s watchers would
        // take the dialog for their box meanwhile.
        if (!name->hasFocus())
            if (auto *list = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView")))
                list->clearSelection();
        name->setText(typed);
        QTest::keyClick(name, Qt::Key_Return);
    });
}

} // namespace km5::test
