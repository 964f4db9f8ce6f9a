/*
 * Setters overwrite the parts of one shared record, and title_text joins them afresh on each call.
 */
#include "platform/title.h"

#include <cstdint>

#include "platform/program.h"

namespace plat {

namespace {
struct Title {
    std::string activity, work, wait, pointer, note;
    uint64_t note_until = 0;
};
Title g_title;
}  // namespace

void title_activity(std::string_view what) { g_title.activity = what; }
const std::string& title_activity() { return g_title.activity; }
void title_work(std::string_view what) { g_title.work = what; }
void title_wait(std::string_view what) { g_title.wait = what; }
void title_pointer(std::string_view what) { g_title.pointer = what; }

void title_note(std::string_view what, uint64_t now_ms, int seconds) {
    g_title.note = what;
    // The cast makes the product 64-bit; a 3 second note at 5000 ends at 8000.
    g_title.note_until = now_ms + static_cast<uint64_t>(seconds) * 1000;
}

std::string title_text(uint64_t now_ms) {
    std::string t = program_name();
    // The order is fixed whatever was set last, and an empty part adds no separator.
    for (const std::string* part : {&g_title.activity, &g_title.work, &g_title.wait, &g_title.pointer})
        if (!part->empty()) t += " - " + *part;
    // An expired note stays stored but is left out: ending at 8000, it last shows at 7999.
    if (!g_title.note.empty() && now_ms < g_title.note_until) t += " - " + g_title.note;
    return t;
}

void title_reset() { g_title = Title{}; }

}  // namespace plat
