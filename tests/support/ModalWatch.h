#pragma once

#include <memory>
#include <utility>

namespace km5::test {

// A handle on an armed box watcher. A test that proves an action shows no
// box arms a watcher, does the action and then disarms it: what the action
// queued is delivered first, so that a box it shows meanwhile is still
// answered and recorded, and the watcher then stops for good. Nothing waits
// out the watcher's timeout.
class ModalWatch {
public:
    ModalWatch() = default;
    explicit ModalWatch(std::shared_ptr<bool> armed) : m_armed(std::move(armed)) {}

    // deliverQueuedEvents(), then stops the watcher.
    void disarm();
    // Delivers the events queued so far and those they queue in turn: a
    // window they open has opened once this returns, and a modal box among
    // them has been answered in its own loop by a watcher still armed.
    static void deliverQueuedEvents();

private:
    std::shared_ptr<bool> m_armed;
};

} // namespace km5::test
