// The programs this build holds, in the suite's order. The table is generated
// from the suite_program calls of CMakeLists.txt (tools/program_table.cpp.in).
#pragma once

namespace tools {

struct ProgramEntry {
    const char* name;
    void (*body)();
};

extern const ProgramEntry kPrograms[];
extern const int kProgramCount;

}  // namespace tools
