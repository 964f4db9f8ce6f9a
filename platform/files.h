// Files in the current directory beside the record streams of
// platform/record_stream.h (the one writer): examining, whole small reads,
// erasing, renaming onto a free name, and advisory locks. Every failure ends
// the program with "<program>: <file>: <system error>"; a short read is a
// failure too, so callers never see a half-done operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

void file_erase(const std::string& name);
// What is in the directory under name (a symlink is not followed, so it is
// `other`). Only "no such file" is absent: any other error is the file error.
enum class FileKind : uint8_t { absent, regular, other };
FileKind file_kind(const std::string& name);
bool file_exists(const std::string& name);  // file_kind is not absent
// The bytes this process may still write on the disk of the current
// directory; false when that cannot be told (nothing ends then: it only
// advises).
bool free_disk_space(uint64_t& bytes);
// Renames from to a name that no file has; false, with nothing renamed, when
// to exists. Never overwrites: where the file system has neither an
// exclusive rename nor hard links, it looks before it renames, which is
// exclusive only among holders of the files' lock (every caller holds it).
bool file_rename_new(const std::string& from, const std::string& to);
// link(2) as an operation "link" on name of the fault seam: 0 or the errno.
int hard_link(const std::string& from, const std::string& to, const std::string& name);
// Errors of link(2) that say only that this file system has no hard links.
bool no_hard_links(int err);
// The names of the regular files in the current directory (symlinks not followed).
std::vector<std::string> regular_files_in_directory();

// Reads a file whose size is known; any other size is the file error.
std::vector<uint8_t> file_read_exact(const std::string& name, std::size_t size);
// Reads a regular file of at most limit bytes into data; false, with nothing
// read, when it is larger (it is not the small file its reader looks for).
bool file_read_small(const std::string& name, std::size_t limit, std::vector<uint8_t>& data);
// Replaces name with data so that an interrupted or failed save leaves either
// the old file or the new one, never a damaged one: a temporary file in the
// same directory, every write checked, fsync, rename over, fsync the directory.
void file_replace(const std::string& name, const void* data, std::size_t size);

// An advisory lock held by one process at a time on the lock file
// "<name>.lock", released when the FileLock goes (also on unwinding).
struct FileLock {
    int fd = -1;
    bool busy = false;  // another process kept it: nothing may be changed
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    FileLock(FileLock&& o) noexcept;
    FileLock& operator=(FileLock&& o) noexcept;
    ~FileLock();
};
// Takes the lock, waiting up to wait_ms (the window stays live) while another
// process holds it; busy when it stayed held. In a directory this process
// cannot write to, an existing lock file is locked for reading and a missing
// one is done without: nothing can be changed there anyway.
FileLock file_lock(const std::string& name, int wait_ms);
// Tests of two instances cap every wait of file_lock at ms (negative: no cap),
// so that a busy store is reported at once.
void file_lock_wait_cap(int ms);

// A store is a file, or a set of files under one lock, that a program changes
// for its user (a catalogue, saved screens, inventories). Another instance
// changing one holds the lock for the whole change: a short change is waited
// for this long, a long one (its user answering a question) is reported.
constexpr int kStoreLockWaitMs = 3000;
// The lock of the store whose lock is "<name>.lock", with the store wait.
FileLock store_lock(const std::string& name);
// What a program calls a store when it says that another program has it, in
// the program's own words: "The stores" (plural), "screen nr. 2".
struct StoreSubject {
    std::string name;
    bool plural = false;
};
// "<name> is in use by another program" ("are" for a plural name): the one
// wording of every busy store and of busy level files.
std::string busy_text(const StoreSubject& subject);

// Opens an existing file for reading and returns its descriptor, only when it
// is a regular file: the open does not wait (a FIFO), then the type is checked.
int open_regular_file(const std::string& name);

// "<program>: <name>: <system error>", the name printed on one line.
[[noreturn]] void file_error(const std::string& name, int err);

}  // namespace plat
