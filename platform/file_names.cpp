/*
 * Decides whether a string may serve as a file name, makes names printable for messages, and
 * matches names against a program's declared files. The check returns a reason as text, and
 * require_file_name turns that reason into a fatal error, printing the refused name in escaped
 * form. Matching works on a leading part of the name, so one routine serves the plain name as well
 * as the part in front of a temporary or lock ending. There is no shared state, and the disk is
 * not consulted.
 */
#include "platform/file_names.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "platform/program.h"

namespace plat {

namespace {

#ifdef NAME_MAX
constexpr std::size_t kNameMax = NAME_MAX;
#else
constexpr std::size_t kNameMax = 255;
#endif

// A name's bytes as the codes they are: those of UTF-8 lie above 127.
std::span<const unsigned char> bytes_of(const std::string& name) {
    return {reinterpret_cast<const unsigned char*>(name.data()), name.size()};
}

// Letters, digits, the blank and punctuation that no path or message treats
// specially; quotes, wildcards, ':' and both slashes are left out.
bool allowed(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case ' ': case '.': case '_': case '-': case '+': case '~': case '#': case '%': case '@': case '=': case ',':
        return true;
    default:
        return false;
    }
}

// Looks at s[0, end) only, which lets a declared suffix be tested in front of a temporary or lock
// ending.
bool ends_with(const std::string& s, std::size_t end, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return end >= n && s.compare(end - n, n, suffix) == 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// name[0, end) matches the declared file f.
bool matches(const DeclaredFile& f, const std::string& name, std::size_t end) {
    const std::size_t pre = std::strlen(f.prefix), suf = std::strlen(f.suffix);
    // The length test keeps prefix and suffix from sharing bytes: with prefix "ab" and suffix
    // "bc", the name "abc" is refused because 3 is less than 4. It also keeps mid below from
    // wrapping around.
    if (end < pre + suf || name.compare(0, pre, f.prefix) != 0 || !ends_with(name, end, f.suffix)) return false;
    const std::size_t mid = end - pre - suf;
    switch (f.middle) {
    case NameMiddle::none:
        return mid == 0;
    case NameMiddle::any:
        return mid > 0;
    case NameMiddle::digits:
        if (mid == 0) return false;
        for (std::size_t i = pre; i < pre + mid; ++i)
            if (!is_digit(name[i])) return false;
        return true;
    }
    return false;
}

constexpr const char* kTempMark = ".tmp.";
constexpr std::size_t kTempRandom = 8;
constexpr const char* kLockSuffix = ".lock";

// The length of the name that name is a temporary of, or 0.
std::size_t temporary_base(const std::string& name) {
    // The tail is 5 + 8 = 13 bytes. "a.tmp.0123abcd" has 14, so mark is 1 and the base is "a"; a
    // name of 13 bytes or fewer would have an empty base and gives 0. Upper-case hex digits do not
    // count.
    const std::size_t tail = std::strlen(kTempMark) + kTempRandom;
    if (name.size() <= tail) return 0;
    const std::size_t mark = name.size() - tail;
    if (name.compare(mark, std::strlen(kTempMark), kTempMark) != 0) return 0;
    for (std::size_t i = mark + std::strlen(kTempMark); i < name.size(); ++i)
        if (!is_digit(name[i]) && !(name[i] >= 'a' && name[i] <= 'f')) return 0;
    return mark;
}

// The length of the name that name is a lock of, or 0. "a.lock" gives 1, while ".lock" alone gives
// 0 because nothing stands before the suffix.
std::size_t lock_base(const std::string& name) {
    return name.size() > std::strlen(kLockSuffix) && ends_with(name, name.size(), kLockSuffix)
               ? name.size() - std::strlen(kLockSuffix)
               : 0;
}

}  // namespace

const char* file_name_problem(const std::string& name, std::size_t suffix_length) {
    if (name.empty()) return "empty file name";
    if (name == "." || name == "..") return "not a file name";
    // This pass runs before the allow-list so that slashes and control characters get their own
    // reason; the list would refuse them too, but with the general message.
    for (unsigned char c : bytes_of(name)) {
        if (c == '/' || c == '\\') return "a file name has no directory part";
        if (c < 32 || c == 127) return "control character in file name";
    }
    for (unsigned char c : bytes_of(name))
        if (!allowed(c)) return "character not allowed in a file name";
    // A blank at an end is lost or added unseen wherever the name is typed or shown.
    if (name.front() == ' ' || name.back() == ' ') return "blank at the start or end of a file name";
    // The limit counts bytes. With a limit of 255 and a suffix_length of 5, a name of 250 bytes
    // passes and one of 251 does not.
    if (name.size() + suffix_length > kNameMax) return "file name too long";
    return nullptr;
}

void require_file_name(const std::string& name, std::size_t suffix_length) {
    if (const char* problem = file_name_problem(name, suffix_length))
        fatal_error(printable_name(name) + ": " + problem);
}

std::string printable_name(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (unsigned char c : bytes_of(name)) {
        // Doubling the backslash keeps the output unambiguous: a name holding the four characters
        // \x0A prints as \\x0A, while a real newline prints as \x0A.
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 32 || c >= 127) {
            // Room for the four characters of \xNN and the terminating zero.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

bool declares_file(const ProgramFiles& files, const std::string& name) {
    // Only one ending is taken off: for "a.lock.tmp.01234567" the base tried is "a.lock", not "a".
    // A length of 0 means that the name lacks that form, and the loop then skips that comparison.
    const std::size_t temp = temporary_base(name), lock = lock_base(name);
    for (std::size_t i = 0; i < files.count; ++i) {
        const DeclaredFile& f = files.files[i];
        if (matches(f, name, name.size()) || (temp > 0 && matches(f, name, temp)) || (lock > 0 && matches(f, name, lock)))
            return true;
    }
    return false;
}

// Judges the ending alone; the base is not compared with any declaration.
bool temporary_or_lock_form(const std::string& name) { return temporary_base(name) > 0 || lock_base(name) > 0; }

}  // namespace plat
