// A real window: the screen model is shown through SDL2 and keys come from the
// keyboard. Only the thread that started the backend (the program's one thread)
// touches SDL; long computations keep the window alive through tick().
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/backend.h"
#include "platform/fonts.h"
#include "platform/key_queue.h"
#include "platform/png.h"
#include "platform/pointer.h"
#include "platform/program.h"
#include "platform/render.h"
#include "platform/screen.h"
#include "platform/title.h"

namespace plat::backend {

namespace {

// A computation presents at most this often; presenting after every column
// would tie it to the display.
constexpr uint64_t kServiceMs = 16;
// Half a period of the console cursor's blink.
constexpr uint64_t kBlinkMs = 250;
// How long the title tells what F12 did.
constexpr int kNoteSeconds = 4;

struct Window {
    std::string name;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;  // kWidth x kHeight, the active view in its top rows
    int windowed_w = kWidth, windowed_h = kHeight;  // the size to return to from full screen
    int windowed_x = 0, windowed_y = 0;
    // Full screen made by hand, as a borderless window over the display, when
    // no window manager carries out the request.
    bool fullscreen_by_hand = false;

    // What the texture holds.
    bool texture_valid = false;
    uint64_t uploaded_changes = 0;
    View uploaded_view = View::console;
    int view_height = kHeight;

    // What the window shows.
    bool need_present = true;
    bool cursor_shown = false;
    uint64_t blink_origin = 0;
    uint64_t last_service = 0;
    uint64_t last_pump = 0;

    KeyQueue queue;
    // Where the left button went down on the picture, while it is held.
    bool pressed = false;
    int press_col = 0, press_row = 0;
    int drag_col = 0, drag_row = 0;  // where the pointer is while the button is held
    std::string title;  // as last set on the window
};

Window g;
ViewImage g_image;  // large: kept out of the stack

uint64_t now_ms() { return SDL_GetTicks64(); }

[[noreturn]] void end_with(const std::string& what) {
    std::string message = g.name + ": " + what + ": " + SDL_GetError();
    finish();
    throw ProgramEnd{1, message, false};
}

// The replay tool is built and installed beside the window programs; a
// person without a display is told its full path, or its bare name when it
// is not there.
std::string replay_tool() {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "replay";
    std::string path(exe, static_cast<std::size_t>(n));
    path = path.substr(0, path.find_last_of('/') + 1) + "replay";
    return ::access(path.c_str(), X_OK) == 0 ? path : "replay";
}

[[noreturn]] void no_display() {
    std::string message = g.name + ": no display: " + SDL_GetError() + ". Run it headless with: " + replay_tool() +
                          " " + g.name + " KEYS";
    finish();
    throw ProgramEnd{1, message, false};
}

// Without a window system SDL falls back to drivers that open nothing a person
// can see; those are only taken when asked for by name.
void prefer_visible_drivers() {
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (asked && *asked) return;
    std::string list;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* d = SDL_GetVideoDriver(i);
        if (!d || !std::strcmp(d, "offscreen") || !std::strcmp(d, "dummy") || !std::strcmp(d, "evdev")) continue;
        // A window system that is not there is not tried: its library would
        // only add its own complaint to the one line that says so.
        if (!std::strcmp(d, "x11") && !std::getenv("DISPLAY")) continue;
        if (!std::strcmp(d, "wayland") && !std::getenv("WAYLAND_DISPLAY")) continue;
        if (!list.empty()) list += ',';
        list += d;
    }
    if (list.empty()) list = "x11";  // fails with a plain "not available"
    SDL_SetHint(SDL_HINT_VIDEODRIVER, list.c_str());
}

// The largest whole factor, at most 2, at which the graphics view fits the
// desktop with room left for the window frame and panels.
int initial_scale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return 2 * kWidth + 32 <= usable.w && 2 * kHeight + 64 <= usable.h ? 2 : 1;
}

bool cursor_visible(const Screen& s, uint64_t now) {
    if (s.view != View::console) return false;
    if (s.cursor_row < 1 || s.cursor_row > kConsoleRows || s.cursor_col < 1) return false;
    return ((now - g.blink_origin) / kBlinkMs) % 2 == 0;
}

uint64_t ms_to_next_blink(uint64_t now) { return kBlinkMs - (now - g.blink_origin) % kBlinkMs; }

void upload(const Screen& s) {
    render_view(s, s.view, g_image);
    uint32_t argb[16];
    for (int i = 0; i < 16; ++i) {
        const Rgb c = g_image.palette[i];
        argb[i] = 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(g.texture, nullptr, &pixels, &pitch) != 0) end_with("cannot update the window");
    for (int y = 0; y < g_image.height; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + std::ptrdiff_t(y) * pitch);
        const uint8_t* in = g_image.index[y];
        for (int x = 0; x < g_image.width; ++x) out[x] = argb[in[x] & 15];
    }
    SDL_UnlockTexture(g.texture);
    if (g_image.height != g.view_height || !g.texture_valid) {
        g.view_height = g_image.height;
        SDL_RenderSetLogicalSize(g.renderer, kWidth, g.view_height);
        SDL_RenderSetIntegerScale(g.renderer, SDL_TRUE);
    }
    g.texture_valid = true;
    g.uploaded_changes = s.changes;
    g.uploaded_view = s.view;
}

// Brings the window up to date with the model: uploads when the model changed
// and presents when anything visible changed (model, cursor blink, exposure).
void refresh() {
    const Screen& s = screen();
    const uint64_t now = now_ms();
    bool changed = !g.texture_valid || s.changes != g.uploaded_changes || s.view != g.uploaded_view;
    if (changed) {
        upload(s);
        g.blink_origin = now;  // the cursor shows at once after output
    }
    // Set only when the text changed: a string compare per refresh is cheap, a
    // title change goes through the window manager.
    std::string title = title_text(now);
    if (title != g.title) {
        SDL_SetWindowTitle(g.window, title.c_str());
        g.title = std::move(title);
    }
    const bool cursor = cursor_visible(s, now);
    const bool outline = g.pressed && gesture_prompt_open() && (g.drag_col != g.press_col || g.drag_row != g.press_row);
    if (!changed && !g.need_present && cursor == g.cursor_shown) return;

    SDL_SetRenderDrawColor(g.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g.renderer);
    const SDL_Rect src{0, 0, kWidth, g.view_height};
    SDL_RenderCopy(g.renderer, g.texture, &src, nullptr);
    if (cursor) {
        // An underline in the last two rows of the cursor's cell, in the
        // cell's text colour; drawn on the window only, never into the model.
        const int col = std::min(s.cursor_col, kConsoleCols), row = s.cursor_row;
        const Rgb c = kDefaultPalette[s.cells[row - 1][col - 1].attr & 15];
        SDL_SetRenderDrawColor(g.renderer, c.r, c.g, c.b, 255);
        const SDL_Rect bar{8 * (col - 1), 16 * (row - 1) + 14, 8, 2};
        SDL_RenderFillRect(g.renderer, &bar);
    }
    if (outline) {
        // The rectangle a drag zooms to, as it stands, with the screen's shape:
        // as wide as dragged or as its height asks for, from the upper left of
        // the two corners. On the window only, never into the model.
        const int dx = std::abs(g.drag_col - g.press_col), dy = std::abs(g.drag_row - g.press_row);
        const int w = std::max(dx, (dy * (kWidth - 1) + (kHeight - 1) / 2) / (kHeight - 1));
        const int h = (w * (kHeight - 1) + (kWidth - 1) / 2) / (kWidth - 1);
        const SDL_Rect r{std::min(g.press_col, g.drag_col), std::min(g.press_row, g.drag_row), w + 1, h + 1};
        SDL_SetRenderDrawColor(g.renderer, 255, 85, 85, 255);
        SDL_RenderDrawRect(g.renderer, &r);
    }
    SDL_RenderPresent(g.renderer);
    g.cursor_shown = cursor;
    g.need_present = false;
}

void queue_utf8(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        char32_t u;
        int extra;
        if (*p < 0x80) {
            u = *p;
            extra = 0;
        } else if ((*p & 0xE0) == 0xC0) {
            u = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            u = *p & 0x0F;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            u = *p & 0x07;
            extra = 3;
        } else {
            ++p;  // a stray continuation byte
            continue;
        }
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            u = (u << 6) | (*p & 0x3F);
        }
        if (!ok) continue;
        int code = cp437_from_unicode(u);
        if (code >= 32) queue_key(g.queue, code);
    }
}

// The window's size as the X server has it. SDL takes the size of a full-screen
// request as granted, but it is a window manager that grants it; with none,
// the window keeps its size and SDL would lay the view out for a screen it
// does not have. False when that cannot be asked (another window system).
bool real_window_size(int& w, int& h) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(g.window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    // SDL loaded the X library itself; it is only looked up, never linked.
    // ::Window is the X server's window id; Window here is this file's record.
    using GeometryFn = int (*)(Display*, Drawable, ::Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
    static const GeometryFn geometry = [] {
        void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        return lib ? reinterpret_cast<GeometryFn>(dlsym(lib, "XGetGeometry")) : nullptr;
    }();
    if (!geometry) return false;
    ::Window root;
    int x, y;
    unsigned rw, rh, border, depth;
    if (!geometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &rw, &rh, &border, &depth)) return false;
    w = static_cast<int>(rw);
    h = static_cast<int>(rh);
    return true;
}

// Whether the window system gave the window the size SDL believes it has,
// waiting a little for a window manager to act.
bool size_granted() {
    constexpr uint64_t kGraceMs = 300;
    const uint64_t end = now_ms() + kGraceMs;
    for (;;) {
        SDL_PumpEvents();  // takes in the new size; the events stay queued
        int w, h, real_w, real_h;
        SDL_GetWindowSize(g.window, &w, &h);
        if (!real_window_size(real_w, real_h) || (real_w == w && real_h == h)) return true;
        if (now_ms() >= end) return false;
        SDL_Delay(10);
    }
}

void toggle_fullscreen() {
    if (g.fullscreen_by_hand) {
        SDL_SetWindowBordered(g.window, SDL_TRUE);
        SDL_SetWindowSize(g.window, g.windowed_w, g.windowed_h);
        SDL_SetWindowPosition(g.window, g.windowed_x, g.windowed_y);
        g.fullscreen_by_hand = false;
    } else if (SDL_GetWindowFlags(g.window) & SDL_WINDOW_FULLSCREEN) {
        SDL_SetWindowFullscreen(g.window, 0);
        // Without a window manager SDL keeps the desktop's size as the
        // window's after leaving full screen; the earlier size is put back.
        SDL_SetWindowSize(g.window, g.windowed_w, g.windowed_h);
    } else {
        SDL_GetWindowSize(g.window, &g.windowed_w, &g.windowed_h);
        SDL_GetWindowPosition(g.window, &g.windowed_x, &g.windowed_y);
        SDL_SetWindowFullscreen(g.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_Rect bounds;
        const int display = SDL_GetWindowDisplayIndex(g.window);
        if (!size_granted() && display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0) {
            // Nobody made it full screen: the window covers the display itself.
            SDL_SetWindowFullscreen(g.window, 0);
            SDL_SetWindowBordered(g.window, SDL_FALSE);
            SDL_SetWindowPosition(g.window, bounds.x, bounds.y);
            SDL_SetWindowSize(g.window, bounds.w, bounds.h);
            g.fullscreen_by_hand = true;
        }
    }
    g.need_present = true;
}

// F12: the current view as a picture file beside the program's own files.
void save_picture() {
    std::string path, error;
    if (save_view_picture(g.name, path, error)) {
        // The folder too: a launcher may have chosen it, not the user.
        std::error_code ec;
        const std::string folder = std::filesystem::current_path(ec).string();
        const std::string saved = "picture saved as " + path + (ec ? "" : " in " + folder);
        std::fprintf(stderr, "%s: %s\n", g.name.c_str(), saved.c_str());
        title_note(saved, now_ms(), kNoteSeconds);
    } else {
        if (error == kNoFreePictureName)
            std::fprintf(stderr, "%s: %s up to %s-999.png\n", g.name.c_str(), error.c_str(), g.name.c_str());
        else
            std::fprintf(stderr, "%s: %s\n", g.name.c_str(), error.c_str());
        title_note(error, now_ms(), kNoteSeconds);
    }
}

void handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            // The window was closed or the process was asked to stop.
            throw ProgramEnd{0, "", false};
        case SDL_TEXTINPUT:
            queue_utf8(e.text.text);
            break;
        case SDL_KEYDOWN: {
            const SDL_Keycode sym = e.key.keysym.sym;
            const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
            if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && alt) {
                if (!e.key.repeat) toggle_fullscreen();
            } else if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) {
                queue_key(g.queue, kKeyEnter);
            } else if (sym == SDLK_ESCAPE) {
                queue_key(g.queue, kKeyEsc);
            } else if (sym == SDLK_BACKSPACE) {
                queue_key(g.queue, kKeyBackspace);
            } else if (sym == SDLK_F12) {
                if (!e.key.repeat) save_picture();
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            // The renderer's logical size maps window coordinates to picture
            // pixels, whatever the window's size and scale.
            if (e.button.button == SDL_BUTTON_LEFT) {
                for (const char key : click_keys(e.button.x, e.button.y))
                    queue_key(g.queue, static_cast<uint8_t>(key));
                g.pressed = true;
                g.press_col = g.drag_col = e.button.x;
                g.press_row = g.drag_row = e.button.y;
            }
            break;
        case SDL_MOUSEBUTTONUP:
            // Let go elsewhere than where it went down: a drag. Where it went
            // down it was a click, which the press has answered.
            if (e.button.button == SDL_BUTTON_LEFT && g.pressed) {
                g.pressed = false;
                g.need_present = true;  // the outline goes
                if ((e.button.x != g.press_col || e.button.y != g.press_row) &&
                    gesture_made({Gesture::Kind::drag, g.press_col, g.press_row, e.button.x, e.button.y}))
                    queue_key(g.queue, kKeyGesture);
            }
            break;
        case SDL_MOUSEWHEEL: {
            const int turn = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            if (turn != 0 && wheel_at_pointer(turn > 0)) queue_key(g.queue, kKeyGesture);
            break;
        }
        case SDL_MOUSEMOTION:
            pointer_at(e.motion.x, e.motion.y);
            if (g.pressed) {
                g.drag_col = e.motion.x;
                g.drag_row = e.motion.y;
                g.need_present = true;
            }
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) pointer_at(-1, -1);
            g.need_present = true;
            break;
        case SDL_RENDER_TARGETS_RESET:
            g.texture_valid = false;
            break;
        case SDL_RENDER_DEVICE_RESET:
            // The texture went with the device.
            SDL_DestroyTexture(g.texture);
            g.texture = SDL_CreateTexture(g.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                          kWidth, kHeight);
            if (!g.texture) end_with("cannot recreate the window's picture");
            g.texture_valid = false;
            break;
        default:
            break;
    }
}

void drain_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
}

// Events, then the picture: keys typed meanwhile are queued, and a close ends
// the program before anything else is drawn.
void service() {
    drain_events();
    refresh();
    g.last_service = now_ms();
}

// Waits for the next event, at most until the cursor's next blink or the
// deadline, and handles it.
void wait_event(uint64_t deadline) {
    const uint64_t now = now_ms();
    uint64_t wait = deadline > now ? deadline - now : 0;
    if (screen().view == View::console) wait = std::min(wait, ms_to_next_blink(now));
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, static_cast<int>(std::max<uint64_t>(wait, 1)))) handle(e);
}

}  // namespace

void start(const char* program_name) {
    g = Window{};
    g.name = program_name;
    prefer_visible_drivers();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Events first, on their own: a failed video start then keeps its reason.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0 || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) no_display();

    const int f = initial_scale();
    g.window = SDL_CreateWindow(program_name, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth * f,
                                kHeight * f, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!g.window) no_display();
    SDL_SetWindowMinimumSize(g.window, kWidth, kHeight);

    // No vsync: a present must not wait for the display while a computation runs.
    g.renderer = SDL_CreateRenderer(g.window, -1, 0);
    if (!g.renderer) g.renderer = SDL_CreateRenderer(g.window, -1, SDL_RENDERER_SOFTWARE);
    if (!g.renderer) end_with("cannot draw in the window");
    g.texture = SDL_CreateTexture(g.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
    if (!g.texture) end_with("cannot create the window's picture");

    SDL_StartTextInput();
    service();
}

void farewell() {
    if (!g.window) return;  // never opened: the message went to the terminal
    discard_keys();
    wait_key();
}

void finish() {
    if (g.texture) SDL_DestroyTexture(g.texture);
    if (g.renderer) SDL_DestroyRenderer(g.renderer);
    if (g.window) SDL_DestroyWindow(g.window);
    g.texture = nullptr;
    g.renderer = nullptr;
    g.window = nullptr;
    // Also after a failed start: the subsystems may be half up.
    SDL_Quit();
    clear_keys(g.queue);
}

int wait_key() {
    for (;;) {
        drain_events();
        refresh();
        int key;
        if (take_key(g.queue, key)) return key;
        wait_event(now_ms() + 1000);
    }
}

bool key_waiting() {
    // Polling loops call this per point: pumping the window system costs
    // microseconds, so it is done at most once a millisecond.
    const uint64_t now = now_ms();
    if (g.queue.keys.empty() && now != g.last_pump) {
        drain_events();
        g.last_pump = now;
    }
    if (now - g.last_service >= kServiceMs) {
        refresh();
        g.last_service = now_ms();
    }
    return keys_waiting(g.queue);
}

// Drops only keys typed before the screen as it is now was shown: the window is
// brought up to date first, and events not yet taken from the window system
// are left alone, as they may have been typed after the prompt appeared.
void discard_keys() {
    refresh();
    clear_keys(g.queue);
}

namespace {

bool wait_for(int ms, bool until_key, bool work_keys_only = false) {
    const uint64_t end = now_ms() + static_cast<uint64_t>(ms > 0 ? ms : 0);
    bool key = false;
    for (;;) {
        drain_events();
        refresh();
        key = !g.queue.work_keys.empty() || (!work_keys_only && !g.queue.keys.empty());
        if ((until_key && key) || now_ms() >= end) break;
        wait_event(end);
    }
    g.last_service = now_ms();
    return until_key && key;
}

}  // namespace

void pause(int ms) { wait_for(ms, false); }

bool pause_until_key(int ms) { return wait_for(ms, true); }

uint64_t clock_ms() { return now_ms(); }

void tick() {
    if (now_ms() - g.last_service >= kServiceMs) service();
}

void files_changed() {}

void work_begin() {
    begin_work_keys(g.queue);
}

void work_end() {
    // Keys still with the window system were typed during the work too. Only
    // key events are taken here: a close stays queued for the next read, as
    // this runs while a cut unwinds and must not throw.
    if (g.window) {  // not when a failure already closed the window
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_TEXTINPUT) == 1)
            if (e.type == SDL_KEYDOWN || e.type == SDL_TEXTINPUT) handle(e);
    }
    end_work_keys(g.queue);
}

int work_key() { return take_work_key(g.queue); }

void work_wait(int ms) { wait_for(ms, true, true); }

}  // namespace plat::backend
