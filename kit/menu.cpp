// Menus as tables of key, line and title.
#include <string>

#include "kit/kit.h"
#include "platform/screen.h"
#include "platform/title.h"

namespace kit {

void write_menu(Menu menu) {
    for (const MenuEntry& e : menu) plat::console_writeln(e.line);
}

// The separator goes in only once the line has text, so lines A, B and C get two separators, and
// an empty menu gives an empty string.
std::string menu_line(Menu menu, const char* separator) {
    std::string line;
    for (const MenuEntry& e : menu) {
        if (!line.empty()) line += separator;
        line += e.line;
    }
    return line;
}

// The menu needs at least one entry: read_choice returns only on a key found in this string.
char read_menu_choice(Menu menu) {
    std::string keys;
    for (const MenuEntry& e : menu) keys += e.key;
    return read_choice(keys.c_str());
}

const MenuEntry* menu_entry(Menu menu, char key) {
    for (const MenuEntry& e : menu)
        if (e.key == key) return &e;
    return nullptr;
}

// A key without an entry, or an entry with an empty activity, leaves the title unchanged.
void title_menu_activity(Menu menu, char key) {
    const MenuEntry* e = menu_entry(menu, key);
    if (e && *e->activity) plat::title_activity(e->activity);
}

}  // namespace kit
