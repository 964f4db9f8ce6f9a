#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/fault.h"
#include "platform/file_names.h"
#include "platform/program.h"
#include "platform/record_stream.h"
#include "platform/screen.h"

namespace plat {

void file_error(const std::string& name, int err) {
    fatal_error(printable_name(name) + ": " + std::strerror(err != 0 ? err : EIO));
}

int open_regular_file(const std::string& name) {
    if (const int err = fault_point("open", name)) file_error(name, err);
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) file_error(name, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        file_error(name, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        fatal_error(printable_name(name) + ": not a regular file");
    }
    // Reads of a regular file never wait anyway; blocking mode is the usual one.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

RecordFile::RecordFile(RecordFile&& o) noexcept : f(o.f), name(std::move(o.name)), record_size(o.record_size) {
    o.f = nullptr;
}

RecordFile& RecordFile::operator=(RecordFile&& o) noexcept {
    if (this != &o) {
        if (f) std::fclose(f);
        f = o.f;
        name = std::move(o.name);
        record_size = o.record_size;
        o.f = nullptr;
    }
    return *this;
}

RecordFile::~RecordFile() {
    if (f) std::fclose(f);
}

RecordFile file_open(const std::string& name, std::size_t record_size, OpenMode mode) {
    RecordFile file;
    file.name = name;
    file.record_size = record_size == 0 ? 1 : record_size;
    int fd = -1;
    if (mode == OpenMode::read) {
        fd = open_regular_file(name);
    } else {
        // Written in place: never through a symlink, never a FIFO or device.
        if (const int err = fault_point("open", name)) file_error(name, err);
        const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY |
                          (mode == OpenMode::rewrite ? O_TRUNC : 0);
        fd = ::open(name.c_str(), flags, 0644);
        if (fd < 0) file_error(name, errno);
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            fatal_error(printable_name(name) + ": not a regular file");
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    file.f = ::fdopen(fd, mode == OpenMode::read ? "rb" : "r+b");
    if (!file.f) {
        const int err = errno;
        ::close(fd);
        file_error(name, err);
    }
    return file;
}

void file_close(RecordFile& file) {
    if (!file.f) return;
    bool bad = std::ferror(file.f) != 0;
    int err = errno;
    if (const int fault = fault_point("close", file.name)) {
        bad = true;
        err = fault;
    }
    errno = 0;
    if (std::fclose(file.f) != 0) {
        bad = true;
        err = errno;
    }
    file.f = nullptr;
    if (bad) file_error(file.name, err);
}

long file_record_count(RecordFile& file) {
    struct stat st;
    std::fflush(file.f);
    if (fstat(fileno(file.f), &st) != 0) file_error(file.name, errno);
    return static_cast<long>(st.st_size / static_cast<off_t>(file.record_size));
}

void file_seek(RecordFile& file, long record) {
    if (record < 0) file_error(file.name, EINVAL);
    if (std::fseek(file.f, record * static_cast<long>(file.record_size), SEEK_SET) != 0) file_error(file.name, errno);
}

void file_read(RecordFile& file, void* record) {
    if (const int err = fault_point("read", file.name)) file_error(file.name, err);
    errno = 0;
    if (std::fread(record, 1, file.record_size, file.f) != file.record_size) {
        int err = errno;
        // A record cut short by the end of the file: say so rather than a bare I/O error.
        if (std::feof(file.f)) fatal_error(printable_name(file.name) + ": file too short");
        file_error(file.name, err);
    }
}

void file_write(RecordFile& file, const void* record) {
    if (const int err = fault_point("write", file.name)) file_error(file.name, err);
    errno = 0;
    if (std::fwrite(record, 1, file.record_size, file.f) != file.record_size) file_error(file.name, errno);
}

bool file_eof(RecordFile& file) {
    int c = std::fgetc(file.f);
    if (c == EOF) return true;
    std::ungetc(c, file.f);
    return false;
}

void file_erase(const std::string& name) {
    if (const int err = fault_point("remove", name)) file_error(name, err);
    if (::unlink(name.c_str()) != 0) file_error(name, errno);
}

void file_rename(const std::string& from, const std::string& to) {
    if (const int err = fault_point("rename", from)) file_error(from, err);
    if (std::rename(from.c_str(), to.c_str()) != 0) file_error(from, errno);
}

bool file_can_open(const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool file_exists(const std::string& name) {
    if (const int err = fault_point("examine", name)) file_error(name, err);
    struct stat st;
    if (::lstat(name.c_str(), &st) == 0) return true;
    // Only "no such file" means absent: a name that cannot be examined is
    // not taken for a free one.
    if (errno != ENOENT) file_error(name, errno);
    return false;
}

bool free_disk_space(uint64_t& bytes) {
    // Not a point of the fault seam: it changes no file, and its failure ends nothing.
    struct statvfs st;
    if (::statvfs(".", &st) != 0) return false;
    bytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    return true;
}

bool file_rename_new(const std::string& from, const std::string& to) {
    if (const int err = fault_point("rename", from)) file_error(from, err);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) file_error(from, errno);
    // A file system without the exclusive rename: a hard link is exclusive too.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return false;
        file_error(from, errno);
    }
    if (::unlink(from.c_str()) != 0) file_error(from, errno);
    return true;
}

std::vector<std::string> regular_files_in_directory() {
    if (const int err = fault_point("list", ".")) file_error(".", err);
    DIR* d = ::opendir(".");
    if (!d) file_error(".", errno);
    std::vector<std::string> names;
    int err = 0;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            err = errno;
            break;
        }
        const std::string n = e->d_name;
        struct stat st;
        if (e->d_type == DT_REG || (e->d_type == DT_UNKNOWN && ::lstat(n.c_str(), &st) == 0 && S_ISREG(st.st_mode)))
            names.push_back(n);
    }
    ::closedir(d);
    if (err != 0) file_error(".", err);
    return names;
}

namespace {

off_t size_of_open(RecordFile& file) {
    struct stat st;
    if (::fstat(fileno(file.f), &st) != 0) file_error(file.name, errno);
    return st.st_size;
}

std::vector<uint8_t> read_rest(RecordFile& file, std::size_t size) {
    std::vector<uint8_t> data(size);
    if (!data.empty()) {
        if (const int err = fault_point("read", file.name)) file_error(file.name, err);
        errno = 0;
        if (std::fread(data.data(), 1, data.size(), file.f) != data.size()) file_error(file.name, errno);
    }
    file_close(file);
    return data;
}

}  // namespace

std::vector<uint8_t> file_read_exact(const std::string& name, std::size_t size) {
    RecordFile file = file_open(name, 1, OpenMode::read);
    const off_t actual = size_of_open(file);
    if (actual < 0 || static_cast<uint64_t>(actual) != size)
        fatal_error(printable_name(name) + ": " + std::to_string(actual) + " bytes, expected " + std::to_string(size));
    return read_rest(file, size);
}

std::vector<uint8_t> file_read_all(const std::string& name) {
    RecordFile file = file_open(name, 1, OpenMode::read);
    const off_t size = size_of_open(file);
    if (size < 0 || static_cast<uint64_t>(size) > kReadAllLimit)
        fatal_error(printable_name(name) + ": file too large (" + std::to_string(size) + " bytes)");
    return read_rest(file, static_cast<std::size_t>(size));
}

// --- Locks --------------------------------------------------------------------

FileLock::FileLock(FileLock&& o) noexcept : fd(o.fd), busy(o.busy) { o.fd = -1; }

FileLock& FileLock::operator=(FileLock&& o) noexcept {
    if (this != &o) {
        if (fd >= 0) ::close(fd);
        fd = o.fd;
        busy = o.busy;
        o.fd = -1;
    }
    return *this;
}

FileLock::~FileLock() {
    if (fd >= 0) ::close(fd);
}

FileLock file_lock(const std::string& name, int wait_ms) {
    const std::string lock_name = name + ".lock";
    if (const int err = fault_point("lock", lock_name)) file_error(lock_name, err);
    FileLock lock;
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = ::open(lock_name.c_str(), O_RDWR | O_CREAT | flags, 0644);
    if (fd < 0 && (errno == EROFS || errno == EACCES)) {
        fd = ::open(lock_name.c_str(), O_RDONLY | flags);
        if (fd < 0 && errno == ENOENT) return lock;
    }
    if (fd < 0) file_error(lock_name, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fatal_error(printable_name(lock_name) + ": not a regular file");
    }
    // The other holder is another process: real time, whatever the backend's clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lock.fd = fd;
            return lock;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const int err = errno;
            ::close(fd);
            file_error(lock_name, err);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            lock.busy = true;
            return lock;
        }
        compute_tick();
        ::usleep(20 * 1000);
    }
}

void file_replace(const std::string& name, const void* data, std::size_t size) {
    RecordWriter w = writer_begin(name, size);
    if (size > 0) writer_put(w, data);
    writer_commit(w);
}

}  // namespace plat
