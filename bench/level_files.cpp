// Streamed level files: a level of 10^7 records of 6 bytes (the size of a
// pixel record) written through the crash-safe writer, read back through the
// reader, and carried to the next level by the level step; records per
// second, bytes per record on disk, and the peak resident memory, which must
// not grow with the level. Run by hand on a Release build, in a directory on
// the disk to measure: level_files [records] [directory].
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/measure.h"
#include "platform/program.h"
#include "platform/level_files.h"
#include "platform/record_stream.h"

namespace {

constexpr std::size_t kRecordSize = 6;
uint64_t g_records = 10'000'000;

using measure::peak_rss_kib;
using measure::seconds_since;

void make_record(uint64_t i, uint8_t* r) {
    const auto col = static_cast<uint16_t>(i % 640), row = static_cast<uint16_t>(i / 640 % 480);
    const auto colour = static_cast<uint16_t>(i % 16);
    const uint16_t v[3] = {col, row, colour};
    std::memcpy(r, v, sizeof v);
}

// The next level: each record moved by a small map, one record out per record in.
void shift_step(void*, const void* record, plat::RecordWriter& out) {
    uint8_t* r = plat::writer_slot(out);
    std::memcpy(r, record, kRecordSize);
    r[0] = static_cast<uint8_t>(r[0] + 1);
}

void report(const char* what, uint64_t records, double s) {
    std::printf("%-34s %8.1f M records/s  (%.2f s)   peak RSS %ld KiB\n", what, static_cast<double>(records) / s / 1e6, s, peak_rss_kib());
}

void bench() {
    std::printf("start                                                         peak RSS %ld KiB\n", peak_rss_kib());
    auto t0 = std::chrono::steady_clock::now();
    plat::RecordWriter w = plat::writer_begin("level", kRecordSize);
    for (uint64_t i = 0; i < g_records; ++i) make_record(i, plat::writer_slot(w));
    plat::writer_commit(w);
    report("write (with fsync and rename)", g_records, seconds_since(t0));
    const double floor = measure::disk_floor(g_records * kRecordSize);
    std::printf("disk floor (the same bytes, fsync, rename, directory fsync): %.2f s\n", floor);

    struct stat st{};
    stat("level", &st);
    std::printf("on disk: %lld bytes, %lld blocks of 512: %.3f bytes per record (%.3f allocated)\n",
                static_cast<long long>(st.st_size), static_cast<long long>(st.st_blocks),
                static_cast<double>(st.st_size) / static_cast<double>(g_records),
                512.0 * static_cast<double>(st.st_blocks) / static_cast<double>(g_records));

    t0 = std::chrono::steady_clock::now();
    plat::RecordReader rd = plat::reader_open("level", kRecordSize);
    uint64_t n = 0, sum = 0;
    while (const uint8_t* r = plat::reader_next_in_place(rd)) {
        ++n;
        sum += r[0];
    }
    plat::reader_close(rd);
    report("read", n, seconds_since(t0));
    if (n != g_records) std::printf("read %llu records, wrote %llu\n", static_cast<unsigned long long>(n),
                                    static_cast<unsigned long long>(g_records));

    t0 = std::chrono::steady_clock::now();
    plat::level_step("level", "level", kRecordSize, shift_step, nullptr);
    report("level step in place (read + write)", g_records, seconds_since(t0));

    // A level-file pair: the step into the second file, which becomes the first as well.
    plat::LevelFiles pair;
    if (!plat::level_files_take(pair, "level", "level.next", kRecordSize)) return;
    t0 = std::chrono::steady_clock::now();
    plat::level_files_step(pair, shift_step, nullptr);
    const double pair_seconds = seconds_since(t0);
    report("level-file pair step", g_records, pair_seconds);
    std::printf("pair step: x %.2f the disk floor\n", pair_seconds / floor);
    unlink("level.next");
    unlink("level.lock");
    std::printf("(checksum %llu)\n", static_cast<unsigned long long>(sum));
    unlink("level");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) g_records = std::strtoull(argv[1], nullptr, 10);
    if (argc > 2 && chdir(argv[2]) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    std::printf("%llu records of %zu bytes\n", static_cast<unsigned long long>(g_records), kRecordSize);
    return plat::run_program("level_files", bench);
}
