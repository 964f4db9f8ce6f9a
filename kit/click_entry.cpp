// A click in the picture types a world coordinate into the reply of a prompt.
#include <cstdio>
#include <string>

#include "kit/kit.h"
#include "platform/pointer.h"
#include "platform/screen.h"

namespace kit {

namespace {

struct ClickPrompt {
    const Kit* k;
    ClickAnswers answers;
    int decimals;
};

// The text a user would type for v with the field's decimals; a value that
// rounds to zero is typed without a sign.
std::string typed(double v, int decimals) {
    char text[400];  // the longest double in %f with a few decimals
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    std::string t = text;
    if (t[0] == '-' && t.find_first_not_of("-0.") == std::string::npos) t.erase(0, 1);
    return t;
}

std::string click_keys(const void* context, int col, int row) {
    const ClickPrompt& p = *static_cast<const ClickPrompt*>(context);
    const WorldPoint z = p.k->style.point_of_pixel(*p.k, col, row);
    const char enter = static_cast<char>(plat::kKeyEnter);
    switch (p.answers) {
        case ClickAnswers::x:
            return typed(z.x, p.decimals) + enter;
        case ClickAnswers::y:
            return typed(z.y, p.decimals) + enter;
        case ClickAnswers::x_then_y:
            break;
    }
    return typed(z.x, p.decimals) + enter + typed(z.y, p.decimals) + enter;
}

std::string pointer_text(const void* context, int col, int row) {
    const ClickPrompt& p = *static_cast<const ClickPrompt*>(context);
    const WorldPoint z = p.k->style.point_of_pixel(*p.k, col, row);
    return "x = " + typed(z.x, p.decimals) + ", y = " + typed(z.y, p.decimals);
}

}  // namespace

void read_coordinate_at_top(Kit& k, double& v, ClickAnswers answers, int decimals) {
    if (!k.style.point_of_pixel) return read_real_at_top(k, v);
    const ClickPrompt prompt{&k, answers, decimals};
    plat::open_point_prompt({click_keys, pointer_text, &prompt});
    // Esc on the empty reply leaves by an exception: the prompt closes then too.
    try {
        read_real_at_top(k, v);
    } catch (...) {
        plat::close_point_prompt();
        throw;
    }
    plat::close_point_prompt();
}

}  // namespace kit
