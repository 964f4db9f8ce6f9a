#include <cstring>

#include "drovane/drovane.h"
#include "platform/headless.h"
#include "platform/program.h"
#include "plinsk/plinsk.h"
#include "quorin/quorin.h"
#include "selvar/selvar.h"
#include "tamblet/tamblet.h"
#include "tools/replay.h"

namespace tools {

namespace {

struct Entry {
    const char* name;
    void (*body)();
};

// The programs this build holds, in the suite's order.
const Entry kPrograms[] = {
    {"selvar", selvar::program},
    {"quorin", quorin::program},
    {"tamblet", tamblet::program},
    {"drovane", drovane::program},
    {"plinsk", plinsk::program},
};

}  // namespace

int replay(const std::string& program, const std::string& script, const std::string& end_shot,
           std::string& error) {
    const Entry* entry = nullptr;
    for (const auto& e : kPrograms)
        if (program == e.name) entry = &e;
    if (!entry) {
        error = "unknown program '" + program + "' (selvar, quorin, tamblet, drovane, plinsk)";
        return 1;
    }
    if (!plat::headless::set_script(script, error)) return 1;
    plat::headless::set_end_shot(end_shot);
    return plat::run_program(entry->name, entry->body);
}

}  // namespace tools
