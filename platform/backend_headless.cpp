// Keys come from a script, pauses take no real time, nothing is shown. When
// the script runs out while the program waits or polls for a key, the run ends.
#include <cstdio>
#include <deque>
#include <string>
#include <variant>

#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/png.h"
#include "platform/pointer.h"
#include "platform/program.h"
#include "platform/render.h"
#include "platform/screen.h"
#include "platform/title.h"

namespace plat {

namespace {

struct Shot {
    std::string name;
};
// {work N}KEY: KEY is pressed at the N-th poll of cuttable work after the key
// before it was read; a program that reads a key first, or work that ends
// first, gets it as a key typed normally.
struct WorkKey {
    uint64_t polls;
    int key;
};
// A left click at a pixel of the picture.
struct Click {
    int col, row;
};
using Token = std::variant<int, Shot, WorkKey, Click, Gesture>;

// "COL ROW" with both in the picture.
bool parse_click(std::string_view args, Click& c) {
    int col = -1, row = -1;
    char rest = 0;
    const std::string text(args);
    if (std::sscanf(text.c_str(), "%d %d %c", &col, &row, &rest) != 2) return false;
    c = {col, row};
    return col >= 0 && col < kWidth && row >= 0 && row < kHeight;
}

// "C0 R0 C1 R1" of a drag, both ends in the picture.
bool parse_drag(std::string_view args, Gesture& g) {
    int c0 = -1, r0 = -1, c1 = -1, r1 = -1;
    char rest = 0;
    const std::string text(args);
    if (std::sscanf(text.c_str(), "%d %d %d %d %c", &c0, &r0, &c1, &r1, &rest) != 4) return false;
    g = {Gesture::Kind::drag, c0, r0, c1, r1};
    const auto in = [](int c, int r) { return c >= 0 && c < kWidth && r >= 0 && r < kHeight; };
    return in(c0, r0) && in(c1, r1);
}

// "up COL ROW" or "down COL ROW", in the picture.
bool parse_wheel(std::string_view args, Gesture& g) {
    const bool up = args.substr(0, 3) == "up ";
    if (!up && args.substr(0, 5) != "down ") return false;
    Click at{};
    if (!parse_click(args.substr(up ? 3 : 5), at)) return false;
    g = {up ? Gesture::Kind::wheel_up : Gesture::Kind::wheel_down, at.col, at.row, at.col, at.row};
    return true;
}

std::deque<Token> g_script;
std::string g_end_shot;
uint64_t g_clock = 0;
bool g_in_work = false;

int key_of(const Token& t) { return std::holds_alternative<WorkKey>(t) ? std::get<WorkKey>(t).key : std::get<int>(t); }

// The number N of a {work N} token: digits only, at least 1.
bool parse_polls(std::string_view digits, uint64_t& n) {
    if (digits.empty() || digits.size() > 9) return false;
    n = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return false;
        n = n * 10 + static_cast<uint64_t>(ch - '0');
    }
    return n >= 1;
}

std::string g_title_at_key;

// A key just parsed after {work N} becomes that token's key.
void attach_work_key(std::deque<Token>& out, bool& work_pending) {
    if (!work_pending || out.empty() || !std::holds_alternative<int>(out.back())) return;
    const int key = std::get<int>(out.back());
    out.pop_back();
    std::get<WorkKey>(out.back()).key = key;
    work_pending = false;
}

// "{word}", built piece by piece: GCC 12 sees a false overlap in the
// memcpy of "{" + word + "}" once it is inlined at -O3 (-Wrestrict).
std::string braced(std::string_view word) {
    std::string s;
    s.reserve(word.size() + 2);
    s += '{';
    s += word;
    s += '}';
    return s;
}

bool parse_script(std::string_view s, std::deque<Token>& out, std::string& error) {
    out.clear();
    bool work_pending = false;  // the last token was {work N}: a key must follow
    for (size_t i = 0; i < s.size(); ++i) {
        attach_work_key(out, work_pending);
        char ch = s[i];
        if (ch != '{') {
            out.emplace_back(static_cast<int>(static_cast<uint8_t>(ch)));
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == '{') {
            out.emplace_back(static_cast<int>('{'));
            ++i;
            continue;
        }
        size_t close = s.find('}', i);
        if (close == std::string_view::npos) {
            error = "unclosed '{' in the keys at position " + std::to_string(i + 1);
            return false;
        }
        std::string_view word = s.substr(i + 1, close - i - 1);
        if (word == "enter") {
            out.emplace_back(kKeyEnter);
        } else if (word == "esc") {
            out.emplace_back(kKeyEsc);
        } else if (word == "bs") {
            out.emplace_back(kKeyBackspace);
        } else if (word.substr(0, 5) == "shot " && word.size() > 5) {
            if (work_pending) {
                error = "{work N} must be followed by a key, not by a shot";
                return false;
            }
            out.emplace_back(Shot{std::string(word.substr(5))});
        } else if (word.substr(0, 5) == "work ") {
            uint64_t polls = 0;
            if (work_pending || !parse_polls(word.substr(5), polls)) {
                error = "bad {" + std::string(word) + "}: {work N} takes a number from 1 and then a key";
                return false;
            }
            out.emplace_back(WorkKey{polls, 0});
            work_pending = true;
        } else if (word.substr(0, 6) == "click ") {
            Click c{};
            if (work_pending) {
                error = "{work N} must be followed by a key, not by a click";
                return false;
            }
            if (!parse_click(word.substr(6), c)) {
                error = braced(word) + ": a click takes a column 0..639 and a row 0..479";
                return false;
            }
            out.emplace_back(c);
        } else if (word.substr(0, 5) == "drag " || word.substr(0, 6) == "wheel ") {
            Gesture g{};
            const bool drag = word[0] == 'd';
            if (work_pending) {
                error = std::string("{work N} must be followed by a key, not by a ") + (drag ? "drag" : "wheel");
                return false;
            }
            if (drag ? !parse_drag(word.substr(5), g) : !parse_wheel(word.substr(6), g)) {
                error = braced(word) + ": " +
                        (drag ? "a drag takes two pixels, each a column 0..639 and a row 0..479"
                              : "the wheel takes up or down, a column 0..639 and a row 0..479");
                return false;
            }
            out.emplace_back(g);
        } else {
            error = "unknown key name {" + std::string(word) + "}";
            return false;
        }
        i = close;
    }
    attach_work_key(out, work_pending);
    if (work_pending) {
        error = "{work N} at the end of the keys: a key must follow";
        return false;
    }
    return true;
}

// Shots stand between keys: they are taken when the program asks for the key
// that follows them, so the screen is as the user would see it at that point.
// A click is made at that point too: the keys it types come next; so is a
// gesture, which comes as its key where the program offers gestures.
void run_pending_shots() {
    while (!g_script.empty() && (std::holds_alternative<Shot>(g_script.front()) ||
                                 std::holds_alternative<Click>(g_script.front()) ||
                                 std::holds_alternative<Gesture>(g_script.front()))) {
        if (const Gesture* g = std::get_if<Gesture>(&g_script.front())) {
            const bool taken = gesture_made(*g);
            g_script.pop_front();
            if (taken) g_script.emplace_front(kKeyGesture);
            continue;
        }
        if (const Click* c = std::get_if<Click>(&g_script.front())) {
            const std::string keys = click_keys(c->col, c->row);
            g_script.pop_front();
            for (auto k = keys.rbegin(); k != keys.rend(); ++k)
                g_script.emplace_front(static_cast<int>(static_cast<uint8_t>(*k)));
            continue;
        }
        std::string name = std::get<Shot>(g_script.front()).name;
        g_script.pop_front();
        std::string error;
        if (!headless::take_shot(name, error)) fatal_error(error);
    }
}

[[noreturn]] void keys_ran_out() { throw ProgramEnd{2, "", true}; }

bool write_text_file(const std::string& path, const std::string& data, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(data.data(), 1, data.size(), f) == data.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) error = path + ": cannot write";
    return ok;
}

}  // namespace

namespace headless {

bool set_script(std::string_view script, std::string& error) { return parse_script(script, g_script, error); }

void set_keys(std::string_view script) {
    std::string error;
    if (!parse_script(script, g_script, error)) {
        std::fprintf(stderr, "bad key script: %s\n", error.c_str());
        g_script.clear();
    }
}

void set_end_shot(const std::string& name) { g_end_shot = name; }

bool take_shot(const std::string& name, std::string& error) {
    static ViewImage img;
    const Screen& s = screen();
    // The PNG is what the window shows, the console while it is shown, as F12 writes it.
    render_view(s, s.view, img);
    if (!write_png(name + ".png", img, error, picture_texts(s.view))) return false;
    std::string raw(reinterpret_cast<const char*>(&s.pixels[0][0]), sizeof s.pixels);
    if (!write_text_file(name + ".pix", raw, error)) return false;
    return write_text_file(name + ".txt", console_as_utf8(), error);
}

std::size_t keys_left() {
    std::size_t n = 0;
    for (const auto& t : g_script) n += std::holds_alternative<Shot>(t) ? 0u : 1u;
    return n;
}

uint64_t virtual_ms() { return g_clock; }

std::string title_at_last_key() { return g_title_at_key; }

}  // namespace headless

namespace backend {

void start(const char*) {
    g_clock = 0;
    g_in_work = false;
}

void farewell() {}

void finish() {
    // Shots left at the end of the script still belong to the run.
    std::string error;
    // A click there would type keys no one reads.
    while (!g_script.empty() && !std::holds_alternative<int>(g_script.front())) {
        const Shot* shot = std::get_if<Shot>(&g_script.front());
        const std::string name = shot ? shot->name : "";
        g_script.pop_front();
        if (shot && !headless::take_shot(name, error)) std::fprintf(stderr, "%s\n", error.c_str());
    }
    if (!g_end_shot.empty() && !headless::take_shot(g_end_shot, error)) std::fprintf(stderr, "%s\n", error.c_str());
    g_end_shot.clear();
}

int wait_key() {
    run_pending_shots();
    g_title_at_key = title_text(g_clock);
    if (g_script.empty()) keys_ran_out();
    int key = key_of(g_script.front());
    g_script.pop_front();
    return key;
}

bool key_waiting() {
    run_pending_shots();
    if (g_script.empty()) keys_ran_out();
    return true;
}

// The script is what the user types next, so typed-ahead keys are never dropped.
void discard_keys() {}

void pause(int ms) {
    if (ms > 0) g_clock += static_cast<uint64_t>(ms);
}

// The next key of the script is typed only when the program asks for it.
bool pause_until_key(int ms) {
    pause(ms);
    return false;
}

uint64_t clock_ms() { return g_clock; }

void tick() {}

void work_begin() { g_in_work = true; }

void work_end() {
    g_in_work = false;
    // A key meant for the work that did not come in time is typed as usual.
    for (Token& t : g_script) {
        if (std::holds_alternative<Shot>(t)) continue;
        if (std::holds_alternative<WorkKey>(t)) t = std::get<WorkKey>(t).key;
        break;
    }
}

int work_key() {
    if (!g_in_work) return -1;
    std::size_t shots = 0;
    while (shots < g_script.size() && std::holds_alternative<Shot>(g_script[shots])) ++shots;
    if (shots == g_script.size() || !std::holds_alternative<WorkKey>(g_script[shots])) return -1;
    WorkKey& w = std::get<WorkKey>(g_script[shots]);
    if (--w.polls > 0) return -1;
    // The shots before the key show the screen as the key is pressed.
    const int key = w.key;
    run_pending_shots();
    g_script.pop_front();
    return key;
}

// Virtual time, and the key for the work comes only at a poll.
void work_wait(int ms) { pause(ms); }

}  // namespace backend

}  // namespace plat
