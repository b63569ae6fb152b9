#include "platform/ProgressRunner.h"
#include "tests/support/ModalAnswer.h"

#include <atomic>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QtTest>
#include <thread>

using namespace km5;

namespace {

// Work on one thread that takes `items` items; each waits for a permit, so the
// test decides when the work moves on.
class GatedWork {
public:
    explicit GatedWork(int items) : m_items(items) {}
    ~GatedWork() {
        m_cancelled = true;
        m_permits.release(m_items);
        if (m_thread.joinable())
            m_thread.join();
    }

    ThreadedWork work() {
        return {m_items,
                [this](std::function<void()> onDone) {
                    m_thread = std::thread([this, onDone = std::move(onDone)] {
                        for (int i = 0; i < m_items && !m_cancelled; ++i) {
                            m_permits.acquire();
                            if (m_cancelled)
                                break;
                            ++m_done;
                        }
                        m_ended = true;
                        onDone();
                    });
                },
                [this] { return m_ended.load(); }, [this] { return qsizetype(m_done.load()); },
                [this] {
                    m_cancelled = true;
                    m_permits.release(m_items);
                }};
    }
    void allow(int n) { m_permits.release(n); }
    int done() const { return m_done; }

private:
    const int m_items;
    QSemaphore m_permits;
    std::atomic<int> m_done{0};
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_cancelled{false};
    std::thread m_thread;
};

// Counts the progress dialogs shown.
class ShownDialogs : public QObject {
public:
    ShownDialogs() { qApp->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && qobject_cast<QProgressDialog *>(watched))
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestProgressRunner : public QObject {
    Q_OBJECT
private slots:
    void shortWorkShowsNoDialog();
    void cancelStopsTheWork();
    void workToItsEndClosesTheDialog();
};

// Work that ends within the quiet time never shows the dialog.
void TestProgressRunner::shortWorkShowsNoDialog() {
    QWidget window;
    window.show();
    ShownDialogs shown;
    GatedWork gated(3);
    gated.allow(3);
    ProgressRunner::waitFor(gated.work(), 5000, &window, QStringLiteral("Окно"),
                            QStringLiteral("Чтение: "));
    QCOMPARE(gated.done(), 3);
    QCOMPARE(shown.count, 0);
}

// Past the quiet time the dialog counts the items; its Cancel cancels the
// work, and the wait ends once the work has.
void TestProgressRunner::cancelStopsTheWork() {
    QWidget window;
    window.show();
    GatedWork gated(10);
    gated.allow(2);
    QString label, title, cancelText;
    km5::test::whenModal([&](QWidget *modal) {
        auto *progress = qobject_cast<QProgressDialog *>(modal);
        QVERIFY(progress);
        // The count is shown at the next tick.
        QTRY_COMPARE(progress->labelText(), QStringLiteral("Чтение: 2 из 10"));
        title = progress->windowTitle();
        auto *cancel = progress->findChild<QPushButton *>();
        QVERIFY(cancel);
        cancelText = cancel->text();
        cancel->click();
    });
    ProgressRunner::waitFor(gated.work(), 0, &window, QStringLiteral("Окно"),
                            QStringLiteral("Чтение: "));
    QCOMPARE(title, QStringLiteral("Окно"));
    QCOMPARE(cancelText, QStringLiteral("Отмена"));
    QCOMPARE(gated.done(), 2);
}

// Work that ends while the dialog is shown ends the wait without a click.
void TestProgressRunner::workToItsEndClosesTheDialog() {
    QWidget window;
    window.show();
    ShownDialogs shown;
    GatedWork gated(4);
    QTimer::singleShot(300, [&gated] { gated.allow(4); });
    ProgressRunner::waitFor(gated.work(), 50, &window, QStringLiteral("Окно"),
                            QStringLiteral("Чтение: "));
    QCOMPARE(gated.done(), 4);
    QCOMPARE(shown.count, 1);
}

QTEST_MAIN(TestProgressRunner)
#include "tst_progressrunner.moc"
