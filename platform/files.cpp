/*
 * Opens, reads, lists, renames, removes and locks files, with most failures ending the program
 * through file_error or fatal_error. Operations that can be made to fail in tests first pass
 * through fault_point and treat its errno like one from the system. Reading goes from
 * open_regular_file to size_of to read_all, which hand one descriptor along and close it before
 * reporting an error. Locks are flock locks on a separate ".lock" file and last as long as the
 * FileLock object that owns the descriptor. Renames and removals tell the backend once the
 * directory has changed.
 */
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

#include "platform/backend.h"
#include "platform/compat.h"
#include "platform/fault.h"
#include "platform/file_names.h"
#include "platform/program.h"
#include "platform/record_stream.h"
#include "platform/screen.h"
#include "platform/title.h"

namespace plat {

namespace {

// The last part of a path: the name the check applies to.
std::string base_of(const std::string& name) {
    // A path ending in a slash gives an empty string, which the name check then refuses.
    const auto slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

// Callers rely on this not returning, so they close their descriptors first. An err of 0 is
// reported as EIO, so the message names a failure.
void file_error(const std::string& name, int err) {
    fatal_error(printable_name(name) + ": " + error_text(err != 0 ? err : EIO));
}

int open_regular_file(const std::string& name) {
    if (const int err = fault_point("open", name)) file_error(name, err);
    // O_NONBLOCK matters for a FIFO: a plain open for reading would wait for a writer, while this
    // one returns and lets the type test below refuse it. Symbolic links are followed, so that
    // test sees the link's target.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) file_error(name, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // errno is saved before close, which may overwrite it.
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

void file_erase(const std::string& name) {
    if (const int err = fault_point("remove", name)) file_error(name, err);
    if (::unlink(name.c_str()) != 0) file_error(name, errno);
    backend::files_changed();
}

FileKind file_kind(const std::string& name) {
    if (const int err = fault_point("examine", name)) file_error(name, err);
    struct stat st;
    // lstat does not follow links, so a symbolic link counts as other, even a dangling one, and
    // its name is treated as taken.
    if (::lstat(name.c_str(), &st) == 0) return S_ISREG(st.st_mode) ? FileKind::regular : FileKind::other;
    // Only "no such file" means absent: a name that cannot be examined is
    // not taken for a free one.
    if (errno != ENOENT) file_error(name, errno);
    return FileKind::absent;
}

bool file_exists(const std::string& name) { return file_kind(name) != FileKind::absent; }

bool free_disk_space(uint64_t& bytes) {
    // Not a point of the fault seam: it changes no file, and its failure ends nothing.
    struct statvfs st;
    if (::statvfs(".", &st) != 0) return false;
    // f_bavail counts blocks of f_frsize bytes, so 1000 blocks of 4096 give 4096000. The cast
    // widens before the multiplication. On failure bytes is left unchanged.
    bytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    return true;
}

namespace {

bool renamed() {
    backend::files_changed();
    return true;
}

}  // namespace

// Returns false when the target name is taken and ends the program on other errors. It tries an
// exclusive rename, then a hard link, then a plain rename, going on to the next only when an errno
// says the file system lacks the previous one. The fallbacks pass further fault points ("link",
// "examine"), so one call can count as up to three operations.
bool file_rename_new(const std::string& from, const std::string& to) {
    require_file_name(base_of(to));
    if (const int err = fault_point("rename", from)) file_error(from, err);
    int err = fault_no_links() ? ENOSYS : rename_no_replace(from, to);
    if (err == 0) return renamed();
    if (err == EEXIST) return false;
    if (err != EINVAL && err != ENOSYS) file_error(from, err);
    // A file system without the exclusive rename: a hard link is exclusive too.
    err = hard_link(from, to, to);
    if (err == EEXIST) return false;
    if (err == 0) {
        // The link already exists here, so the contents stay reachable under the new name while
        // the old one goes away.
        if (::unlink(from.c_str()) != 0) file_error(from, errno);
        return renamed();
    }
    if (!no_hard_links(err)) file_error(from, err);
    // Neither (a file system in memory): see files.h.
    if (file_kind(to) != FileKind::absent) return false;
    if (::rename(from.c_str(), to.c_str()) != 0) file_error(from, errno);
    return renamed();
}

// Returns the errno instead of ending the program, so that the caller can choose a fallback. The
// parameter name is used only for the fault point. An armed failure takes precedence over the
// simulated EMLINK.
int hard_link(const std::string& from, const std::string& to, const std::string& name) {
    int err = fault_point("link", name);
    if (err == 0 && fault_no_links()) err = EMLINK;
    if (err == 0 && ::link(from.c_str(), to.c_str()) != 0) err = errno;
    return err;
}

// Tells "links do not work here" from a real failure such as ENOSPC. EMLINK has to be in the list
// because hard_link returns it while fault_no_links is on.
bool no_hard_links(int err) {
    return err == EPERM || err == EXDEV || err == EMLINK || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS;
}

std::vector<std::string> regular_files_in_directory() {
    if (const int err = fault_point("list", ".")) file_error(".", err);
    DIR* d = ::opendir(".");
    if (!d) file_error(".", errno);
    std::vector<std::string> names;
    int err = 0;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared on each round because the lstat below may have set it.
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            err = errno;
            break;
        }
        const std::string n = e->d_name;
        struct stat st;
        // Some file systems report DT_UNKNOWN, and only then is the entry examined. Symbolic links
        // are left out either way, and names keep the order in which the directory gives them.
        if (e->d_type == DT_REG || (e->d_type == DT_UNKNOWN && ::lstat(n.c_str(), &st) == 0 && S_ISREG(st.st_mode)))
            names.push_back(n);
    }
    ::closedir(d);
    if (err != 0) file_error(".", err);
    return names;
}

namespace {

// Reads size bytes from fd, which is closed; false when the file ended first.
bool read_all(int fd, const std::string& name, uint8_t* p, std::size_t size) {
    // read may deliver fewer bytes than asked, so the loop goes on until size is used up or the
    // file ends. Each attempt is a fault point of its own, including one repeated after EINTR.
    // With size 0 nothing is read and the result is true.
    while (size > 0) {
        if (const int err = fault_point("read", name)) {
            ::close(fd);
            file_error(name, err);
        }
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            file_error(name, err);
        }
        if (n == 0) break;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    ::close(fd);
    return size == 0;
}

// Closes fd only on failure; on success it stays open for the caller.
off_t size_of(int fd, const std::string& name) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        file_error(name, err);
    }
    return st.st_size;
}

}  // namespace

std::vector<uint8_t> file_read_exact(const std::string& name, std::size_t size) {
    const int fd = open_regular_file(name);
    const off_t actual = size_of(fd, name);
    // The sign is tested before the cast, which would turn a negative size into a huge one. The
    // check comes before the buffer is allocated, so a file of the wrong size costs no memory.
    if (actual < 0 || static_cast<uint64_t>(actual) != size) {
        ::close(fd);
        fatal_error(printable_name(name) + ": " + std::to_string(actual) + " bytes, expected " + std::to_string(size));
    }
    std::vector<uint8_t> data(size);
    // The size matched a moment ago, so this happens when the file shrinks between fstat and the
    // reads.
    if (!read_all(fd, name, data.data(), size)) fatal_error(printable_name(name) + ": file too short");
    return data;
}

bool file_read_small(const std::string& name, std::size_t limit, std::vector<uint8_t>& data) {
    const int fd = open_regular_file(name);
    const off_t size = size_of(fd, name);
    // A file of exactly limit bytes is accepted. False means only "too large" and leaves data as
    // it was; failures to open or read end the program.
    if (size < 0 || static_cast<uint64_t>(size) > limit) {
        ::close(fd);
        return false;
    }
    data.assign(static_cast<std::size_t>(size), 0);
    if (!read_all(fd, name, data.data(), data.size())) fatal_error(printable_name(name) + ": file too short");
    return true;
}

// --- Locks --------------------------------------------------------------------

FileLock::FileLock(FileLock&& o) noexcept : fd(o.fd), busy(o.busy) { o.fd = -1; }

FileLock& FileLock::operator=(FileLock&& o) noexcept {
    if (this != &o) {
        // Closing the old descriptor gives up the lock this object held before it takes over the
        // other. Setting o.fd to -1 afterwards leaves one owner, so the descriptor is not closed
        // twice.
        if (fd >= 0) ::close(fd);
        fd = o.fd;
        busy = o.busy;
        o.fd = -1;
    }
    return *this;
}

FileLock::~FileLock() {
    // Closing the descriptor is what releases the flock lock; the ".lock" file itself stays on
    // disk.
    if (fd >= 0) ::close(fd);
}

namespace {
// Negative means no cap. A cap of 0 still leaves one attempt, since file_lock tries before it
// looks at the deadline.
int g_lock_wait_cap = -1;
}  // namespace

void file_lock_wait_cap(int ms) { g_lock_wait_cap = ms; }

// On success the result owns the descriptor in fd; when the wait runs out, busy is set instead. A
// third result has neither set here: the lock file does not exist and may not be created.
FileLock file_lock(const std::string& name, int wait_ms) {
    const std::string lock_name = name + ".lock";
    // The check covers the name with ".lock" added, so the longer name must fit the length limit
    // too.
    require_file_name(base_of(lock_name));
    if (g_lock_wait_cap >= 0 && wait_ms > g_lock_wait_cap) wait_ms = g_lock_wait_cap;
    if (const int err = fault_point("lock", lock_name)) file_error(lock_name, err);
    FileLock lock;
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = ::open(lock_name.c_str(), O_RDWR | O_CREAT | flags, 0644);
    if (fd < 0 && (errno == EROFS || errno == EACCES)) {
        // flock needs no write access, so an existing lock file that cannot be opened for writing
        // still serves for locking.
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
    // While it waits the title says so: the screen has nothing to show yet.
    struct TitleWhileWaiting {
        // Set with the first title, so a lock won at once leaves the title alone. The destructor
        // clears the title on either return from the loop.
        bool shown = false;
        ~TitleWhileWaiting() {
            if (shown) title_work("");
        }
    } title;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lock.fd = fd;
            return lock;
        }
        // EWOULDBLOCK means that another holder has the lock, and EINTR that a signal came in
        // between; both lead to another try until the deadline.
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
        if (!title.shown) {
            title_work("waiting for " + printable_name(name) + ", in use by another program");
            title.shown = true;
        }
        // Tries are at least 20 ms apart, so a wait of 100 ms allows about six, and the wait may
        // overrun its deadline by roughly one pause.
        compute_tick();
        ::usleep(20 * 1000);
    }
}

FileLock store_lock(const std::string& name) { return file_lock(name, kStoreLockWaitMs); }

std::string busy_text(const StoreSubject& subject) {
    return subject.name + (subject.plural ? " are" : " is") + " in use by another program";
}

void file_replace(const std::string& name, const void* data, std::size_t size) {
    RecordWriter w = writer_begin(name, size);
    // With size 0 data is not touched, so it may be null, and the commit still follows.
    if (size > 0) writer_put(w, data);
    writer_commit(w);
}

}  // namespace plat
