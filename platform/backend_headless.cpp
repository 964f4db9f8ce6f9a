// Keys come from a script, pauses take no real time, nothing is shown. When
// the script runs out while the program waits or polls for a key, the run ends.
#include <cstdio>
#include <deque>
#include <string>
#include <variant>

#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/png.h"
#include "platform/program.h"
#include "platform/render.h"
#include "platform/screen.h"

namespace plat {

namespace {

struct Shot {
    std::string name;
};
using Token = std::variant<int, Shot>;

std::deque<Token> g_script;
std::string g_end_shot;
uint64_t g_clock = 0;

bool parse_script(std::string_view s, std::deque<Token>& out, std::string& error) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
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
            out.emplace_back(Shot{std::string(word.substr(5))});
        } else {
            error = "unknown key name {" + std::string(word) + "}";
            return false;
        }
        i = close;
    }
    return true;
}

// Shots stand between keys: they are taken when the program asks for the key
// that follows them, so the screen is as the user would see it at that point.
void run_pending_shots() {
    while (!g_script.empty() && std::holds_alternative<Shot>(g_script.front())) {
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
    render_view(s, View::graphics, img);
    if (!write_png(name + ".png", img, error, picture_texts(View::graphics))) return false;
    std::string raw(reinterpret_cast<const char*>(&s.pixels[0][0]), sizeof s.pixels);
    if (!write_text_file(name + ".pix", raw, error)) return false;
    return write_text_file(name + ".txt", console_as_utf8(), error);
}

std::size_t keys_left() {
    std::size_t n = 0;
    for (const auto& t : g_script) n += std::holds_alternative<int>(t) ? 1 : 0;
    return n;
}

uint64_t virtual_ms() { return g_clock; }

}  // namespace headless

namespace backend {

void start(const char*) { g_clock = 0; }

void farewell() {}

void finish() {
    // Shots left at the end of the script still belong to the run.
    std::string error;
    while (!g_script.empty() && std::holds_alternative<Shot>(g_script.front())) {
        std::string name = std::get<Shot>(g_script.front()).name;
        g_script.pop_front();
        if (!headless::take_shot(name, error)) std::fprintf(stderr, "%s\n", error.c_str());
    }
    if (!g_end_shot.empty() && !headless::take_shot(g_end_shot, error)) std::fprintf(stderr, "%s\n", error.c_str());
    g_end_shot.clear();
}

int wait_key() {
    run_pending_shots();
    if (g_script.empty()) keys_ran_out();
    int key = std::get<int>(g_script.front());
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

}  // namespace backend

}  // namespace plat
