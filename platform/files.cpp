#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/program.h"

namespace plat {

void file_error(const std::string& name, int err) {
    fatal_error(name + ": " + std::strerror(err != 0 ? err : EIO));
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
    const char* how = mode == OpenMode::read ? "rb" : mode == OpenMode::rewrite ? "w+b" : "r+b";
    errno = 0;
    file.f = std::fopen(name.c_str(), how);
    if (!file.f && mode == OpenMode::read_write && errno == ENOENT) file.f = std::fopen(name.c_str(), "w+b");
    if (!file.f) file_error(name, errno);
    return file;
}

void file_close(RecordFile& file) {
    if (!file.f) return;
    bool bad = std::ferror(file.f) != 0;
    int err = errno;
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
    errno = 0;
    if (std::fread(record, 1, file.record_size, file.f) != file.record_size) {
        int err = errno;
        // A record cut short by the end of the file: say so rather than a bare I/O error.
        if (std::feof(file.f)) fatal_error(file.name + ": file too short");
        file_error(file.name, err);
    }
}

void file_write(RecordFile& file, const void* record) {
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
    if (std::remove(name.c_str()) != 0) file_error(name, errno);
}

void file_rename(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) file_error(from, errno);
}

bool file_can_open(const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool file_exists(const std::string& name) {
    struct stat st;
    return ::stat(name.c_str(), &st) == 0;
}

std::vector<uint8_t> file_read_all(const std::string& name) {
    RecordFile file = file_open(name, 1, OpenMode::read);
    std::vector<uint8_t> data(static_cast<size_t>(file_record_count(file)));
    if (!data.empty()) {
        errno = 0;
        if (std::fread(data.data(), 1, data.size(), file.f) != data.size()) file_error(name, errno);
    }
    file_close(file);
    return data;
}

namespace {

std::string directory_of(const std::string& name) {
    auto slash = name.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return name.substr(0, slash);
}

}  // namespace

void file_replace(const std::string& name, const void* data, std::size_t size) {
    std::string temp = name + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) file_error(temp, errno);
    const auto* p = static_cast<const uint8_t*>(data);
    std::size_t left = size;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(temp.c_str());
            file_error(name, err);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    int err = ::fsync(fd) != 0 ? errno : 0;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        file_error(name, err);
    }
    if (::rename(temp.c_str(), name.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        file_error(name, err);
    }
    int dir = ::open(directory_of(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace plat
