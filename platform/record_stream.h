// Files of fixed-size records streamed one record at a time, so that memory
// stays flat however large a file grows: a buffered reader, and a crash-safe
// writer that builds a new version of a file beside the old one and puts it
// in place only at the commit. Every failure ends the program with the
// one-line file error. Both keep the window live (plat::compute_tick) as they go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace plat {

// Records between two calls of compute_tick by the reader and the writer:
// often enough for the window, rarely enough to cost nothing.
constexpr uint64_t kRecordTickEvery = 4096;

struct RecordReader {
    int fd = -1;
    std::string name;
    std::size_t record_size = 1;
    std::vector<uint8_t> buffer;
    std::size_t pos = 0, end = 0;  // unread bytes of buffer are [pos, end)
    uint64_t count = 0;            // records read so far

    RecordReader() = default;
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;
    RecordReader(RecordReader&& o) noexcept;
    RecordReader& operator=(RecordReader&& o) noexcept;
    ~RecordReader();
};

// Opens an existing regular file; a missing one is a file error.
RecordReader reader_open(const std::string& name, std::size_t record_size);
// Reads the next record; false at the end. A partial last record is a file error.
bool reader_next(RecordReader& r, void* record);
// The same without a copy: the next record where it lies in the buffer, valid
// until the next call; nullptr at the end.
const uint8_t* reader_next_in_place_slow(RecordReader& r);
inline const uint8_t* reader_next_in_place(RecordReader& r) {
    // The common case inline: a whole record buffered and no tick due.
    if (r.end - r.pos >= r.record_size && (r.count + 1) % kRecordTickEvery != 0) {
        const uint8_t* record = r.buffer.data() + r.pos;
        r.pos += r.record_size;
        ++r.count;
        return record;
    }
    return reader_next_in_place_slow(r);
}
// Up to max next records, contiguous where they lie in the buffer (valid
// until the next call), at least one unless at the end: their count, 0 at
// the end. The buffer grows to hold max records.
std::size_t reader_next_batch(RecordReader& r, const uint8_t*& records, std::size_t max);
void reader_close(RecordReader& r);

struct RecordWriter {
    int fd = -1;
    std::string name;  // the file the commit replaces
    std::string temp;  // the new version until the commit; "" once renamed or removed
    std::size_t record_size = 1;
    std::vector<uint8_t> buffer;
    std::size_t used = 0;
    uint64_t count = 0;  // records put so far
    uint64_t written = 0, writing_back = 0;  // bytes in the file; of them, handed to the disk early

    RecordWriter() = default;
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;
    RecordWriter(RecordWriter&& o) noexcept;
    RecordWriter& operator=(RecordWriter&& o) noexcept;
    // Not committed (an error, the program ended): the temporary is removed,
    // the old file untouched.
    ~RecordWriter();
};

// Starts a new version of name: a unique temporary in the same directory,
// created exclusively, never through a symlink, with the old file's
// permission bits (0644 for a new file, less the umask).
RecordWriter writer_begin(const std::string& name, std::size_t record_size);
// The place of the next record in the writer's buffer, for the caller to fill
// at once (no copy): the record counts as put.
uint8_t* writer_slot_slow(RecordWriter& w);
inline uint8_t* writer_slot(RecordWriter& w) {
    // The common case inline: room in the buffer and no tick due.
    if (w.fd >= 0 && w.record_size <= w.buffer.size() - w.used && (w.count + 1) % kRecordTickEvery != 0) {
        uint8_t* slot = w.buffer.data() + w.used;
        w.used += w.record_size;
        ++w.count;
        return slot;
    }
    return writer_slot_slow(w);
}
void writer_put_slow(RecordWriter& w, const void* record);
inline void writer_put(RecordWriter& w, const void* record) {
    if (w.record_size < w.buffer.size())
        std::memcpy(writer_slot(w), record, w.record_size);
    else
        writer_put_slow(w, record);
}
// The same for n records at once, contiguous (the buffer grows to hold
// them); calls compute_tick once.
uint8_t* writer_slots(RecordWriter& w, std::size_t n);
uint64_t writer_count(const RecordWriter& w);
// Flushes, fsyncs, renames over name and fsyncs the directory.
void writer_commit(RecordWriter& w);
// Commits w as name and also as the second name also, with the same bytes:
// also is replaced last, so until then it keeps its old version. Where the
// file system has hard links both names are links of the one new file, else
// also is written as a copy (before either is replaced).
void writer_commit_also(RecordWriter& w, const std::string& also);
// Commits both writers as one change, a replaced last: both are written and
// synced before either replaces its file. b may be an unused writer.
//
// Both kinds of pair commit keep b's old version aside until a is replaced:
// a failure at any step puts it back (both files keep their old versions),
// and after a kill writer_settle_pair finds what the change left and makes
// both files hold one version again.
void writer_commit_both(RecordWriter& a, RecordWriter& b);
// After a kill in a pair's commit: b's old version is put back when a's new
// one was not in place yet, and dropped when it was. Only safe while no other
// process writes the pair (callers hold a lock); before its leftovers go.
void writer_settle_pair(const std::string& a, const std::string& b);

// Every record of `from` in order goes to step, and the records step puts
// into `out` become the new `to` (from may equal to).
using LevelStepFn = void (*)(void* context, const void* record, RecordWriter& out);
void level_step(const std::string& from, const std::string& to, std::size_t record_size, LevelStepFn step,
                void* context);

// Removes what interrupted writers of name left behind: temporaries no commit
// renamed. Only safe while no other process writes name (callers hold a lock).
void writer_remove_leftovers(const std::string& name);
// The same in the current directory for every file name is_target accepts.
void writer_remove_leftovers_if(bool (*is_target)(void* context, const std::string& name), void* context);
// The same in the current directory for each of names (plain file names), in
// one listing: a store removes only the temporaries of the files it holds.
// Files named in keep stay (names of the directory's entries).
void writer_remove_leftovers_of(const std::vector<std::string>& names, const std::vector<std::string>& keep = {});
// What writer_remove_leftovers_of would remove now: the entries of the form of
// a temporary of one of names.
std::vector<std::string> writer_leftovers_of(const std::vector<std::string>& names);

}  // namespace plat
