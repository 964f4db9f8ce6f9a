#include "kit/store_lock.h"

#include "platform/screen.h"

namespace kit {

void say_busy_on_console(const plat::StoreSubject& subject) {
    if (plat::console_col() > 1) plat::console_newline();
    // Appended piece by piece: GCC 12 at -O3 sees a false overlap in
    // " " + std::string (-Wrestrict), which -Werror turns into a failed build.
    std::string line = " ";
    line += plat::busy_text(subject);
    line += "; press any key";
    plat::console_writeln(line);
    plat::read_key();
}

void say_busy(Kit& k, const plat::StoreSubject& subject, int colour) {
    if (plat::current_view() != plat::View::graphics) return say_busy_on_console(subject);
    clear_bottom_strip(k);
    draw_text_label(k, plat::busy_text(subject) + "; press any key", cell_x(k, 1), line2_y(k),
                    colour < 0 ? plat::get_colour() : colour);
    plat::read_key();
    clear_bottom_strip(k);
}

plat::FileLock take_store_lock(Kit& k, const std::string& name, const plat::StoreSubject& subject, int colour) {
    plat::FileLock lock = plat::store_lock(name);
    if (lock.busy) say_busy(k, subject, colour);
    return lock;
}

}  // namespace kit
