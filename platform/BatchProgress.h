#pragma once

#include "platform/ProgressRunner.h"

#include <memory>
#include <QString>

class QWidget;

namespace km5 {

// The progress of a command that works through many items one after the
// other on this thread: the progress dialog, shown only for more than a few
// items.
class BatchProgress {
public:
    static constexpr int Few = 3;

    BatchProgress(QWidget *parent, const QString &title, const QString &label, int total);
    ~BatchProgress();
    BatchProgress(const BatchProgress &) = delete;
    BatchProgress &operator=(const BatchProgress &) = delete;

    // Before the next item: shows how many are done; false once the user has
    // cancelled.
    bool step(int done);
    bool wasCanceled() const;

private:
    std::unique_ptr<ProgressRunner> m_runner;
};

} // namespace km5
