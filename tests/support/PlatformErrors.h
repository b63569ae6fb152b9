#pragma once

#include "platform/PlatformError.h"

#include <QString>
#include <unistd.h>

namespace km5::test {

// The message of the platform error a call raised, or "" when it returned.
template <typename F> QString errorOf(F &&call) {
    try {
        call();
    } catch (const PlatformError &e) {
        return e.message();
    }
    return QString();
}

// File permissions do not bind root, as the CI runs the tests.
inline bool runningAsRoot() {
    return ::geteuid() == 0;
}

} // namespace km5::test
