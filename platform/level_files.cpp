#include "platform/level_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <thread>
#include <vector>

#include "platform/fault.h"
#include "platform/file_names.h"
#include "platform/program.h"
#include "platform/title.h"
#include "platform/work.h"

namespace plat {

namespace {

// The title follows the level's size this often (records of the new level).
constexpr uint64_t kShowEvery = 1u << 16;

// A second instance is told at once: waiting would only keep its user
// looking at a frozen prompt while the first one builds levels for minutes.
constexpr int kLockWaitMs = 0;

struct TitleClear {
    ~TitleClear() { title_work(""); }
};

uint64_t size_of(const std::string& name) {
    if (const int err = fault_point("examine", name)) file_error(name, err);
    struct stat st;
    if (::lstat(name.c_str(), &st) == 0) return static_cast<uint64_t>(st.st_size);
    if (errno != ENOENT) file_error(name, errno);
    return 0;
}

}  // namespace

bool level_files_take(LevelFiles& f, const std::string& first, const std::string& second, std::size_t record_size) {
    f.first = first;
    f.second = second;
    f.record_size = record_size;
    f.level = 0;
    f.lock = file_lock(first, kLockWaitMs);
    f.held = !f.lock.busy;
    if (!f.held) return false;
    // A run that was killed while it wrote a level left its unfinished new
    // version behind, or one file of the pair replaced and not the other;
    // under the lock nobody else is writing these files.
    writer_settle_pair(first, second);
    writer_remove_leftovers(first);
    writer_remove_leftovers(second);
    return true;
}

const StoreSubject kLevelFilesSubject{"the level files", true};

std::string level_files_busy_text() { return busy_text(kLevelFilesSubject); }

void level_files_show(const LevelFiles& f, int files, uint64_t bytes) {
    char text[80];
    if (files == 1)
        std::snprintf(text, sizeof text, "level %d, file %.1f MB", f.level, static_cast<double>(bytes) / 1e6);
    else
        std::snprintf(text, sizeof text, "level %d, files %d x %.1f MB", f.level, files,
                      static_cast<double>(bytes) / 1e6);
    title_work(text);
}

void level_files_step_batches(LevelFiles& f, std::size_t batch, LevelBatchFn step, void* context) {
    if (!f.held) fatal_error(printable_name(f.first) + ": " + level_files_busy_text());
    TitleClear clear;
    // The files hold the previous level until the new one outgrows it.
    const uint64_t previous = size_of(f.first);
    level_files_show(f, 2, previous);
    RecordReader in = reader_open(f.first, f.record_size);
    RecordWriter out = level_files_begin(f);
    uint64_t next_show = kShowEvery;
    const uint8_t* records = nullptr;
    while (const std::size_t n = reader_next_batch(in, records, batch)) {
        step(context, records, n, out);
        if (out.count >= next_show) {
            level_files_show(f, 2, std::max(previous, out.count * f.record_size));
            next_show = out.count + kShowEvery;
        }
    }
    reader_close(in);
    level_files_show(f, 2, std::max(previous, out.count * f.record_size));
    // The level is whole: a cut from here on, while it is committed (and,
    // without hard links, copied back record by record), would leave the two
    // files at different levels.
    work_committed();
    level_files_commit(f, out);
}

RecordWriter level_files_begin(const LevelFiles& f) {
    if (!f.held) fatal_error(printable_name(f.first) + ": " + level_files_busy_text());
    return writer_begin(f.second, f.record_size);
}

void level_files_commit(const LevelFiles& f, RecordWriter& level) { writer_commit_also(level, f.first); }

namespace {

struct OneByOne {
    LevelStepFn step;
    void* context;
    std::size_t record_size;
};

void one_by_one(void* context, const uint8_t* records, std::size_t count, RecordWriter& out) {
    const OneByOne& o = *static_cast<const OneByOne*>(context);
    for (std::size_t i = 0; i < count; ++i) o.step(o.context, records + i * o.record_size, out);
}

// Records a per-record step gets in one batch: a buffer's worth, as before.
constexpr std::size_t kOneByOneBatch = 4096;

}  // namespace

void level_files_step(LevelFiles& f, LevelStepFn step, void* context) {
    OneByOne o{step, context, f.record_size};
    level_files_step_batches(f, kOneByOneBatch, one_by_one, &o);
}

void parallel_parts(std::size_t count, std::size_t min_piece, PartFn part, void* context) {
    std::size_t threads = std::thread::hardware_concurrency();
    if (threads > 16) threads = 16;
    if (min_piece == 0) min_piece = 1;
    if (threads > count / min_piece) threads = count / min_piece;
    if (threads <= 1) {
        part(context, 0, count);
        return;
    }
    // A piece that throws (out of memory) hands its exception to this thread,
    // which rethrows it once every piece has ended.
    std::vector<std::exception_ptr> failed(threads);
    std::vector<std::thread> workers;
    workers.reserve(threads - 1);
    const std::size_t piece = (count + threads - 1) / threads;
    auto run = [&](std::size_t t, std::size_t begin, std::size_t end) {
        try {
            part(context, begin, end);
        } catch (...) {
            failed[t] = std::current_exception();
        }
    };
    for (std::size_t t = 1; t < threads; ++t) {
        const std::size_t begin = t * piece, end = begin + piece < count ? begin + piece : count;
        if (begin < end) workers.emplace_back(run, t, begin, end);
    }
    run(0, 0, piece < count ? piece : count);
    for (std::thread& w : workers) w.join();
    for (const std::exception_ptr& e : failed)
        if (e) std::rethrow_exception(e);
}

void level_files_commit_both(const LevelFiles& f, RecordWriter& first, RecordWriter& second) {
    if (!f.held) fatal_error(printable_name(f.first) + ": " + level_files_busy_text());
    writer_commit_both(first, second);
}

void level_files_check(const LevelFiles& f) {
    if (size_of(f.first) != size_of(f.second))
        fatal_error(printable_name(f.first) + " and " + printable_name(f.second) + ": hold different levels");
}

}  // namespace plat
