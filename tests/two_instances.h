// Two instances of a program in one directory: instance A stops itself right
// before its file operation n (the fault seam's stop), instance B runs in
// this process meanwhile, then A goes on to its end.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/fault.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/program.h"
#include "tests/support.h"

namespace test {

// Runs body (program name) on keys_a as A and, while A is stopped, keys_b as
// B with no wait for a lock A holds; between calls b_done, if given. False
// when A had fewer than n operations (then B did not run). A must end well:
// by itself or with its keys run out (status 0 or 2).
inline bool two_instances_at(uint64_t n, const char* name, void (*body)(), const std::string& keys_a,
                             const std::string& keys_b, void (*b_done)() = nullptr) {
    plat::fault_set(plat::FaultAction::stop, n);
    plat::headless::set_keys(keys_a);
    const pid_t pid = fork();
    if (pid == 0) {
        testing::internal::CaptureStderr();
        _exit(plat::run_program(name, body));
    }
    plat::fault_clear();
    int wstatus = 0;
    waitpid(pid, &wstatus, WUNTRACED);
    const bool stopped = WIFSTOPPED(wstatus);
    if (stopped) {
        plat::file_lock_wait_cap(0);
        EXPECT_EQ(run(name, keys_b), 2);
        plat::file_lock_wait_cap(-1);
        if (b_done) b_done();
        kill(pid, SIGCONT);
        waitpid(pid, &wstatus, 0);
    }
    EXPECT_TRUE(WIFEXITED(wstatus) && (WEXITSTATUS(wstatus) == 0 || WEXITSTATUS(wstatus) == 2)) << wstatus;
    return stopped;
}

}  // namespace test
