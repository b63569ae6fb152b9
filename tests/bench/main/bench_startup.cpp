// km5's start against a minimal Qt Widgets program, each started afresh many
// times, the two alternating so that the load of the machine falls on both
// alike:
// - the time from starting the program to its main window's first paint
//   (goal: at most 1.5 times the minimal program's);
// - the memory (resident set) of the idle main window half a second later
//   (goal: at most 1.3 times the minimal program's);
// - whether Qt's CUPS print plugin was loaded by the first paint (no goal).
// Each program tells its paint and its memory through a pipe. Run under the
// display to measure (DISPLAY for xcb); without one both run offscreen.
// Medians of the rounds are printed; the program exits with 1 when a goal is
// missed.

#include "tests/bench/BenchSummary.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Start {
    double ms = -1; // to the first paint
    double rssMb = -1;
    std::string cups; // CUPS libraries loaded at the first paint
};

// Reads what the child says until it has said both lines or 20 s have passed.
Start run(const std::string &program) {
    Start start;
    int fds[2];
    if (::pipe(fds) != 0)
        return start;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::setenv("KM5_BENCH_REPORT_FD", std::to_string(fds[1]).c_str(), 1);
        ::execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string said;
    char buffer[256];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const double waited =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (waited > 20 || ::poll(&p, 1, 1000) < 0)
            break;
        if (!(p.revents & (POLLIN | POLLHUP)))
            continue;
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        said.append(buffer, std::size_t(n));
        const std::size_t painted = said.find("painted ");
        if (painted != std::string::npos && start.ms < 0 &&
            said.find('\n', painted) != std::string::npos) {
            start.ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
            const std::size_t end = said.find('\n', painted);
            start.cups = said.substr(painted + 8, end - painted - 8);
        }
        const std::size_t rss = said.find("rss ");
        if (rss != std::string::npos && said.find('\n', rss) != std::string::npos) {
            start.rssMb = std::atof(said.c_str() + rss + 4) / 1024.0;
            break;
        }
    }
    ::close(fds[0]);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return start;
}

double median(std::vector<double> v) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string km5 = KM5_STARTUP_KM5, minimal = KM5_STARTUP_MINIMAL;
    std::vector<double> km5Ms, minimalMs, km5Rss, minimalRss, ratios;
    std::string cups;
    // One start of each first, untimed: the libraries come into the page cache.
    run(minimal);
    run(km5);
    for (int r = 0; r < rounds; ++r) {
        Start a, b;
        if (r % 2 == 0) {
            a = run(km5);
            b = run(minimal);
        } else {
            b = run(minimal);
            a = run(km5);
        }
        std::printf("round %2d: km5 %7.1f ms %6.1f MB   minimal %7.1f ms %6.1f MB   CUPS "
                    "plugin at paint: %s\n",
                    r + 1, a.ms, a.rssMb, b.ms, b.rssMb, a.cups.c_str());
        if (a.ms < 0 || b.ms < 0)
            continue;
        km5Ms.push_back(a.ms);
        minimalMs.push_back(b.ms);
        ratios.push_back(a.ms / b.ms);
        km5Rss.push_back(a.rssMb);
        minimalRss.push_back(b.rssMb);
        if (a.cups != "none")
            cups = a.cups;
    }
    std::printf("\nkm5: %.1f ms to the first paint, %.1f MB idle; minimal program: %.1f ms, "
                "%.1f MB (medians of %zu rounds)\n",
                median(km5Ms), median(km5Rss), median(minimalMs), median(minimalRss), km5Ms.size());
    km5::bench::GoalLines goals(62);
    const double startRatio = median(ratios);
    goals.line("start to the first paint / minimal program (<= 1.5)", startRatio, "x",
               startRatio >= 0 && startRatio <= 1.5);
    const double rssRatio = km5::bench::ratio(median(km5Rss), median(minimalRss));
    goals.line("idle main window's memory / minimal program (<= 1.3)", rssRatio, "x",
               rssRatio >= 0 && rssRatio <= 1.3);
    // Wanted, not a goal: the window's page needs the default printer's page
    // for its field marks at start, which loads the plugin.
    std::printf("%-62s %s   (no goal)\n", "Qt's CUPS plugin loaded by the first paint",
                km5Ms.empty() ? "not measured" : (cups.empty() ? "no" : "yes"));
    return goals.allMet() && !km5Ms.empty() ? 0 : 1;
}
