#include "platform/record_stream.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <exception>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "platform/backend.h"
#include "platform/compat.h"
#include "platform/fault.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/screen.h"

namespace plat {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
// Temporaries are "<base>.tmp.<8 hex digits>"; a long base is cut so that the
// name stays within NAME_MAX.
constexpr const char* kTempMark = ".tmp.";
constexpr std::size_t kTempRandom = 8;
constexpr std::size_t kTempBaseMax = 255 - 5 - kTempRandom;

std::string directory_of(const std::string& name) {
    const auto slash = name.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return name.substr(0, slash);
}

std::string base_of(const std::string& name) {
    const auto slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string temp_prefix(const std::string& base) { return base.substr(0, kTempBaseMax) + kTempMark; }

uint32_t random_word() {
    uint32_t r = 0;
    if (random_bytes(&r, sizeof r)) return r;
    // No entropy yet: the exclusive create still keeps names apart.
    static uint32_t counter = 0;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<uint32_t>(ts.tv_nsec) ^ (static_cast<uint32_t>(getpid()) << 16) ^ ++counter * 2654435761u;
}

// A fresh temporary name for name, in its directory.
std::string temp_name(const std::string& name) {
    const std::string dir = directory_of(name);
    const std::string prefix = (dir == "." && name.find('/') == std::string::npos ? "" : dir + "/") +
                               temp_prefix(base_of(name));
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08x", random_word());
    return prefix + digits;
}

// Files from this size on are synced and replaced on a thread of their own
// while this one keeps the window live: a sync of a large level takes
// longer than a frame.
constexpr uint64_t kLiveBytes = 1u << 20;

// Runs call (a blocking system call; it returns 0 or an errno) and, when big,
// keeps the window served meanwhile: the backend's tick only, not the poll of
// cuttable work, so that how many polls a level makes does not depend on how
// long the disk takes (a key typed meanwhile waits for the next poll). The
// tick may throw (the window closed): the call is still waited for before
// that unwinds. Inside a Steadfast scope the throw waits until the scope's
// end instead, so that steps which belong together are all made.
thread_local int g_steadfast = 0;
thread_local std::exception_ptr g_held;

// The renames of a pair: a close of the window between them would leave the
// two files at different levels, so it is held until the last one is made.
struct Steadfast {
    Steadfast() { ++g_steadfast; }
    Steadfast(const Steadfast&) = delete;
    Steadfast& operator=(const Steadfast&) = delete;
    // Left by a failure of its own, which ends the program anyway: what was
    // held goes with it.
    ~Steadfast() {
        if (--g_steadfast == 0) g_held = nullptr;
    }
    // At the end of the steps: what a tick threw meanwhile goes on now.
    static void release() {
        if (g_steadfast == 1 && g_held) std::rethrow_exception(std::exchange(g_held, nullptr));
    }
};

template <class Call>
int live_call(bool big, Call call) {
    if (!big || !threads_available()) return call();
    std::atomic<bool> done{false};
    int result = 0;
    std::thread worker([&] {
        result = call();
        done.store(true, std::memory_order_release);
    });
    struct Join {
        std::thread& t;
        ~Join() { t.join(); }
    } join{worker};
    while (!done.load(std::memory_order_acquire)) {
        if (!g_held) {
            try {
                backend::tick();
            } catch (...) {
                if (g_steadfast == 0) throw;
                g_held = std::current_exception();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return result;
}

bool write_all(const RecordWriter& w, const uint8_t* p, std::size_t left, int& err) {
    while (left > 0) {
        if ((err = fault_point("write", w.name)) != 0) return false;
        const ssize_t n = ::write(w.fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that makes no progress without an errno is a full disk.
            err = n < 0 ? errno : ENOSPC;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

void drop_temp(RecordWriter& w) {
    if (w.fd >= 0) ::close(w.fd);
    w.fd = -1;
    if (!w.temp.empty()) ::unlink(w.temp.c_str());
    w.temp.clear();
}

[[noreturn]] void writer_fail(RecordWriter& w, int err) {
    drop_temp(w);
    file_error(w.name, err);
}

// Bytes after which the writer hands what it wrote to the disk without
// waiting, so that the disk works while the level is still computed and the
// sync of the commit has little left to do.
constexpr uint64_t kWriteBackEvery = 4u << 20;

void flush(RecordWriter& w) {
    int err = 0;
    if (w.used > 0 && !write_all(w, w.buffer.data(), w.used, err)) writer_fail(w, err);
    w.written += w.used;
    w.used = 0;
#ifdef __linux__
    if (w.written - w.writing_back >= kWriteBackEvery) {
        // Only a hint: the sync of the commit checks every byte.
        ::sync_file_range(w.fd, static_cast<off64_t>(w.writing_back), static_cast<off64_t>(w.written - w.writing_back),
                          SYNC_FILE_RANGE_WRITE);
        w.writing_back = w.written;
    }
#endif
}

void tick_every(uint64_t count) {
    if (count % kRecordTickEvery == 0) compute_tick();
}

// Fills the buffer after the unread bytes; false when the file has no more.
bool refill(RecordReader& r) {
    if (r.pos > 0) {
        std::memmove(r.buffer.data(), r.buffer.data() + r.pos, r.end - r.pos);
        r.end -= r.pos;
        r.pos = 0;
    }
    for (;;) {
        if (const int err = fault_point("read", r.name)) file_error(r.name, err);
        const ssize_t n = ::read(r.fd, r.buffer.data() + r.end, r.buffer.size() - r.end);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) file_error(r.name, errno);
        r.end += static_cast<std::size_t>(n);
        return n > 0;
    }
}

}  // namespace

// --- Reader ---------------------------------------------------------------------

RecordReader::RecordReader(RecordReader&& o) noexcept
    : fd(o.fd), name(std::move(o.name)), record_size(o.record_size), buffer(std::move(o.buffer)), pos(o.pos),
      end(o.end), count(o.count) {
    o.fd = -1;
}

RecordReader& RecordReader::operator=(RecordReader&& o) noexcept {
    if (this != &o) {
        if (fd >= 0) ::close(fd);
        fd = std::exchange(o.fd, -1);
        name = std::move(o.name);
        record_size = o.record_size;
        buffer = std::move(o.buffer);
        pos = o.pos;
        end = o.end;
        count = o.count;
    }
    return *this;
}

RecordReader::~RecordReader() {
    if (fd >= 0) ::close(fd);
}

RecordReader reader_open(const std::string& name, std::size_t record_size) {
    RecordReader r;
    r.name = name;
    r.record_size = record_size == 0 ? 1 : record_size;
    r.fd = open_regular_file(name);
    r.buffer.resize(r.record_size > kBufferSize ? r.record_size : kBufferSize);
    return r;
}

const uint8_t* reader_next_in_place_slow(RecordReader& r) {
    while (r.end - r.pos < r.record_size) {
        if (!refill(r)) {
            if (r.end == r.pos) return nullptr;
            fatal_error(printable_name(r.name) + ": file ends inside a record");
        }
    }
    const uint8_t* record = r.buffer.data() + r.pos;
    r.pos += r.record_size;
    // A tick never refills the buffer: the record stays where it is.
    tick_every(++r.count);
    return record;
}

std::size_t reader_next_batch(RecordReader& r, const uint8_t*& records, std::size_t max) {
    if (max == 0) max = 1;
    if (r.buffer.size() < max * r.record_size) r.buffer.resize(max * r.record_size);
    if (r.end - r.pos < r.record_size) {
        const uint8_t* first = reader_next_in_place(r);
        if (!first) return 0;
        r.pos -= r.record_size;
        --r.count;
    }
    std::size_t n = (r.end - r.pos) / r.record_size;
    if (n > max) n = max;
    records = r.buffer.data() + r.pos;
    r.pos += n * r.record_size;
    r.count += n;
    compute_tick();
    return n;
}

bool reader_next(RecordReader& r, void* record) {
    const uint8_t* in_place = reader_next_in_place(r);
    if (!in_place) return false;
    std::memcpy(record, in_place, r.record_size);
    return true;
}

void reader_close(RecordReader& r) {
    if (r.fd >= 0) ::close(r.fd);
    r.fd = -1;
}

// --- Writer ---------------------------------------------------------------------

RecordWriter::RecordWriter(RecordWriter&& o) noexcept
    : fd(o.fd), name(std::move(o.name)), temp(std::move(o.temp)), record_size(o.record_size),
      buffer(std::move(o.buffer)), used(o.used), count(o.count), written(o.written), writing_back(o.writing_back) {
    o.fd = -1;
    o.temp.clear();
}

RecordWriter& RecordWriter::operator=(RecordWriter&& o) noexcept {
    if (this != &o) {
        drop_temp(*this);
        fd = std::exchange(o.fd, -1);
        name = std::move(o.name);
        temp = std::move(o.temp);
        o.temp.clear();
        record_size = o.record_size;
        buffer = std::move(o.buffer);
        used = o.used;
        count = o.count;
        written = o.written;
        writing_back = o.writing_back;
    }
    return *this;
}

RecordWriter::~RecordWriter() { drop_temp(*this); }

RecordWriter writer_begin(const std::string& name, std::size_t record_size) {
    // Every file the suite writes is made here: the one place for the name check.
    require_file_name(base_of(name));
    RecordWriter w;
    w.name = name;
    w.record_size = record_size == 0 ? 1 : record_size;

    // The new version keeps the permission bits of the file it replaces. The
    // name itself is not followed: a symlink there is replaced, not written through.
    mode_t mode = 0644;
    bool keep_mode = false;
    struct stat st;
    if (const int err = fault_point("examine", name)) file_error(name, err);
    if (::lstat(name.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode)) {
            mode = st.st_mode & 07777;
            keep_mode = true;
        }
    } else if (errno != ENOENT) {
        file_error(name, errno);
    }

    for (int attempt = 0;; ++attempt) {
        std::string temp = temp_name(name);
        if (const int err = fault_point("create", name)) file_error(name, err);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0) {
            w.fd = fd;
            w.temp = std::move(temp);
            break;
        }
        if (errno != EEXIST || attempt >= 100) file_error(name, errno);
    }
    if (keep_mode && ::fchmod(w.fd, mode) != 0) writer_fail(w, errno);
    w.buffer.resize(w.record_size > kBufferSize ? w.record_size : kBufferSize);
    return w;
}

void writer_put_slow(RecordWriter& w, const void* record) {
    if (w.fd < 0) file_error(w.name, EBADF);
    if (w.record_size > w.buffer.size() - w.used) flush(w);
    if (w.record_size >= w.buffer.size()) {
        // Larger than the buffer: straight to the file.
        int err = 0;
        if (!write_all(w, static_cast<const uint8_t*>(record), w.record_size, err)) writer_fail(w, err);
    } else {
        std::memcpy(w.buffer.data() + w.used, record, w.record_size);
        w.used += w.record_size;
    }
    tick_every(++w.count);
}

uint8_t* writer_slot_slow(RecordWriter& w) {
    if (w.fd < 0) file_error(w.name, EBADF);
    if (w.record_size > w.buffer.size() - w.used) flush(w);
    uint8_t* slot = w.buffer.data() + w.used;
    w.used += w.record_size;
    // The record is not filled yet: a tick that unwinds leaves an
    // uncommitted writer, which removes its temporary.
    tick_every(++w.count);
    return slot;
}

uint8_t* writer_slots(RecordWriter& w, std::size_t n) {
    if (w.fd < 0) file_error(w.name, EBADF);
    const std::size_t bytes = n * w.record_size;
    if (bytes > w.buffer.size() - w.used) flush(w);
    if (bytes > w.buffer.size()) w.buffer.resize(bytes);
    uint8_t* slots = w.buffer.data() + w.used;
    w.used += bytes;
    w.count += n;
    compute_tick();
    return slots;
}

uint64_t writer_count(const RecordWriter& w) { return w.count; }

namespace {

bool is_big(const RecordWriter& w) { return w.count * w.record_size >= kLiveBytes; }

// Everything but the rename: the data written, synced and the file closed.
void commit_data(RecordWriter& w) {
    if (w.fd < 0) file_error(w.name, EBADF);
    flush(w);
    int err = fault_point("fsync", w.name);
    const int fd = w.fd;
    if (err == 0) err = live_call(is_big(w), [fd] { return ::fsync(fd) != 0 ? errno : 0; });
    if (err != 0) writer_fail(w, err);
    err = fault_point("close", w.name);
    w.fd = -1;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) writer_fail(w, err);
    w.buffer = {};
}

// The rename of the temporary over name. It may free the blocks of a large
// old version, which takes time: done live like the sync.
void commit_rename(RecordWriter& w, bool big) {
    int err = fault_point("rename", w.name);
    const std::string& from = w.temp;
    const std::string& to = w.name;
    if (err == 0) err = live_call(big, [&] { return ::rename(from.c_str(), to.c_str()) != 0 ? errno : 0; });
    if (err != 0) writer_fail(w, err);
    w.temp.clear();
}

// The rename is durable only once the directory is synced. A file system
// that cannot sync a directory says EINVAL: there is nothing to wait for.
void sync_directory(const std::string& name, bool big) {
    const std::string dir = directory_of(name);
    int err = fault_point("open directory", name);
    const int dfd = err != 0 ? -1 : ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (err == 0 && dfd < 0) err = errno;
    if (err == 0) err = fault_point("fsync directory", name);
    if (err == 0) err = live_call(big, [dfd] { return ::fsync(dfd) != 0 && errno != EINVAL ? errno : 0; });
    if (dfd >= 0) ::close(dfd);
    if (err != 0) file_error(name, err);
}


}  // namespace

void writer_commit(RecordWriter& w) {
    const bool big = is_big(w);
    commit_data(w);
    commit_rename(w, big);
    sync_directory(w.name, big);
}

namespace {

// The second file's old version while a pair's commit replaces both files
// ("<second>.tmp.0000000b"), and the mark that the change is under way, which
// also says whether the second file had an old version (".tmp.0000000a") or
// none (".tmp.0000000c"): temporaries by name, so that every clean-up of the
// second file's temporaries knows them.
enum class PairTemp : char { aside = 'b', mark_old = 'a', mark_none = 'c' };

std::string pair_temp(const std::string& second, PairTemp which) {
    const std::string dir = directory_of(second);
    return (dir == "." && second.find('/') == std::string::npos ? "" : dir + "/") + temp_prefix(base_of(second)) +
           "0000000" + static_cast<char>(which);
}

bool exists_no_follow(const std::string& name) {
    struct stat st;
    return ::lstat(name.c_str(), &st) == 0;
}

// The second file as it was before the change (none when it had no old
// version), and the mark gone.
void put_back_second(const std::string& second, bool had_old) {
    if (had_old) {
        // A rename between two names of one file does nothing: the second
        // file was not replaced yet, and the spare name goes.
        const std::string aside = pair_temp(second, PairTemp::aside);
        ::rename(aside.c_str(), second.c_str());
        ::unlink(aside.c_str());
    } else {
        ::unlink(second.c_str());
    }
    ::unlink(pair_temp(second, had_old ? PairTemp::mark_old : PairTemp::mark_none).c_str());
}

// The renames of a pair whose new versions are written and synced: the
// second file's old version kept aside (a second name of it, or the file
// itself where there are no hard links), the mark made (saying whether there
// was an old version), the second file replaced, then the first (the
// commit), then the old version and the mark dropped. A failure at any step puts the old second file back, so both keep
// their old versions; a kill leaves what writer_settle_pair puts right.
void commit_pair_renames(RecordWriter& first, RecordWriter& second, bool big) {
    const Steadfast steadfast;
    const std::string aside = pair_temp(second.name, PairTemp::aside);
    bool had_old = true, moved = false;
    int err = hard_link(second.name, aside, second.name);
    if (err == EEXIST) {
        // Left by a change that never reached its mark: only a name of the old version.
        ::unlink(aside.c_str());
        err = hard_link(second.name, aside, second.name);
    }
    if (no_hard_links(err)) {
        err = fault_point("rename", second.name);
        if (err == 0 && ::rename(second.name.c_str(), aside.c_str()) != 0) err = errno;
        moved = err == 0;
    }
    if (err == ENOENT) {
        had_old = false;
        err = 0;
    }
    const std::string mark = pair_temp(second.name, had_old ? PairTemp::mark_old : PairTemp::mark_none);
    if (err == 0) {
        err = fault_point("create", mark);
        const int fd = err != 0 ? -1 : ::open(mark.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (err == 0 && fd < 0) err = errno;
        if (fd >= 0) ::close(fd);
        if (err != 0 && had_old) {
            if (moved)
                ::rename(aside.c_str(), second.name.c_str());
            else
                ::unlink(aside.c_str());
        }
    }
    if (err != 0) {
        drop_temp(second);
        writer_fail(first, err);
    }
    try {
        commit_rename(second, false);
        commit_rename(first, false);
    } catch (...) {
        drop_temp(second);
        put_back_second(second.name, had_old);
        throw;
    }
    // Committed: the old version goes (a large one takes its time to free),
    // then the mark. What a failure here leaves, the next settle removes.
    if (had_old) live_call(big, [&] { return ::unlink(aside.c_str()); });
    ::unlink(mark.c_str());
    sync_directory(first.name, big);
    Steadfast::release();
}

}  // namespace

void writer_commit_also(RecordWriter& w, const std::string& also) {
    const bool big = is_big(w);
    const std::size_t record_size = w.record_size;
    commit_data(w);
    // The version of also: a second name of the new file where the file
    // system has hard links, else a copy, written and synced before either
    // file is replaced.
    RecordWriter other;
    other.name = also;
    other.record_size = record_size;
    int err = 0;
    for (int attempt = 0;; ++attempt) {
        other.temp = temp_name(also);
        err = hard_link(w.temp, other.temp, also);
        if (err != EEXIST || attempt >= 100) break;
    }
    if (err != 0) other.temp.clear();
    if (err != 0 && !no_hard_links(err)) writer_fail(w, err);
    if (err != 0) {
        other = writer_begin(also, record_size);
        RecordReader in = reader_open(w.temp, record_size);
        while (const uint8_t* record = reader_next_in_place(in)) writer_put(other, record);
        reader_close(in);
        commit_data(other);
    }
    commit_pair_renames(other, w, big);
}

void writer_commit_both(RecordWriter& a, RecordWriter& b) {
    const bool big = is_big(a) || is_big(b);
    commit_data(a);
    if (b.fd < 0) {
        commit_rename(a, big);
        sync_directory(a.name, big);
        return;
    }
    commit_data(b);
    commit_pair_renames(a, b, big);
}

void level_step(const std::string& from, const std::string& to, std::size_t record_size, LevelStepFn step,
                void* context) {
    RecordReader in = reader_open(from, record_size);
    RecordWriter out = writer_begin(to, record_size);
    while (const uint8_t* record = reader_next_in_place(in)) step(context, record, out);
    reader_close(in);
    writer_commit(out);
}

namespace {

// The name of the file that entry, a temporary of the writer, was to become
// (cut to kTempBaseMax bytes); false when entry is no temporary.
bool temp_target(const std::string& entry, std::string& target) {
    const std::size_t mark = entry.size() >= kTempRandom + 5 ? entry.size() - kTempRandom - 5 : std::string::npos;
    if (mark == std::string::npos || mark == 0 || entry.compare(mark, 5, kTempMark) != 0) return false;
    for (std::size_t i = mark + 5; i < entry.size(); ++i)
        if (!((entry[i] >= '0' && entry[i] <= '9') || (entry[i] >= 'a' && entry[i] <= 'f'))) return false;
    target = entry.substr(0, mark);
    return true;
}

std::vector<std::string> find_temporaries(const std::string& dir, bool (*is_target)(void*, const std::string&),
                                          void* context) {
    if (const int err = fault_point("list", dir)) file_error(dir, err);
    DIR* d = ::opendir(dir.c_str());
    if (!d) file_error(dir, errno);
    std::vector<std::string> found;
    std::string target;
    while (const dirent* e = ::readdir(d))
        if (temp_target(e->d_name, target) && is_target(context, target)) found.push_back(e->d_name);
    ::closedir(d);
    return found;
}

void remove_temporaries(const std::string& dir, bool (*is_target)(void*, const std::string&), void* context,
                        const std::vector<std::string>& keep = {}) {
    for (const std::string& entry : find_temporaries(dir, is_target, context)) {
        if (std::find(keep.begin(), keep.end(), entry) != keep.end()) continue;
        const std::string path = dir == "." ? entry : dir + "/" + entry;
        struct stat st;
        // Only files: never a directory, nor what a symlink points at.
        if (::lstat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) continue;
        if (const int err = fault_point("remove", path)) file_error(path, err);
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) file_error(path, errno);
    }
}

bool same_base(void* base, const std::string& target) {
    return target == static_cast<const std::string*>(base)->substr(0, kTempBaseMax);
}

bool one_of(void* bases, const std::string& target) {
    return static_cast<const std::set<std::string>*>(bases)->count(target) > 0;
}

}  // namespace

void writer_settle_pair(const std::string& first, const std::string& second) {
    const std::string aside = pair_temp(second, PairTemp::aside), mark_old = pair_temp(second, PairTemp::mark_old),
                      mark_none = pair_temp(second, PairTemp::mark_none);
    if (const int err = fault_point("examine", mark_old)) file_error(mark_old, err);
    const bool had_old = exists_no_follow(mark_old), had_none = exists_no_follow(mark_none),
               kept = exists_no_follow(aside);
    if (!had_old && !had_none && !kept) return;
    bool undo = false;
    if (had_old || had_none) {
        // The first file's new version still waits under a temporary name:
        // the change stopped before its commit, and the second file goes
        // back to the version the first one holds.
        const std::string dir = first.find('/') == std::string::npos ? "." : directory_of(first);
        if (const int err = fault_point("list", dir)) file_error(dir, err);
        DIR* d = ::opendir(dir.c_str());
        if (!d) file_error(dir, errno);
        const std::string base = base_of(first).substr(0, kTempBaseMax);
        std::string target;
        while (const dirent* e = ::readdir(d))
            if (temp_target(e->d_name, target) && target == base) undo = true;
        ::closedir(d);
    } else {
        // Stopped before the mark: nothing was replaced, and the old version
        // is in place unless it had been moved aside.
        undo = !exists_no_follow(second);
    }
    if (const int err = fault_point("rename", second)) file_error(second, err);
    if (undo && kept) {
        // Where second is still a name of the old version the rename does
        // nothing, and the spare name goes.
        if (::rename(aside.c_str(), second.c_str()) != 0) file_error(second, errno);
        if (::unlink(aside.c_str()) != 0 && errno != ENOENT) file_error(aside, errno);
    } else if (undo && had_none) {
        if (::unlink(second.c_str()) != 0 && errno != ENOENT) file_error(second, errno);
    } else if (kept && ::unlink(aside.c_str()) != 0 && errno != ENOENT) {
        // (Undone with neither: an earlier settle put the old version back.)
        file_error(aside, errno);
    }
    for (const std::string& mark : {mark_old, mark_none})
        if (::unlink(mark.c_str()) != 0 && errno != ENOENT) file_error(mark, errno);
    sync_directory(second, false);
}

void writer_remove_leftovers(const std::string& name) {
    std::string base = base_of(name);
    remove_temporaries(name.find('/') == std::string::npos ? "." : directory_of(name), same_base, &base);
}

void writer_remove_leftovers_if(bool (*is_target)(void* context, const std::string& name), void* context) {
    remove_temporaries(".", is_target, context);
}

namespace {

std::set<std::string> bases_of(const std::vector<std::string>& names) {
    std::set<std::string> bases;
    for (const std::string& name : names) bases.insert(name.substr(0, kTempBaseMax));
    return bases;
}

}  // namespace

std::vector<std::string> writer_leftovers_of(const std::vector<std::string>& names) {
    std::set<std::string> bases = bases_of(names);
    return find_temporaries(".", one_of, &bases);
}

void writer_remove_leftovers_of(const std::vector<std::string>& names, const std::vector<std::string>& keep) {
    std::set<std::string> bases = bases_of(names);
    remove_temporaries(".", one_of, &bases, keep);
}

}  // namespace plat
