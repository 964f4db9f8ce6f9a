// A page in a web browser: the screen model is shown on the page's canvas, one
// canvas pixel per screen pixel, and keys and clicks come from the page. The
// program is one thread that the browser also needs: every wait, and every
// tick of a long computation, yields to the browser (Asyncify unwinds the
// program's stack and winds it back), so the tab never freezes.
#include <emscripten.h>


#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/fonts.h"
#include "platform/key_queue.h"
#include "platform/png.h"
#include "platform/pointer.h"
#include "platform/program.h"
#include "platform/render.h"
#include "platform/screen.h"
#include "platform/title.h"

// The page's side (site/suite.js keeps the events in Module.suiteEvents and
// shows what these hand it).
EM_JS(int, web_next_event, (), { return Module.suiteEvents && Module.suiteEvents.length ? Module.suiteEvents.shift() : -1; });
EM_JS(void, web_show, (const uint8_t* rgba, int width, int height), {
    Module.suiteShow(HEAPU8.slice(rgba, rgba + width * height * 4), width, height);
});
EM_JS(void, web_title, (const char* text), { document.title = UTF8ToString(text); });
EM_JS(void, web_ended, (), { Module.suiteEnded(); });
// Written through to the browser's storage; resolves when it is there. (Every
// fsync does the same: the writer's commits are written through by their
// syncs.)
EM_ASYNC_JS(void, web_persist, (), { await Module.suitePersist(); });
EM_JS(void, web_download, (const char* name, const uint8_t* data, int size), {
    Module.suiteDownload(UTF8ToString(name), HEAPU8.slice(data, data + size));
});

namespace plat::backend {

namespace {

// The page is brought up to date at most this often during a computation.
constexpr uint64_t kServiceMs = 16;
// A computation gives the browser its turn at least this often: well inside
// the 50 ms after which a page counts as unresponsive, with room for
// the browser's own work (drawing, storage) in its turn.
constexpr uint64_t kYieldMs = 20;
// How long a wait sleeps between looks at the page's events.
constexpr int kPollMs = 10;
constexpr uint64_t kBlinkMs = 250;
constexpr int kNoteSeconds = 4;

// Events as the page queues them: the kind in the top byte, its data below.
enum EventKind : int { kChar = 1, kEnter = 2, kEsc = 3, kBackspace = 4, kSave = 5, kClick = 6, kMove = 7, kLeave = 8 };

struct Page {
    std::string name;
    uint64_t shown_changes = ~uint64_t{0};
    View shown_view = View::console;
    bool cursor_shown = false;
    uint64_t blink_origin = 0;
    uint64_t last_service = 0;
    uint64_t last_yield = 0;
    KeyQueue queue;
    std::string title;
};

Page g;
ViewImage g_image;
std::vector<uint8_t> g_rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);

uint64_t now_ms() { return static_cast<uint64_t>(emscripten_get_now()); }

bool cursor_visible(const Screen& s, uint64_t now) {
    if (s.view != View::console) return false;
    if (s.cursor_row < 1 || s.cursor_row > kConsoleRows || s.cursor_col < 1) return false;
    return ((now - g.blink_origin) / kBlinkMs) % 2 == 0;
}

void refresh() {
    const Screen& s = screen();
    const uint64_t now = now_ms();
    const bool changed = s.changes != g.shown_changes || s.view != g.shown_view;
    if (changed) g.blink_origin = now;
    std::string title = title_text(now);
    if (title != g.title) {
        web_title(title.c_str());
        g.title = std::move(title);
    }
    const bool cursor = cursor_visible(s, now);
    if (!changed && cursor == g.cursor_shown) return;
    render_view(s, s.view, g_image);
    for (int y = 0; y < g_image.height; ++y)
        for (int x = 0; x < g_image.width; ++x) {
            const Rgb c = g_image.palette[g_image.index[y][x] & 15];
            uint8_t* p = &g_rgba[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
        }
    if (cursor) {
        // An underline in the last two rows of the cursor's cell, in its text
        // colour, on the page only, never in the model.
        const int col = std::min(s.cursor_col, kConsoleCols), row = s.cursor_row;
        const Rgb c = kDefaultPalette[s.cells[row - 1][col - 1].attr & 15];
        for (int y = 16 * (row - 1) + 14; y < 16 * row && y < g_image.height; ++y)
            for (int x = 8 * (col - 1); x < 8 * col; ++x) {
                uint8_t* p = &g_rgba[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4];
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
            }
    }
    web_show(g_rgba.data(), g_image.width, g_image.height);
    g.shown_changes = s.changes;
    g.shown_view = s.view;
    g.cursor_shown = cursor;
}

// F12: the current view as a picture beside the program's files, handed to
// the browser as a download too.
void save_picture() {
    std::string path, error;
    if (!save_view_picture(g.name, path, error)) {
        title_note(error, now_ms(), kNoteSeconds);
        return;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<uint8_t> bytes;
    if (f) {
        uint8_t buf[4096];
        for (std::size_t k; (k = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + k);
        std::fclose(f);
    }
    web_download(path.c_str(), bytes.data(), static_cast<int>(bytes.size()));
    title_note("picture saved as " + path, now_ms(), kNoteSeconds);
}

void handle(int event) {
    const int kind = event >> 24, data = event & 0xFFFFFF;
    const int col = data & 0xFFF, row = data >> 12;
    switch (kind) {
        case kChar: {
            const int code = cp437_from_unicode(static_cast<char32_t>(data));
            if (code >= 32) queue_key(g.queue, code);
            break;
        }
        case kEnter: queue_key(g.queue, kKeyEnter); break;
        case kEsc: queue_key(g.queue, kKeyEsc); break;
        case kBackspace: queue_key(g.queue, kKeyBackspace); break;
        case kSave: save_picture(); break;
        case kClick:
            for (const char key : click_keys(col, row)) queue_key(g.queue, static_cast<uint8_t>(key));
            break;
        case kMove: pointer_at(col, row); break;
        case kLeave: pointer_at(-1, -1); break;
        default: break;
    }
}

void drain_events() {
    for (int e; (e = web_next_event()) >= 0;) handle(e);
}

// The browser's turn: its events (the page's keys among them) and its drawing.
void yield(int ms) {
    emscripten_sleep(static_cast<unsigned>(ms));
    g.last_yield = now_ms();
}

void service() {
    drain_events();
    refresh();
    g.last_service = now_ms();
}

bool wait_for(int ms, bool until_key, bool work_keys_only = false) {
    const uint64_t end = now_ms() + static_cast<uint64_t>(ms > 0 ? ms : 0);
    bool key = false;
    for (;;) {
        service();
        key = !g.queue.work_keys.empty() || (!work_keys_only && !g.queue.keys.empty());
        if ((until_key && key) || now_ms() >= end) break;
        yield(static_cast<int>(std::min<uint64_t>(kPollMs, end - now_ms())));
    }
    return until_key && key;
}

}  // namespace

void start(const char* program_name) {
    g = Page{};
    g.name = program_name;
    service();
}

// The page stays as it is with the message on it: there is no window to close.
void farewell() { refresh(); }

void finish() {
    clear_keys(g.queue);
    web_ended();
}

int wait_key() {
    for (;;) {
        service();
        int key;
        if (take_key(g.queue, key)) return key;
        yield(kPollMs);
    }
}

bool key_waiting() {
    const uint64_t now = now_ms();
    if (now - g.last_service >= kServiceMs) service();
    if (now - g.last_yield >= kYieldMs) yield(0);
    return keys_waiting(g.queue);
}

void discard_keys() {
    refresh();
    clear_keys(g.queue);
}

void pause(int ms) { wait_for(ms, false); }

bool pause_until_key(int ms) { return wait_for(ms, true); }

uint64_t clock_ms() { return now_ms(); }

void tick() {
    const uint64_t now = now_ms();
    if (now - g.last_service >= kServiceMs) service();
    if (now - g.last_yield >= kYieldMs) yield(0);
}

void files_changed() { web_persist(); }

void work_begin() {
    begin_work_keys(g.queue);
}

void work_end() {
    // Events the page queued meanwhile were typed during the work too.
    drain_events();
    end_work_keys(g.queue);
}

int work_key() { return take_work_key(g.queue); }

void work_wait(int ms) { wait_for(ms, true, true); }

}  // namespace plat::backend
