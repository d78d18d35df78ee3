#pragma once

// A small timing harness for the benchmarks. Each benchmark runs ours and a
// baseline side by side in one process and run, repeats both, and reports
// medians in lines a script can read:
//   figure <name> = <value> <unit>
//   ratio <name> = <ours / baseline>      (lower is better)

#include <QElapsedTimer>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace tovirel::bench {

// Repetitions: TOVIREL_BENCH_REPEAT overrides the benchmark's own choice.
inline int repeats(int fallback) {
    if (const char *s = std::getenv("TOVIREL_BENCH_REPEAT")) {
        const int n = std::atoi(s);
        if (n > 0)
            return n;
    }
    return fallback;
}

inline double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs fn n times and returns the median wall time in milliseconds.
inline double timeMs(int n, const std::function<void()> &fn) {
    std::vector<double> t;
    t.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        QElapsedTimer clock;
        clock.start();
        fn();
        t.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return median(t);
}

// Interleaves ours and the baseline (ABAB...) so that a noisy machine hurts
// both alike; returns {ours, baseline} medians in milliseconds.
inline std::pair<double, double> compareMs(int n, const std::function<void()> &ours,
                                           const std::function<void()> &baseline) {
    std::vector<double> a, b;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer clock;
        clock.start();
        ours();
        a.push_back(double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        baseline();
        b.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return {median(a), median(b)};
}

inline void figure(const std::string &name, double value, const std::string &unit) {
    std::printf("figure %s = %.6g %s\n", name.c_str(), value, unit.c_str());
    std::fflush(stdout);
}

inline void ratio(const std::string &name, double ours, double baseline) {
    std::printf("ratio %s = %.3f\n", name.c_str(), baseline > 0 ? ours / baseline : 0.0);
    std::fflush(stdout);
}

} // namespace tovirel::bench
