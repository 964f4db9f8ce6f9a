/*
 * Looks a program up by name in the shared table, hands the key script and end shot to the
 * headless platform, then runs the program's body and returns its result.
 */
#include "platform/headless.h"
#include "platform/program.h"
#include "tools/program_table.h"
#include "tools/replay.h"

namespace tools {

std::string program_names(const char* last_separator) {
    std::string names;
    for (int i = 0; i < kProgramCount; ++i) {
        // With three programs and " or " this gives "a, b or c"; a single name gets no separator.
        if (i > 0) names += i + 1 == kProgramCount ? last_separator : ", ";
        names += kPrograms[i].name;
    }
    return names;
}

int replay(const std::string& program, const std::string& script, const std::string& end_shot,
           std::string& error) {
    const ProgramEntry* entry = nullptr;
    for (int i = 0; i < kProgramCount; ++i)
        if (program == kPrograms[i].name) entry = &kPrograms[i];
    if (!entry) {
        error = "unknown program '" + program + "' (" + program_names(", ") + ")";
        return 1;
    }
    // Script and end shot are set before run_program, which starts the body; a rejected script
    // returns here, so nothing runs.
    if (!plat::headless::set_script(script, error)) return 1;
    plat::headless::set_end_shot(end_shot);
    return plat::run_program(entry->name, entry->body);
}

}  // namespace tools
