/*
 * Holds, in globals, what was said about the current picture and a key script that grows with each
 * key read, and turns both into text chunks on request. picture_begin clears the parameters but
 * not the keys, so the set calls must follow it, while the script runs on across pictures until
 * picture_info_reset. Once g_keys_spelled is false it stays so until that reset, and the chunks
 * then carry no keys.
 */
#include "platform/picture_info.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

#include "platform/pointer.h"
#include "platform/program.h"

namespace plat {

namespace {

PictureInfo g_info;
std::string g_keys;
bool g_keys_spelled = true;
uint64_t g_polls = 0;  // polls of cuttable work since the last key read

// The shortest text that reads back as the same double.
std::string number(double v) {
    char buf[32];
    // The longest shortest form of a double has 24 characters, such as -2.2250738585072014e-308,
    // so buf cannot overflow.
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

}  // namespace

void picture_begin(const char* kind) {
    g_info = PictureInfo{};
    g_info.kind = kind;
}

void picture_set_window(double x_min, double x_max, double y_min, double y_max) {
    g_info.window = std::array<std::string, 4>{number(x_min), number(x_max), number(y_min), number(y_max)};
}
void picture_set_exact_window(const std::string& x_min, const std::string& x_max, const std::string& y_min,
                              const std::string& y_max) {
    g_info.window = std::array<std::string, 4>{x_min, x_max, y_min, y_max};
}
void picture_set_r(double r) { g_info.r = r; }
void picture_set_numits(long numits) { g_info.numits = numits; }
void picture_set_c(double re, double im) { g_info.c = {re, im}; }
void picture_set_level(long level) { g_info.level = level; }
// A picture without a level counts as level 0, so the first call gives 1.
void picture_next_level() { g_info.level = g_info.level.value_or(0) + 1; }
void picture_set_colour_mode(bool on) { g_info.colour_mode = on; }

PictureInfo picture_info() { return g_info; }
void picture_set_info(const PictureInfo& info) { g_info = info; }

void picture_info_reset() {
    g_info = PictureInfo{};
    g_keys.clear();
    g_keys_spelled = true;
    g_polls = 0;
}

namespace {

void record(const std::string& spelled) {
    if (!g_keys_spelled) return;
    // A script cut short would replay to a different picture, so passing the limit drops the whole
    // text.
    if (g_keys.size() + spelled.size() > kPictureKeysMax) {
        g_keys_spelled = false;
        g_keys.clear();
        g_keys.shrink_to_fit();
        return;
    }
    g_keys += spelled;
}

}  // namespace

// The spelling of the replay tool's key scripts.
void picture_key_read(int key) {
    g_polls = 0;
    // '{' is doubled because a single one opens a name in a script. A key that reaches the last
    // branch has no spelling and ends the recording.
    if (key == kKeyEnter)
        record("{enter}");
    else if (key == kKeyEsc)
        record("{esc}");
    else if (key == kKeyBackspace)
        record("{bs}");
    else if (key == '{')
        record("{{");
    else if (key == kKeyGesture && !read_gesture_spelling().empty())
        record(read_gesture_spelling());
    else if (key >= 32 && key <= 255 && key != 127)
        record(std::string(1, static_cast<char>(key)));
    else
        g_keys_spelled = false;
}

void picture_work_poll(int key) {
    ++g_polls;
    if (key < 0) return;
    // Must come before picture_key_read, which zeroes g_polls: two polls without a key and a third
    // bringing 'a' record {work 3}a.
    record("{work " + std::to_string(g_polls) + "}");
    picture_key_read(key);
}

bool picture_keys(std::string& script) {
    script = g_keys;
    return g_keys_spelled;
}

std::vector<PngText> picture_texts(View v) {
    std::vector<PngText> t;
    t.push_back({"program", program_name()});
    if (v == View::console) {
        t.push_back({"picture", "console"});
    } else {
        const PictureInfo& i = g_info;
        if (!i.kind.empty()) t.push_back({"picture", i.kind});
        if (i.window) {
            const auto& w = *i.window;
            t.push_back({"window", w[0] + " " + w[1] + " " + w[2] + " " + w[3]});
        }
        // These test whether a value was given, not what it is, so an r of 0 or a colour mode of
        // false still gets its chunk.
        if (i.r) t.push_back({"r", number(*i.r)});
        if (i.numits) t.push_back({"numits", std::to_string(*i.numits)});
        if (i.c) t.push_back({"c", number((*i.c)[0]) + " " + number((*i.c)[1])});
        if (i.level) t.push_back({"level", std::to_string(*i.level)});
        if (i.colour_mode) t.push_back({"colour mode", *i.colour_mode ? "on" : "off"});
    }
    std::string keys;
    if (picture_keys(keys)) t.push_back({"keys", keys});
    return t;
}

}  // namespace plat
