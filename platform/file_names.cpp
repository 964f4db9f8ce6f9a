#include "platform/file_names.h"

#include <climits>
#include <cstdio>
#include <string>

#include "platform/program.h"

namespace plat {

namespace {

#ifdef NAME_MAX
constexpr std::size_t kNameMax = NAME_MAX;
#else
constexpr std::size_t kNameMax = 255;
#endif

// Letters, digits and punctuation that no shell, path or message treats
// specially; space, quotes, wildcards, ':' and both slashes are left out.
bool allowed(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '.': case '_': case '-': case '+': case '~': case '#': case '%': case '@': case '=': case ',':
        return true;
    default:
        return false;
    }
}

}  // namespace

const char* file_name_problem(const std::string& name, std::size_t suffix_length) {
    if (name.empty()) return "empty file name";
    if (name == "." || name == "..") return "not a file name";
    for (unsigned char c : name) {
        if (c == '/' || c == '\\') return "a file name has no directory part";
        if (c < 32 || c == 127) return "control character in file name";
    }
    for (unsigned char c : name)
        if (!allowed(c)) return "character not allowed in a file name";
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
    for (unsigned char c : name) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 32 || c >= 127) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

}  // namespace plat
