#pragma once

#include <cstdio>
#include <functional>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace km5::test {

// Runs call in a child process that has become another user (uid, primary
// group gid, further groups), as a second workstation's user would be; only
// root can do that. Returns 0 when call returned true, 1 when it returned
// false, -1 when the child could not become that user or did not end well.
inline int runAsUser(uid_t uid, gid_t gid, std::vector<gid_t> groups,
                     const std::function<bool()> &call) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        groups.push_back(gid);
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0)
            ::_exit(2);
        ::_exit(call() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return -1;
    return WEXITSTATUS(status);
}

} // namespace km5::test
