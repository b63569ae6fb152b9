#pragma once

#include <functional>
#include <memory>
#include <QString>

class QEventLoop;
class QProgressDialog;
class QWidget;

namespace km5 {

// Names a progress dialog's bar for assistive technology, as a user would
// call it; Qt leaves it unnamed.
void nameProgressBar(QProgressDialog &dialog);

// Work done on other threads, as the progress sees it. start() gets what to
// call, from any thread, once the work has ended (or has been cancelled and
// its last item has ended); the others may be asked at any time.
struct ThreadedWork {
    qsizetype total = 0;
    std::function<void(std::function<void()> onDone)> start;
    std::function<bool()> isDone;
    std::function<qsizetype()> doneCount;
    std::function<void()> cancel;
};

// The progress of a command that works through many items: a window-modal
// dialog with Cancel whose label reads "<label><done> из <total>". Driven
// either by a loop on this thread, which calls step() before each item, or,
// for work on other threads, by waitFor().
class ProgressRunner {
public:
    ProgressRunner(QWidget *parent, const QString &title, const QString &label, qsizetype total);
    ~ProgressRunner();
    ProgressRunner(const ProgressRunner &) = delete;
    ProgressRunner &operator=(const ProgressRunner &) = delete;

    // Shows how many are done; false once the user has cancelled.
    bool step(qsizetype done);
    bool wasCanceled() const;

    // Runs work to its end, or to its cancellation by the user, while this
    // thread keeps the windows drawn. For the first quietMs the user's input
    // waits (work that short needs no dialog); then the dialog takes it, and
    // its Cancel cancels the work.
    static void waitFor(const ThreadedWork &work, int quietMs, QWidget *parent,
                        const QString &title, const QString &label);

private:
    // Runs the dialog until the work has ended; loop is the one the work's
    // end quits.
    void runUntilDone(const ThreadedWork &work, QEventLoop &loop);

    std::unique_ptr<QProgressDialog> m_dialog;
    QString m_label;
    qsizetype m_total;
};

} // namespace km5
