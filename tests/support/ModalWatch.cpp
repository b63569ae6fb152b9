#include "tests/support/ModalWatch.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace km5::test {

void ModalWatch::disarm() {
    deliverQueuedEvents();
    if (m_armed)
        *m_armed = false;
}

void ModalWatch::deliverQueuedEvents() {
    // Queued calls and zero timers of the action, and what those queue in
    // turn; a modal box among them runs its own loop, where the watcher
    // answers it, before processEvents() returns.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace km5::test
