#include "platform/ProgressRunner.h"

#include <QEventLoop>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>

namespace km5 {

namespace {

// How often the count of work on other threads is shown.
constexpr int TickMs = 100;

} // namespace

void nameProgressBar(QProgressDialog &dialog) {
    for (auto *bar : dialog.findChildren<QProgressBar *>())
        bar->setAccessibleName(QStringLiteral("Ход работы"));
}

ProgressRunner::ProgressRunner(QWidget *parent, const QString &title, const QString &label,
                               qsizetype total)
    : m_dialog(std::make_unique<QProgressDialog>(parent)), m_label(label), m_total(total) {
    m_dialog->setWindowTitle(title);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setCancelButtonText(QStringLiteral("Отмена"));
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setMinimumDuration(0);
    m_dialog->setRange(0, int(total));
    nameProgressBar(*m_dialog);
}

ProgressRunner::~ProgressRunner() = default;

bool ProgressRunner::step(qsizetype done) {
    // A cancelled dialog stays hidden: setting its value would show it again.
    if (m_dialog->wasCanceled())
        return false;
    m_dialog->setLabelText(m_label + QString::number(done) + QStringLiteral(" из ") +
                           QString::number(m_total));
    m_dialog->setValue(int(done)); // modal: hands the pending events to the dialog
    return !m_dialog->wasCanceled();
}

bool ProgressRunner::wasCanceled() const {
    return m_dialog->wasCanceled();
}

void ProgressRunner::waitFor(const ThreadedWork &work, int quietMs, QWidget *parent,
                             const QString &title, const QString &label) {
    QEventLoop loop;
    work.start(
        [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    if (work.isDone())
        return;
    QTimer::singleShot(quietMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (work.isDone())
        return;
    ProgressRunner progress(parent, title, label, work.total);
    progress.runUntilDone(work, loop);
}

void ProgressRunner::runUntilDone(const ThreadedWork &work, QEventLoop &loop) {
    QObject::connect(m_dialog.get(), &QProgressDialog::canceled, &loop, [&work] { work.cancel(); });
    // The ticks also end the loop: a quit that arrived while the dialog's own
    // event processing ran, outside the loop, would otherwise be lost.
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        if (work.isDone())
            loop.quit();
        else
            step(work.doneCount());
    });
    ticks.start(TickMs);
    step(work.doneCount());
    m_dialog->show();
    while (!work.isDone())
        loop.exec();
    ticks.stop();
    m_dialog->hide();
}

} // namespace km5
