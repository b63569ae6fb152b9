#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>

namespace km5::bench {

// Keeps each benchmark's mean real time per iteration, in seconds, and its
// "bytes" counter, for the summary. Colours only on a terminal, so that the
// output pastes cleanly.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter()
        : ConsoleReporter(::isatty(::fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred) {
                seconds[r.run_name.function_name] = r.real_accumulated_time / double(r.iterations);
                const auto counter = r.counters.find("bytes");
                if (counter != r.counters.end())
                    bytes[r.run_name.function_name] = counter->second.value;
            }
    }
    // The benchmark's seconds, or -1 when it did not run.
    double time(const std::string &name) const { return find(seconds, name); }
    double bytesOf(const std::string &name) const { return find(bytes, name); }

    std::map<std::string, double> seconds, bytes;

private:
    static double find(const std::map<std::string, double> &m, const std::string &name) {
        const auto it = m.find(name);
        return it == m.end() ? -1.0 : it->second;
    }
};

// a / b, or -1 when either is missing.
inline double ratio(double a, double b) {
    return a > 0 && b > 0 ? a / b : -1.0;
}

// The "Summary" block: one line per goal, ending in "goal met" or "goal
// missed"; a value below 0 was not measured and counts as missed.
class GoalLines {
public:
    explicit GoalLines(int width) : m_width(width) { std::printf("\nSummary\n"); }
    void line(const std::string &what, double value, const char *unit, bool met) {
        if (value < 0) {
            std::printf("%-*s not measured\n", m_width, what.c_str());
            m_allMet = false;
            return;
        }
        std::printf("%-*s %9.2f %-2s  %s\n", m_width, what.c_str(), value, unit,
                    met ? "goal met" : "goal missed");
        m_allMet = m_allMet && met;
    }
    bool allMet() const { return m_allMet; }

private:
    int m_width;
    bool m_allMet = true;
};

// Runs the benchmarks registered so far with the summary reporter; exits
// with 1 when a goal is missed or an argument is not understood.
inline int runWithSummary(int argc, char **argv, bool (*summarise)(const SummaryReporter &)) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool met = summarise(reporter);
    benchmark::Shutdown();
    return met ? 0 : 1;
}

} // namespace km5::bench
