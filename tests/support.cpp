/*
 * Gives tests a scratch directory, looks at the screen model, and runs of code under an injected
 * fault or on a small disk. The screen helpers read plat::screen() of this process directly. Work
 * that may be killed, or that changes mounts or limits, happens in a forked child, which reports
 * by exit status or through a pipe. What such a child draws or changes in memory is therefore not
 * seen by the caller.
 */
#include "tests/support.h"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "kit/kit.h"
#include "platform/fault.h"
#include "platform/screen.h"
#include "tests/layer_style.h"

namespace fs = std::filesystem;

namespace test {

ScratchDir::ScratchDir() {
    previous = fs::current_path().string();
    std::string templ = (fs::temp_directory_path() / "suite-test-XXXXXX").string();
    // mkdtemp overwrites the six X in place, so templ holds the real name afterwards.
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path = templ;
    fs::current_path(path);
}

ScratchDir::~ScratchDir() {
    // The error_code overloads do not throw on a file system error; an exception leaving a
    // destructor would end the test program.
    std::error_code ec;
    fs::current_path(previous, ec);
    fs::remove_all(path, ec);
}

void copy_shipped_data() {
    for (const auto& e : fs::directory_iterator(SUITE_DATA_DIR))
        fs::copy_file(e.path(), fs::current_path() / e.path().filename(), fs::copy_options::overwrite_existing);
}

std::string console_line(int row) {
    std::string s = plat::console_row_text(row);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string console_text() {
    std::string out;
    for (int r = 1; r <= plat::kConsoleRows; ++r) out += console_line(r) + "\n";
    return out;
}

int pixel(int x, int y) { return plat::screen().pixels[y][x]; }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

Interrupted interrupted_at(uint64_t n, bool kill, int err, const std::function<int()>& run) {
    // Set before the fork so that the child inherits it. A child killed by SIGKILL (9) gives
    // status -9, which cannot be confused with an exit status of 0 to 255.
    plat::fault_set(kill ? plat::FaultAction::kill : plat::FaultAction::fail, n, err);
    Interrupted r{0, false, ""};
    if (kill) {
        const pid_t pid = fork();
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be written twice.
        if (pid == 0) _exit(run());
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        r.status = WIFSIGNALED(wstatus) ? -WTERMSIG(wstatus) : WEXITSTATUS(wstatus);
        r.acted = r.status == -SIGKILL;
    } else {
        testing::internal::CaptureStderr();
        r.status = run();
        r.err = testing::internal::GetCapturedStderr();
        r.acted = *plat::fault_last_operation() != 0;
    }
    plat::fault_clear();
    return r;
}

std::vector<uint8_t> screen_pixels() {
    const auto& p = plat::screen().pixels;
    // p is a reference to the array, so sizeof p is the size of all rows; a pointer would give
    // only its own size.
    return {&p[0][0], &p[0][0] + sizeof p};
}

int count_colour(int x1, int y1, int x2, int y2, int c) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += plat::screen().pixels[y][x] == c;
    return n;
}

// draw must stay inside the w x 8 band, as nothing outside it is compared or restored. Both loops
// run in the same order, so before[n] belongs to the pixel being put back.
bool shows(int x, int y, int w, const std::function<void()>& draw) {
    std::vector<uint8_t> before, after;
    for (int j = y; j < y + 8; ++j)
        for (int i = x; i < x + w; ++i) {
            before.push_back(plat::screen().pixels[j][i]);
            plat::screen().pixels[j][i] = 0;
        }
    draw();
    std::size_t n = 0;
    for (int j = y; j < y + 8; ++j)
        for (int i = x; i < x + w; ++i) {
            after.push_back(plat::screen().pixels[j][i]);
            plat::screen().pixels[j][i] = before[n++];
        }
    return before == after;
}

bool shows_text(const std::string& text, int cell, int y, int colour) {
    // Each character is 8 pixels wide: "press any key" (13 characters) at cell 65 compares x from
    // 520 to 623.
    return shows(8 * cell, y, 8 * static_cast<int>(text.size()), [&] {
        kit::Kit k{kKitStyle};
        kit::draw_text_label(k, text, 8 * cell, y, colour);
    });
}

std::string in_child_with_small_disk(SmallDisk kind, std::string (*body)()) {
    int pipe_fd[2];
    if (pipe(pipe_fd) != 0) return "no pipe";
    const std::string cwd = fs::current_path().string();
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fd[0]);
        std::string result;
        if (kind == SmallDisk::tmpfs) {
            // The private remount keeps the tmpfs from spreading to the parent's namespace. The
            // second chdir is needed because the old working directory still refers to the
            // directory under the mount.
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", cwd.c_str(), "tmpfs", 0, "size=1m") != 0 || chdir(cwd.c_str()) != 0)
                result = "skip";
        } else {
            // With the signal ignored, a write beyond 1 << 20 = 1048576 bytes fails with an error
            // instead of killing the child.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1 << 20, 1 << 20};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) result = "skip";
        }
        if (result.empty()) result = body();
        if (write(pipe_fd[1], result.data(), result.size()) < 0) _exit(2);
        _exit(0);
    }
    // Until the parent's write end is closed too, read would never report the end of the data.
    // Reading comes before waitpid, as a child blocked on a full pipe could not exit.
    close(pipe_fd[1]);
    std::string result;
    char buf[256];
    for (ssize_t n; (n = read(pipe_fd[0], buf, sizeof buf)) > 0;) result.append(buf, static_cast<std::size_t>(n));
    close(pipe_fd[0]);
    waitpid(pid, nullptr, 0);
    return result;
}

std::vector<uint8_t> read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    // A file that cannot be opened gives an empty vector, just as an empty one does; exists tells
    // a missing file apart.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& name, const std::vector<uint8_t>& data) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

bool exists(const std::string& name) { return fs::exists(name); }

}  // namespace test
