// What the level benchmarks measure besides their own counts: wall time and
// the process's peak resident memory.
#pragma once

#include <sys/resource.h>

#include <chrono>

namespace measure {

inline long peak_rss_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace measure
