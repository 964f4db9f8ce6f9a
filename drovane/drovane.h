// The IFS workshop: collages defined in five ways, polygons and collages kept
// in stores on disk, images and preimages of points, and the level display of
// a collage over ten initiators.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "drovane/inventory.h"
#include "drovane/style.h"
#include "ifs/ifs.h"

namespace drovane {

using ifs::Collage;
using ifs::CollageMapping;
using ifs::Polygon;
using kit::WorldPoint;

// The program-wide state; it lasts for the whole run.
struct State {
    kit::Kit kit{kStyle.kit};
    ifs::Ifs ifs{kit, kStyle.ifs};  // with the mapping colour table
    // The user collage: slots 1..5, slot 0 never used. Its count user.n is the
    // count table's entry, set to n after every main menu.
    Collage user{};
    int16_t n = 5;            // the count asked for in the main menu
    bool fern_in_use = true;  // the mapping numbers refer to the fern, else to the user collage
    int16_t h = 1;            // current mapping
    ifs::FixedPoints fixed{};
    double factors[6] = {};  // 1..5: contraction factors of the last collage defined in complex form
    int16_t factor_count = 0;    // that collage's count: the dimension is solved from factors 1..factor_count
    bool user_complex = false;   // the user collage is still that collage (none read since)
    double collage_factor = 0, dimension = 0;
    char main_key = ' ', input_method = ' ', polygon_key = ' ', collage_key = ' ';
    int16_t initiator = 1;
    Polygon polygon{};  // the polygon of the collage or of the point pages
    int16_t level = 0;
    bool singular = false;  // the mapping of the last points table has det A = 0
};

// The collage in use, mapping by mapping.
ifs::MappingSource collage_in_use(const State& s);
// Whether the data pages record contraction factors.
bool records_factors(const State& s);

void program();
int run();

// Menus (main_menu.cpp).
void main_menu(State& s);
void collage_menu(State& s);

// Definition of collage mappings (define.cpp).
void define_numerically(State& s, char method);
void define_graphically(State& s, int h);
void define_by_polygon_images(State& s);
CollageMapping mapping_from_three_points(const WorldPoint p[3], const WorldPoint q[3]);
enum class CornerMode : uint8_t { polygon, triangle };
// The corners of a figure typed one by one under a heading of one or two lines;
// a polygon is entered on a cleared grid.
void enter_corners(State& s, Polygon& figure, int largest, CornerMode mode, const std::string& heading,
                   const std::string& subheading = "");
Polygon choose_triangle_by_corners(State& s, const Polygon& polygon);

// Polygon store (polygons.cpp).
// False when the user left the corner entry by Esc: nothing defined or stored.
bool construct_polygon(State& s);
// Takes the store lock, then asks for the name and appends it.
void register_polygon_name(State& s);
// The question of register_polygon_name, within a change that holds the
// lock already: the name typed. Only a name whose "<name>.pol" is there and
// holds a polygon is taken, or polygon_written, whose file the change writes.
std::string ask_name_to_register(State& s, const std::string& polygon_written = "");
// false when the inventory is empty and nothing was read.
bool read_polygon(State& s);
void delete_polygon(State& s);
// Writes "<name>.pol" with change.
void write_polygon_file(StoreChange& change, const std::string& name, const Polygon& p);
Polygon read_polygon_file(const std::string& name);
// Whether the files of the stored name are there (the collage file too with
// with_collage_file); else says on one line which is missing and waits for a
// key. A missing file is a slip (a name registered for a file that is not
// there); a damaged one still ends the program.
bool files_there(const std::string& name, bool with_collage_file);
void list_polygon_corners(const Polygon& p);
// Asks (ask writes the question and reads the reply) until the reply is a name
// that may be stored and written as files without overwriting a file the
// stores do not own; with StoredFiles::none (a name registered for a polygon)
// also one whose "<name>.pol" holds a polygon, or polygon_written. A refused
// reply is blanked and asked for again in its place, the reason on the row
// under it; the row is blanked once a name is taken.
std::string ask_stored_name(State& s, void (*ask)(State&, std::string&), StoredFiles files,
                            const std::string& polygon_written = "");
// "" when "<name>.pol" is there and parses as a polygon; else why not.
std::string registered_polygon_problem(const std::string& name);
// After a store the user confirmed was left by Esc: one line, a key awaited,
// then the line blanked.
void say_nothing_stored();
// After a line end, prompt and a number field of width 2 at the cursor, until
// 0 <= k <= last; nullopt when Esc on an empty reply left it, the screen as
// it was.
std::optional<int16_t> ask_inventory_number(State& s, const char* prompt, int16_t start, int last);
// With last < 0 (an empty inventory) says so, waits for a key and is true.
bool inventory_empty(int last, const char* inventory);
// A number chosen from the listing of an inventory.
struct ListedChoice {
    std::vector<std::string> listed;
    int16_t k = 0;
};
// Lists the inventory under heading and asks for a number with prompt (the
// field showing the last one, or 0 with start_at_zero); nullopt when the
// inventory is empty or the question was left.
std::optional<ListedChoice> choose_listed(State& s, const char* inventory, const char* heading, const char* prompt,
                                          bool start_at_zero);
// For a read: takes the stores' lock, re-checks the choice under it and checks
// the stored name and that its files are there; the name, or nullopt when the
// read cannot go on (said on one line).
std::optional<std::string> lock_chosen_for_reading(StoreLock& lock, const char* inventory, const ListedChoice& c,
                                                   bool with_collage_file);

// Collage store (collages.cpp).
void save_collage(State& s);
// false when the inventory is empty and nothing was read.
bool read_collage(State& s);
// false when the inventory is empty.
bool delete_collage(State& s);
// Writes the collage file name with change.
void write_collage_file(StoreChange& change, const std::string& name, const Collage& c, int n);
// Reads a collage file into c; returns its n.
int read_collage_file(const std::string& name, Collage& c);

// Images and preimages of points (points.cpp).
void points_dialogue(State& s, char key);
void enter_polygon_numerically(State& s, Polygon& p);
void points_table(State& s, const CollageMapping& f, const Polygon& p, char key);
void draw_polygon_image(State& s, const CollageMapping& f, const Polygon& p, char key);

}  // namespace drovane
