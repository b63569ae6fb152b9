#pragma once

#include <memory>
#include <QString>

class QProgressDialog;
class QWidget;

namespace km5 {

// Names a progress dialog's bar for assistive technology, as a user would
// call it; Qt leaves it unnamed.
void nameProgressBar(QProgressDialog &dialog);

// The progress of a command that works through many items one after the
// other: a modal dialog with Cancel, shown only for more than a few items.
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
    std::unique_ptr<QProgressDialog> m_dialog;
    QString m_label;
    int m_total;
};

} // namespace km5
