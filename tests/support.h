// Shared helpers of the tests: a scratch working directory, headless runs of
// a program from a key script, and looks at the screen model.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test {

// Makes a fresh directory, changes into it, and changes back and removes it
// when the test ends.
struct ScratchDir {
    std::string path, previous;
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

// Copies the suite's shipped data files into the current directory.
void copy_shipped_data();

// Runs program headless on the key script; returns its exit status
// (0 ended by itself, 2 keys ran out, 1 fatal). In support_programs.cpp: not
// for the tests of the shared layers.
int run(const std::string& program, const std::string& keys);

// Console row (from 1) as stored, trailing blanks removed.
std::string console_line(int row);
// Whole console, rows joined with '\n'.
std::string console_text();
int pixel(int x, int y);
bool has(const std::string& text, const std::string& part);
// Every pixel of the screen, row by row.
std::vector<uint8_t> screen_pixels();
// Number of pixels of colour c in the rectangle (inclusive corners).
int count_colour(int x1, int y1, int x2, int y2, int c);

// Whether the screen shows exactly what draw paints into the w x 8 pixel row
// at (x, y), painted onto a cleared background. The screen is left as it was.
bool shows(int x, int y, int w, const std::function<void()>& draw);
// The same for a text label drawn at cell (cell * 8, y) in colour.
bool shows_text(const std::string& text, int cell, int y, int colour);

// Runs body in a child process whose working directory (this one) is a 1 MiB
// disk: a tmpfs mounted over it (ENOSPC; "skip" when mounts are not allowed
// here), or a 1 MiB file size limit with SIGXFSZ ignored (EFBIG). Returns
// what body returned, as one line.
enum class SmallDisk { tmpfs, file_size_limit };
std::string in_child_with_small_disk(SmallDisk kind, std::string (*body)());

// What a run did when file operation n was made to fail with errno err, or
// (kill) when the process was killed right before it: run runs in a child
// process then, so that the test goes on.
struct Interrupted {
    int status;       // the run's exit status; -SIGKILL when the child was killed
    bool acted;       // operation n was reached: the child was killed, or it failed
    std::string err;  // standard error of a run that was not killed
};
Interrupted interrupted_at(uint64_t n, bool kill, int err, const std::function<int()>& run);

std::vector<uint8_t> read_file(const std::string& name);
void write_file(const std::string& name, const std::vector<uint8_t>& data);
bool exists(const std::string& name);

}  // namespace test
