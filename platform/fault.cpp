/*
 * Keeps the armed fault in one process-wide record, g_fault, which fault_point checks on each
 * call. A fault is armed directly through fault_set or from text through fault_set_from_text, and
 * arming restarts the count, so operations made earlier do not shift the number. The simulated
 * lack of hard links and the trace live in globals of their own, so they work with or without a
 * counted fault.
 */
#include "platform/fault.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/compat.h"

namespace plat {

namespace {

struct Fault {
    FaultAction action = FaultAction::none;
    uint64_t at = 0;
    int err = EIO;
    uint64_t count = 0;
    const char* last = "";
};

Fault g_fault;
bool g_no_links = false;
bool g_tracing = false;
std::vector<std::string> g_trace;

struct ErrnoName {
    const char* name;
    int value;
};

const ErrnoName kErrnoNames[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EFBIG", EFBIG}, {"EACCES", EACCES},
                                 {"ELOOP", ELOOP},   {"EROFS", EROFS},   {"EDQUOT", EDQUOT}, {"EMFILE", EMFILE},
                                 {"ENOENT", ENOENT}, {"EPERM", EPERM},   {"EINTR", EINTR},   {"EMLINK", EMLINK}};

// Accepts 1 to 18 decimal digits, with no sign or blank. The largest value, 18 nines, is below
// 2^64, so out cannot overflow. After a refusal out may hold a partial value.
bool parse_number(const std::string& s, uint64_t& out) {
    if (s.empty() || s.size() > 18) return false;
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

}  // namespace

void fault_set(FaultAction action, uint64_t at, int err) { g_fault = Fault{action, at, err, 0, ""}; }

void fault_clear() {
    g_fault = Fault{};
    g_no_links = false;
}

void fault_no_links(bool on) { g_no_links = on; }

bool fault_no_links() { return g_no_links; }

uint64_t fault_operations() { return g_fault.count; }

const char* fault_last_operation() { return g_fault.last; }

// Nothing is armed until number, errno and kind have all passed, so a refused text leaves the
// earlier fault in place.
const char* fault_set_from_text(const std::string& text) {
    if (text == "nolinks") {
        fault_no_links(true);
        return nullptr;
    }
    const auto colon = text.find(':');
    if (colon == std::string::npos) return "expected fail:N, fail:N:ERRNO, kill:N, stop:N or nolinks";
    const std::string kind = text.substr(0, colon);
    std::string rest = text.substr(colon + 1), err_text;
    // For "fail:3:ENOSPC" rest starts as "3:ENOSPC" and is split into "3" and "ENOSPC". Without a
    // second colon err_text stays empty and err keeps EIO.
    const auto colon2 = rest.find(':');
    if (colon2 != std::string::npos) {
        err_text = rest.substr(colon2 + 1);
        rest = rest.substr(0, colon2);
    }
    uint64_t at = 0;
    if (!parse_number(rest, at) || at == 0) return "the operation number must be 1 or more";
    int err = EIO;
    if (!err_text.empty()) {
        uint64_t n = 0;
        bool found = false;
        for (const ErrnoName& e : kErrnoNames)
            if (err_text == e.name) {
                err = e.value;
                found = true;
            }
        if (!found) {
            // A number reaches errnos that the table lacks. 0 is refused because fault_point
            // returns 0 to mean "go on".
            if (!parse_number(err_text, n) || n == 0 || n > 4095) return "unknown errno";
            err = static_cast<int>(n);
        }
    }
    if (kind == "fail") {
        fault_set(FaultAction::fail, at, err);
    } else if (kind == "kill" || kind == "stop") {
        if (!err_text.empty()) return "kill and stop take no errno";
        if (kind == "stop" && !processes_available()) return "stop needs processes, which this build has not";
        fault_set(kind == "kill" ? FaultAction::kill : FaultAction::stop, at);
    } else {
        return "expected fail, kill or stop";
    }
    return nullptr;
}

// Switching in either direction empties the trace, so it must be read before tracing is turned
// off.
void fault_trace(bool on) {
    g_tracing = on;
    g_trace.clear();
}

const std::vector<std::string>& fault_traced() { return g_trace; }

int fault_point(const char* operation, const std::string& name) {
    ++g_fault.count;
    if (g_tracing) g_trace.push_back(std::string(operation) + " " + name);
    // Equality makes the fault act once: with at 3, operations 1 and 2 pass, 3 is hit and 4 passes
    // again. The count is at least 1 here, so an at of 0 never matches.
    if (g_fault.action == FaultAction::none || g_fault.count != g_fault.at) return 0;
    g_fault.last = operation;
    if (g_fault.action == FaultAction::kill) kill_self();
    if (g_fault.action == FaultAction::stop) {
        // Execution resumes here once the process is continued, and returning 0 lets the operation
        // go ahead.
        raise(SIGSTOP);
        return 0;
    }
    return g_fault.err;
}

}  // namespace plat
