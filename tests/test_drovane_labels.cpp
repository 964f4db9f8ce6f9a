// Where the workshop's texts stand on its pictures: position and colour of
// every label of the level display, the entries and the definitions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drovane/drovane.h"
#include "kit/kit.h"
#include "tests/support.h"
#include "tests/test_drovane_support.h"

namespace {

using namespace drovane_test;

// Replays key sequences that stop partway through the workshop's dialogues and checks the texts
// then standing on the picture. A table pairs each sequence with its expected labels. Each run
// starts from a fresh store, and every label is compared with one drawn by the kit itself, so a
// shifted or recoloured text fails.
struct Label {
    const char* text;
    // Column in 8-pixel cells, but row in pixels: cell 19 at y 24 starts at pixel (152, 24).
    int cell, y, colour;
};

// The expected glyphs come from draw_text_label in the workshop's own style, so no reference image
// is kept; the width is 8 pixels per character, 40 for "level".
bool shows_label(const Label& l) {
    return test::shows(8 * l.cell, l.y, 8 * static_cast<int>(std::string(l.text).size()), [&] {
        kit::Kit k{drovane::kStyle.kit};
        kit::draw_text_label(k, l.text, 8 * l.cell, l.y, l.colour);
    });
}

struct Picture {
    std::string keys;
    std::vector<Label> labels;
};

TEST(DrovaneLabels, PictureTextsStandWhereTheyBelong) {
    // Leaves out the accepting y, so a sequence ending here stops at the corner's own question.
    const std::string corner = real(0.25) + real(0.5);
    // The polygon (0,0), (1,0), (0,1) and an image triangle.
    const std::string polygon =
        " ni" + real(0) + real(0) + "yy" + real(1) + real(0) + "yy" + real(0) + real(1) + "yny";
    // Stops at the triangle's acceptance question; one more y leads to the question about further
    // mappings.
    const std::string image = real(0) + real(0) + "y" + real(0.5) + real(0) + "y" + real(0) + real(0.5) + "yy";
    const Picture pictures[] = {
        {" fa2{enter}", {{"press any key", 1, 471, 7}}},
        {" fa2{enter} ",
         {{"level", 0, 471, 7}, {" 1", 5, 471, 7}, {"axes:a;  fixed points:f;  polygon:p;", 10, 471, 7},
          {"grid:g;  next level:y/n", 50, 471, 7}}},
        {" ng2{enter}" + real(0.25), {{"x[", 5, 40, 1}, {"1", 7, 40, 1}, {"] =", 8, 40, 1}, {"y[", 5, 56, 1}}},
        {" pc" + corner, {{" p[", 3, 40, 3}, {"1", 6, 40, 3}, {"]: x = ", 7, 40, 3}, {"]: y = ", 7, 48, 3},
                                     {"acceptable (y/n)?", 3, 64, 3}}},
        {" pc" + corner + "y", {{"one more corner point (y/n) ?", 1, 8, 3}}},
        {" pc" + corner + "yn", {{"acceptable (y/n)?", 1, 8, 3}}},
        {" fiy1{enter}" + corner, {{" p[", 3, 40, 1}, {"1", 6, 40, 7}, {"1", 6, 48, 1}, {"]: y = ", 7, 48, 1}, {"acceptable (y/n)?", 3, 64, 1}}},
        {polygon + "1{enter}", {{"Choose a triangle to be mapped:", 4, 8, 3}, {"Polygonpunkt Nr.", 1, 24, 1}, {"1", 19, 24, 1}}},
        {polygon + "1{enter}2{enter}3{enter}", {{"press any key", 1, 471, 7}}},
        // Right of the top-left corner that the corner entries clear.
        {polygon + "1{enter}2{enter}3{enter} ",
         {{"collage mapping number 1", 32, 8, 3}, {"Choose the image triangle", 32, 16, 3}}},
        {polygon + "1{enter}2{enter}3{enter} " + image, {{"acceptable (y/n) ?", 1, 8, 3}}},
        {polygon + "1{enter}2{enter}3{enter} " + image + "y", {{"more collage mappings (y/n) ?", 1, 8, 3}}},
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.keys);
        test::ScratchDir dir;
        make_store({"blossom"}, {"blossom"});
        // Status 2 means the keys ran out before the program ended, which leaves the picture to be
        // examined.
        EXPECT_EQ(test::run("drovane", p.keys), 2);
        for (const Label& l : p.labels) EXPECT_TRUE(shows_label(l)) << l.text;
    }
}

}  // namespace
