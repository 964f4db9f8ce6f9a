// What a backend provides. Exactly one backend is linked into each executable:
// backend_sdl.cpp (a real window), backend_headless.cpp (keys from a script,
// virtual clock, nothing shown) or backend_web.cpp (a page in a web browser).
// There is no run-time dispatch.
#pragma once

#include <cstdint>

namespace plat::backend {

// Called once when a program starts running (program.cpp's run_program).
void start(const char* program_name);
// Called when the program has ended with a message (already on the console):
// gives a person at a window the chance to read it before the window goes.
void farewell();
// Called when the program has ended, before run_program returns.
void finish();

// Blocks until a key is available and returns it (removing it).
// Ends the run (throws ProgramEnd) when no key can ever come.
int wait_key();
// True when a key is waiting; the key stays queued.
bool key_waiting();
// Drops keys the user typed before the screen as it is now was shown.
void discard_keys();

void pause(int ms);
// Pauses like pause(), but ends as soon as a key has come; true then. The key
// stays queued.
bool pause_until_key(int ms);
uint64_t clock_ms();
// During long computations: present and pump events when due.
void tick();
// A file was renamed or erased: a backend whose files live in memory writes
// them through to its storage (a commit's syncs do that already).
void files_changed();

// Cuttable work (platform/work.h): keys typed between work_begin and work_end
// belong to the work. work_key takes the next of them (-1: none); a read of
// keys meanwhile (a pause of the work) takes them too. work_end drops those
// left, also keys the window system still holds, and throws nothing.
void work_begin();
void work_end();
int work_key();
// Pauses up to ms, ending as soon as a key for the work has come.
void work_wait(int ms);

}  // namespace plat::backend
