#include "platform/BatchProgress.h"

#include <QProgressBar>
#include <QProgressDialog>

namespace km5 {

void nameProgressBar(QProgressDialog &dialog) {
    for (auto *bar : dialog.findChildren<QProgressBar *>())
        bar->setAccessibleName(QStringLiteral("Ход работы"));
}

BatchProgress::BatchProgress(QWidget *parent, const QString &title, const QString &label, int total)
    : m_label(label), m_total(total) {
    if (total <= Few)
        return;
    m_dialog = std::make_unique<QProgressDialog>(parent);
    m_dialog->setWindowTitle(title);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setCancelButtonText(QStringLiteral("Отмена"));
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setMinimumDuration(0);
    m_dialog->setRange(0, total);
    nameProgressBar(*m_dialog);
}

BatchProgress::~BatchProgress() = default;

bool BatchProgress::step(int done) {
    if (!m_dialog)
        return true;
    // A cancelled dialog stays hidden: setting its value would show it again.
    if (m_dialog->wasCanceled())
        return false;
    m_dialog->setLabelText(m_label + QString::number(done) + QStringLiteral(" из ") +
                           QString::number(m_total));
    m_dialog->setValue(done); // modal: hands the pending events to the dialog
    return !m_dialog->wasCanceled();
}

bool BatchProgress::wasCanceled() const {
    return m_dialog && m_dialog->wasCanceled();
}

} // namespace km5
