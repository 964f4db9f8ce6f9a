// How a program ends: every end (the menu's end choice, a fatal file error,
// the window closed, a key script run out) unwinds to the program's entry, so
// that one process can run a program many times (the tests do).
#pragma once

#include <string>

namespace plat {

struct ProgramEnd {
    int status;           // process exit status
    std::string message;  // shown on the console and standard error when not empty
    bool keys_ran_out;    // a headless run whose script ended while the program waited
};

[[noreturn]] void end_program(int status);
// Ends the program with status 1 and the message "<program>: <detail>".
[[noreturn]] void fatal_error(const std::string& detail);

// Runs body as the program named name and returns its exit status.
// A key script that ran out gives status 2.
int run_program(const char* name, void (*body)());
const char* program_name();

}  // namespace plat
