#pragma once

#include "platform/FileReplacement.h"

#include <cerrno>
#include <csignal>

struct flock;

namespace km5::test {

// Stops a write before one of its system calls (FileReplacement's step hook):
// killed there by SIGKILL, as a crash or a power cut would end it, or with
// that call failing. Meant for a child process; steps count from 1.
inline int stepsTaken = 0;
inline int stopAtStep = 0;

inline bool killBeforeStep(const char *) {
    if (++stepsTaken == stopAtStep)
        ::raise(SIGKILL);
    return true;
}

inline bool failStep(const char *) {
    return ++stepsTaken != stopAtStep;
}

inline void stopWritesAt(int step, bool fail) {
    stepsTaken = 0;
    stopAtStep = step;
    FileReplacement::setStepHook(fail ? failStep : killBeforeStep);
}

// A file system whose record locks fail (FileLock's lock call).
inline int noLocks(int, int, struct flock *) {
    errno = ENOLCK;
    return -1;
}

} // namespace km5::test
