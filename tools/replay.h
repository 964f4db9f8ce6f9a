// Running a program of the suite headless from a key script.
#pragma once

#include <string>

namespace tools {

// Runs program (one of the five) with the key script in the current directory.
// Returns 0 when the program ended by itself, 2 when the keys ran out first,
// 1 on a fatal error (its message on standard error), and 1 with a message in
// error when program or script are not acceptable.
int replay(const std::string& program, const std::string& script, const std::string& end_shot,
           std::string& error);

}  // namespace tools
