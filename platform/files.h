// Files of fixed-size records in the current directory. Every failure ends the
// program with "<program>: <file>: <system error>"; a short read or write is a
// failure too, so callers never see a half-done operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace plat {

enum class OpenMode : uint8_t {
    read,        // existing file, reading
    read_write,  // existing file, reading and writing; created when missing
    rewrite,     // created or truncated, reading and writing
};

struct RecordFile {
    std::FILE* f = nullptr;
    std::string name;
    std::size_t record_size = 1;

    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    RecordFile(RecordFile&& o) noexcept;
    RecordFile& operator=(RecordFile&& o) noexcept;
    ~RecordFile();  // closes without checking: only for unwinding after an error
};

RecordFile file_open(const std::string& name, std::size_t record_size, OpenMode mode);
void file_close(RecordFile& file);  // checks that every write reached the file
long file_record_count(RecordFile& file);
void file_seek(RecordFile& file, long record);
void file_read(RecordFile& file, void* record);
void file_write(RecordFile& file, const void* record);
bool file_eof(RecordFile& file);

void file_erase(const std::string& name);
void file_rename(const std::string& from, const std::string& to);
bool file_can_open(const std::string& name);
// Whether anything of that name is in the directory (a symlink is not
// followed). Only "no such file" is false: any other error is the file error.
bool file_exists(const std::string& name);
// The bytes this process may still write on the disk of the current
// directory; false when that cannot be told (nothing ends then: it only
// advises).
bool free_disk_space(uint64_t& bytes);
// Renames from to a name that no file has; false, with nothing renamed, when
// to exists. Never overwrites.
bool file_rename_new(const std::string& from, const std::string& to);
// The names of the regular files in the current directory (symlinks not followed).
std::vector<std::string> regular_files_in_directory();

// Reads the whole file; ends the program when it cannot be read or is larger
// than kReadAllLimit (a file that is not what its name says).
constexpr std::size_t kReadAllLimit = 64u << 20;
std::vector<uint8_t> file_read_all(const std::string& name);
// Reads a file whose size is known; any other size is the file error.
std::vector<uint8_t> file_read_exact(const std::string& name, std::size_t size);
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

// Opens an existing file for reading and returns its descriptor, only when it
// is a regular file: the open does not wait (a FIFO), then the type is checked.
int open_regular_file(const std::string& name);

// "<program>: <name>: <system error>", the name printed on one line.
[[noreturn]] void file_error(const std::string& name, int err);

}  // namespace plat
