// Running a program of the suite headless from a key script.
#pragma once

#include <string>

namespace tools {

// The names of the programs in the suite's order, joined by ", " and, before
// the last, by last_separator.
std::string program_names(const char* last_separator);

// Runs program (one of the suite's) with the key script in the current directory.
// Returns 0 when the program ended by itself, 2 when the keys ran out first,
// 1 on a fatal error (its message on standard error), and 1 with a message in
// error when program or script are not acceptable.
int replay(const std::string& program, const std::string& script, const std::string& end_shot,
           std::string& error);

}  // namespace tools
