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

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace measure {

// The disk floor of a level: the same number of bytes in each of `files`
// files written in 64 KiB blocks, each synced and renamed into place, and
// the directory synced once, as a level commit does at the least. Seconds.
inline double disk_floor(uint64_t bytes_per_file, int files = 1) {
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<uint8_t> block(64 * 1024);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 37);
    for (int f = 0; f < files; ++f) {
        const std::string name = "floor" + std::to_string(f), temp = name + ".new";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (uint64_t left = bytes_per_file; left > 0;) {
            const std::size_t n = left < block.size() ? static_cast<std::size_t>(left) : block.size();
            if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) std::perror("floor write");
            left -= n;
        }
        ::fsync(fd);
        ::close(fd);
        ::rename(temp.c_str(), name.c_str());
    }
    const int dfd = ::open(".", O_RDONLY | O_DIRECTORY);
    ::fsync(dfd);
    ::close(dfd);
    const double t = seconds_since(t0);
    for (int f = 0; f < files; ++f) ::unlink(("floor" + std::to_string(f)).c_str());
    return t;
}

}  // namespace measure
