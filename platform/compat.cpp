#include "platform/compat.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sched.h>
#include <sys/random.h>
#define SUITE_LINUX 1
#endif

// Floating to_chars came later to some standard libraries than the rest of
// C++17; the feature macro says it is there.
#if defined(__cpp_lib_to_chars)
#define SUITE_FLOAT_TO_CHARS 1
#endif

namespace plat {

std::string shortest_text(double v) {
#if SUITE_FLOAT_TO_CHARS
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
#else
    return shortest_text_portable(v);
#endif
}

std::string shortest_text_portable(double v) {
    char buf[40];
    if (v != v) return std::signbit(v) ? "-nan" : "nan";
    if (v == 1.0 / 0.0) return "inf";
    if (v == -1.0 / 0.0) return "-inf";
    if (v == 0) return std::signbit(v) ? "-0" : "0";
    // The fewest significant digits that read back as v. printf rounds
    // correctly, but at a power of two the interval of numbers that read back
    // as v is narrower below it than above, so the nearest decimal of a
    // precision may miss it where its neighbour above (or below) hits it.
    const bool negative = v < 0;
    std::string digits;
    int exponent = 0;
    for (int precision = 0; digits.empty(); ++precision) {
        std::snprintf(buf, sizeof buf, "%.*e", precision, std::fabs(v));
        // buf is "d[.ddd]e(+|-)xx": the digits and the decimal exponent.
        const std::string sci = buf;
        const std::size_t e = sci.find('e');
        uint64_t mantissa = 0;
        for (std::size_t i = 0; i < e; ++i)
            if (sci[i] != '.') mantissa = mantissa * 10 + static_cast<uint64_t>(sci[i] - '0');
        const int scale = std::atoi(sci.c_str() + e + 1) - precision;
        for (const uint64_t m : {mantissa, mantissa + 1, mantissa - 1}) {
            if (m == 0) continue;
            std::snprintf(buf, sizeof buf, "%llue%d", static_cast<unsigned long long>(m), scale);
            if (std::strtod(buf, nullptr) != std::fabs(v)) continue;
            digits = std::to_string(m);
            exponent = scale + static_cast<int>(digits.size()) - 1;
            while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
            break;
        }
    }
    std::string sci = negative ? "-" : "";
    sci += digits.substr(0, 1);
    if (digits.size() > 1) sci += "." + digits.substr(1);
    std::snprintf(buf, sizeof buf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    sci += buf;
    // The fixed form of the same digits.
    std::string fixed = negative ? "-" : "";
    const int n = static_cast<int>(digits.size());
    if (exponent < 0) {
        fixed += "0.";
        fixed.append(static_cast<std::size_t>(-exponent - 1), '0');
        fixed += digits;
    } else if (exponent + 1 >= n) {
        // An integer wider than its shortest digits: std::to_chars writes
        // its exact digits, as printf does, not the shortest ones padded.
        fixed = fixed_text(v, 0);
    } else {
        fixed += digits.substr(0, static_cast<std::size_t>(exponent + 1));
        fixed += '.';
        fixed += digits.substr(static_cast<std::size_t>(exponent + 1));
    }
    return fixed.size() <= sci.size() ? fixed : sci;
}

std::string fixed_text(double v, int decimals) {
#if SUITE_FLOAT_TO_CHARS
    std::string text(static_cast<std::size_t>(decimals) + 320, '\0');
    const auto res = std::to_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed, decimals);
    text.resize(static_cast<std::size_t>(res.ptr - text.data()));
    return text;
#else
    const int size = std::snprintf(nullptr, 0, "%.*f", decimals, v);
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.*f", decimals, v);
    text.pop_back();
    return text;
#endif
}

bool threads_available() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return false;
#else
    return true;
#endif
}

// Under taskset or a container's CPU set, more workers than cores only queue
// behind each other.
int usable_cores() {
    if (!threads_available()) return 1;
#if SUITE_LINUX
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

bool cpu_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool cpu_has_avx512f() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx512f");
#else
    return false;
#endif
}

namespace {

struct ErrorText {
    int err;
    const char* text;
};

const ErrorText kErrorTexts[] = {
    {EPERM, "Operation not permitted"},
    {ENOENT, "No such file or directory"},
    {EINTR, "Interrupted system call"},
    {EIO, "Input/output error"},
    {ENXIO, "No such device or address"},
    {EBADF, "Bad file descriptor"},
    {EAGAIN, "Resource temporarily unavailable"},
    {ENOMEM, "Cannot allocate memory"},
    {EACCES, "Permission denied"},
    {EBUSY, "Device or resource busy"},
    {EEXIST, "File exists"},
    {EXDEV, "Invalid cross-device link"},
    {ENOTDIR, "Not a directory"},
    {EISDIR, "Is a directory"},
    {EINVAL, "Invalid argument"},
    {EMFILE, "Too many open files"},
    {ETXTBSY, "Text file busy"},
    {EFBIG, "File too large"},
    {ENOSPC, "No space left on device"},
    {EROFS, "Read-only file system"},
    {EMLINK, "Too many links"},
    {ENAMETOOLONG, "File name too long"},
    {ENOSYS, "Function not implemented"},
    {ENOTEMPTY, "Directory not empty"},
    {ELOOP, "Too many levels of symbolic links"},
    {EOVERFLOW, "Value too large for defined data type"},
    {EDQUOT, "Disk quota exceeded"},
    {EOPNOTSUPP, "Operation not supported"},
};

}  // namespace

const char* error_text(int err) {
    for (const ErrorText& e : kErrorTexts)
        if (e.err == err) return e.text;
    return std::strerror(err);
}

bool processes_available() {
#if defined(__EMSCRIPTEN__)
    return false;
#else
    return true;
#endif
}

void kill_self() {
    if (processes_available()) raise(SIGKILL);
    std::_Exit(128 + SIGKILL);
}

bool random_bytes(void* p, std::size_t n) {
#if SUITE_LINUX
    return getrandom(p, n, GRND_NONBLOCK) == static_cast<ssize_t>(n);
#else
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t got = ::read(fd, p, n);
    ::close(fd);
    return got == static_cast<ssize_t>(n);
#endif
}

int rename_no_replace(const std::string& from, const std::string& to) {
#if SUITE_LINUX
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
#else
    (void)from;
    (void)to;
    return ENOSYS;
#endif
}

}  // namespace plat
