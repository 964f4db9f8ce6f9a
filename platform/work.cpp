#include "platform/work.h"

#include "platform/backend.h"
#include "platform/picture_info.h"
#include "platform/screen.h"

namespace plat {

namespace {

struct Work {
    int depth = 0;          // nested scopes count as one piece of work
    bool key_typed = false;  // a key other than Esc came during the work
    bool committed = false;  // nothing left to cut
};
Work g_work;

}  // namespace

WorkScope::WorkScope() {
    if (g_work.depth++ == 0) {
        g_work.key_typed = false;
        g_work.committed = false;
        backend::work_begin();
    }
}

WorkScope::~WorkScope() {
    if (--g_work.depth == 0) backend::work_end();
}

void work_poll() {
    if (g_work.depth == 0) return;
    for (;;) {
        const int key = backend::work_key();
        picture_work_poll(key);
        if (key < 0) break;
        if (key == kKeyEsc && !g_work.committed) throw WorkCut{};
        g_work.key_typed = true;
    }
}

void work_committed() {
    if (g_work.depth > 0) g_work.committed = true;
}

int work_read_key() {
    const int key = read_key();
    if (key == kKeyEsc && g_work.depth > 0 && !g_work.committed) throw WorkCut{};
    return key;
}

bool work_key_typed() { return g_work.depth > 0 && g_work.key_typed; }

bool work_pause(int ms) {
    backend::work_wait(ms);
    work_poll();
    return work_key_typed();
}

}  // namespace plat
