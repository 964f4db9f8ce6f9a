// The suite's one check of a file name read from a file or typed by the user,
// the printing of names in messages, and the declarations by which each
// program says which files in the shared working directory are its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// nullptr when name is a plain file name in the current directory, which
// stays one once suffix_length more bytes are appended; else a short one-line
// reason. Characters come from an allow-list and nothing is stripped; a blank
// may stand inside a name, never at its ends.
const char* file_name_problem(const std::string& name, std::size_t suffix_length = 0);
// Ends the program with the one-line file error when name fails the check.
void require_file_name(const std::string& name, std::size_t suffix_length = 0);

// name with control characters, backslashes and bytes above 126 written as
// \xNN (a backslash as \\), so that a message holding it stays on one line.
std::string printable_name(const std::string& name);

// One name or name pattern of a file a program creates: prefix, then (for a
// pattern) a run of decimal digits or any non-empty text, then suffix.
// Every declared file brings its temporaries "<name>.tmp.<8 hex digits>" and
// its lock "<name>.lock": the writer and the locks make no others.
enum class NameMiddle : uint8_t { none, digits, any };
struct DeclaredFile {
    const char* prefix;
    NameMiddle middle = NameMiddle::none;
    const char* suffix = "";
};
// A program's declaration, kept in its own folder.
struct ProgramFiles {
    const char* program;
    const DeclaredFile* files;
    std::size_t count;
};

// Whether name is one of files (directly, or a temporary or lock of one).
bool declares_file(const ProgramFiles& files, const std::string& name);
// Whether name has the form of a temporary or a lock of some file.
bool temporary_or_lock_form(const std::string& name);

// The first program of the suite other than except (nullptr: none excepted)
// that declares name; nullptr when none does. Defined by the suite's table,
// which the build generates from the list of programs and links into each.
const char* suite_file_owner(const std::string& name, const ProgramFiles* except = nullptr);

}  // namespace plat
