// One fault seam for every file operation of the platform file layer: tests
// (and the replay tool's --fault option) make the N-th operation fail with a
// chosen errno, or kill the process right before it, to show that no
// interrupted change loses or damages a file.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// stop: the process stops itself (SIGSTOP) right before the operation and
// carries on when continued, so that a test can run a second instance there.
enum class FaultAction : uint8_t { none, fail, kill, stop };

// From now on, counts file operations from 1 and acts at operation number
// `at` (0 never acts: the operations are only counted).
void fault_set(FaultAction action, uint64_t at, int err = EIO);
void fault_clear();
// Operations counted since the last fault_set or fault_clear.
uint64_t fault_operations();
// What the last acted-on operation was (for messages of tests), "" if none.
const char* fault_last_operation();

// "fail:N", "fail:N:ENOSPC" (or a number), "kill:N", "stop:N", "nolinks":
// nullptr when understood and set, else a one-line reason.
const char* fault_set_from_text(const std::string& text);

// From now on (true) every hard link fails with EMLINK and the exclusive
// rename is missing, as in a file system in memory. Apart from the counted
// fault: fault_set leaves it, so the two combine; fault_clear ends both.
void fault_no_links(bool on);
bool fault_no_links();

// Operations are also noted as "<operation> <file>" while tracing is on.
void fault_trace(bool on);
const std::vector<std::string>& fault_traced();

// Called by the file layer right before each operation on the file name;
// returns 0 to go on or the errno the operation must fail with. Kills the
// process when due.
int fault_point(const char* operation, const std::string& name);

}  // namespace plat
