// The suite's one check of a file name read from a file or typed by the user,
// and the printing of names in messages.
#pragma once

#include <cstddef>
#include <string>

namespace plat {

// nullptr when name is a plain file name in the current directory, which
// stays one once suffix_length more bytes are appended; else a short one-line
// reason. Characters come from an allow-list and nothing is stripped.
const char* file_name_problem(const std::string& name, std::size_t suffix_length = 0);
// Ends the program with the one-line file error when name fails the check.
void require_file_name(const std::string& name, std::size_t suffix_length = 0);

// name with control characters, backslashes and bytes above 126 written as
// \xNN (a backslash as \\), so that a message holding it stays on one line.
std::string printable_name(const std::string& name);

}  // namespace plat
