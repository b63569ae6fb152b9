#include "platform/BatchProgress.h"

namespace km5 {

BatchProgress::BatchProgress(QWidget *parent, const QString &title, const QString &label,
                             int total) {
    if (total > Few)
        m_runner = std::make_unique<ProgressRunner>(parent, title, label, total);
}

BatchProgress::~BatchProgress() = default;

bool BatchProgress::step(int done) {
    return !m_runner || m_runner->step(done);
}

bool BatchProgress::wasCanceled() const {
    return m_runner && m_runner->wasCanceled();
}

} // namespace km5
