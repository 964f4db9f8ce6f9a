// replay PROGRAM KEYS | replay PROGRAM -f FILE | replay --from-png PICTURE,
// with --end-shot NAME, --icon FILE and --fault SPEC anywhere: runs a program
// headless in the current directory, one key of KEYS at a time.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/fault.h"
#include "platform/png.h"
#include "platform/render.h"
#include "platform/screen.h"
#include "tools/replay.h"

namespace {

// An icon of the picture on the screen: the square of kIconSource pixels
// around the middle of the picture (above the prompt lines), one pixel for
// each kIconBlock x kIconBlock block. A block shows its most frequent colour
// other than the picture's background as soon as a few of its pixels have
// one, so that thin lines and dots stay visible.
constexpr int kIconBlock = 4;
constexpr int kIconSource = 384;
constexpr int kIconSize = kIconSource / kIconBlock;
constexpr int kIconLeft = (plat::kWidth - kIconSource) / 2;
constexpr int kIconTop = 64;
constexpr int kIconMinPixels = 3;

bool write_icon(const std::string& path, std::string& error) {
    static plat::ViewImage picture, icon;
    plat::render_view(plat::screen(), plat::View::graphics, picture);
    int frequency[16] = {};
    for (int y = 0; y < kIconSource; ++y)
        for (int x = 0; x < kIconSource; ++x) ++frequency[picture.index[kIconTop + y][kIconLeft + x] & 15];
    int background = 0;
    for (int c = 1; c < 16; ++c)
        if (frequency[c] > frequency[background]) background = c;
    icon.width = icon.height = kIconSize;
    for (int c = 0; c < 16; ++c) icon.palette[c] = picture.palette[c];
    for (int by = 0; by < kIconSize; ++by)
        for (int bx = 0; bx < kIconSize; ++bx) {
            int count[16] = {};
            for (int y = 0; y < kIconBlock; ++y)
                for (int x = 0; x < kIconBlock; ++x)
                    ++count[picture.index[kIconTop + by * kIconBlock + y][kIconLeft + bx * kIconBlock + x] & 15];
            int best = background, others = 0;
            for (int c = 0; c < 16; ++c) {
                if (c == background) continue;
                others += count[c];
                if (best == background || count[c] > count[best]) best = c;
            }
            icon.index[by][bx] = static_cast<uint8_t>(others >= kIconMinPixels ? best : background);
        }
    return plat::write_png(path, icon, error);
}

// The program and keys a picture written by the suite records.
bool picture_origin(const std::string& path, std::string& program, std::string& keys, std::string& error) {
    std::vector<plat::PngText> texts;
    if (!plat::read_png_texts(path, texts, error)) return false;
    bool have_program = false, have_keys = false;
    for (const auto& t : texts) {
        if (t.keyword == "program") program = t.text, have_program = true;
        if (t.keyword == "keys") keys = t.text, have_keys = true;
    }
    if (!have_program || !have_keys) {
        error = path + ": the picture does not record " +
                (have_program ? "the keys that drew it" : "the program that drew it");
        return false;
    }
    return true;
}

// A picture's keys are whatever its file says: they could store, delete or
// take shots anywhere. So they may take no shot of their own, and they run on
// a copy of the directory's files in a scratch directory: only the redrawn
// picture comes back.
bool keys_take_shots(const std::string& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != '{') continue;
        if (i + 1 < keys.size() && keys[i + 1] == '{') {
            ++i;
            continue;
        }
        if (keys.compare(i + 1, 4, "shot") == 0) return true;
    }
    return false;
}

// The files a program may read at its start are small (the largest is a
// picture of 614 400 bytes); level files, which it rewrites, are not copied.
constexpr std::uintmax_t kLargestCopied = 64u << 20;

// The signals that end a replay from outside (kill, a closed terminal,
// Ctrl+C). The redrawing runs in a child process so that the scratch copy
// goes whatever ends the run: the parent passes these signals on, waits for
// the child and removes the copy, then ends as the child did.
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

volatile sig_atomic_t g_end_signal = 0;
volatile pid_t g_child = 0;

void on_end_signal(int sig) {
    g_end_signal = sig;
    if (g_child > 0) kill(g_child, sig);
}

// A signal ignored when the replay started (nohup, a background job) stays
// ignored, in the child too.
void set_end_signals(void (*handler)(int)) {
    struct sigaction sa {}, old {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    for (int sig : kEndSignals)
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(sig, &sa, nullptr);
}

void block_end_signals(int how) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndSignals) sigaddset(&set, sig);
    sigprocmask(how, &set, nullptr);
}

[[noreturn]] void end_by_signal(int sig) {
    std::signal(sig, SIG_DFL);
    block_end_signals(SIG_UNBLOCK);
    std::fflush(nullptr);
    kill(getpid(), sig);
    std::_Exit(128 + sig);  // a signal that does not end a process by default
}

// Ends this process as the child with this wait status ended.
[[noreturn]] void end_as(int status) {
    if (WIFSIGNALED(status)) end_by_signal(WTERMSIG(status));
    std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// Copies the current directory's files into a new scratch directory; false
// with error set (and the directory, if made, in dir) when that fails or an
// end signal came.
bool make_scratch_copy(std::filesystem::path& dir, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path home = fs::current_path(ec);
    if (ec) return error = "the current directory: " + ec.message(), false;
    std::string pattern = (fs::temp_directory_path(ec) / "replay-redraw-XXXXXX").string();
    if (ec || !mkdtemp(pattern.data())) return error = "no scratch directory for the redrawing", false;
    dir = pattern;
    for (const fs::directory_entry& e : fs::directory_iterator(home, ec)) {
        if (g_end_signal) return false;
        if (!e.is_regular_file(ec) || e.is_symlink(ec) || e.file_size(ec) > kLargestCopied) continue;
        fs::copy_file(e.path(), dir / e.path().filename(), ec);
        if (ec) return error = e.path().filename().string() + ": " + ec.message(), false;
    }
    if (ec) return error = "the current directory: " + ec.message(), false;
    return true;
}

// Runs redraw() in a child process inside a scratch copy of the current
// directory and removes the copy when the child has ended, however it ended.
// Returns redraw()'s status; ends this process as the child did when a
// signal ended the child.
int in_scratch_copy(const std::function<int()>& redraw) {
    namespace fs = std::filesystem;
    set_end_signals(on_end_signal);
    fs::path dir;
    std::string error;
    const bool copied = make_scratch_copy(dir, error);
    pid_t child = -1;
    if (copied) {
        // Blocked across the fork: a signal that comes meanwhile is passed
        // on once the child's id is known, and the child takes it as it is.
        block_end_signals(SIG_BLOCK);
        child = fork();
        if (child == 0) {
            set_end_signals(SIG_DFL);
            block_end_signals(SIG_UNBLOCK);
            std::error_code ec;
            fs::current_path(dir, ec);
            if (ec) {
                std::fprintf(stderr, "replay: the scratch directory: %s\n", ec.message().c_str());
                std::exit(1);
            }
            std::exit(redraw());
        }
        if (child < 0) error = std::string("no process for the redrawing: ") + std::strerror(errno);
        g_child = child;
        block_end_signals(SIG_UNBLOCK);
    }
    int status = 0;
    bool child_ended = false;
    while (child > 0 && !child_ended) {
        if (waitpid(child, &status, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (WIFSTOPPED(status)) {
            // Stopped alone (--fault stop:N): the replay as a whole stops, and
            // goes on when it is continued. A stop from the terminal (Ctrl+Z)
            // stopped the whole process group, this process too.
            if (WSTOPSIG(status) == SIGSTOP) {
                kill(getpid(), SIGSTOP);
                kill(child, SIGCONT);
            }
            continue;
        }
        child_ended = true;
    }
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
    if (child_ended) end_as(status);
    if (g_end_signal) end_by_signal(g_end_signal);  // before the child ran
    if (!error.empty()) std::fprintf(stderr, "replay: %s\n", error.c_str());
    return 1;
}

std::string shot_name_beside(const std::string& png) {
    const bool suffix = png.size() > 4 && png.compare(png.size() - 4, 4, ".png") == 0;
    return (suffix ? png.substr(0, png.size() - 4) : png) + "-redrawn";
}

int usage() {
    std::fprintf(stderr,
                 "usage: replay PROGRAM KEYS [--end-shot NAME] [--fault SPEC]\n"
                 "       replay PROGRAM -f FILE [--end-shot NAME] [--fault SPEC]\n"
                 "       replay --from-png PICTURE [--end-shot NAME] [--fault SPEC]\n"
                 "PROGRAM: %s.\n"
                 "--from-png runs the program and the keys a picture of the suite records and\n"
                 "takes the shot NAME (PICTURE without .png, then -redrawn, by default) where\n"
                 "they end; run it where the original run started, with the same files. The\n"
                 "keys run on a copy of those files, so the redrawing changes none of them.\n"
                 "--icon FILE writes a small square picture of the last screen to FILE (PNG);\n"
                 "the run then counts as done when the keys ran out.\n"
                 "KEYS: every character is a key; {enter} {esc} {bs} name those keys,\n"
                 "{{ is a '{', {shot NAME} writes NAME.png, NAME.pix and NAME.txt,\n"
                 "{click COL ROW} clicks at pixel COL, ROW of the picture, {drag C0 R0 C1 R1}\n"
                 "drags from one pixel to another, {wheel up|down COL ROW} turns the wheel\n"
                 "there, and {work N}\n"
                 "before a key presses it at the N-th poll of a level being built (from the\n"
                 "key before it): {work 3}{esc} abandons a level there.\n"
                 "--fault fail:N[:ERRNO] makes the N-th file operation fail (EIO, ENOSPC, EFBIG,\n"
                 "EACCES, ELOOP... or a number; EIO by default), --fault kill:N kills the process\n"
                 "right before it, --fault stop:N stops it there (SIGSTOP) until it is continued,\n"
                 "--fault count says how many file operations the run made.\n"
                 "Exit status: 0 the program ended, 2 the keys ran out first, 1 an error.\n",
                 tools::program_names(" or ").c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string program, keys, end_shot, file, icon, from_png;
    bool have_keys = false, count_operations = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--end-shot" && i + 1 < argc) {
            end_shot = argv[++i];
        } else if (a == "--fault" && i + 1 < argc) {
            const std::string spec = argv[++i];
            if (spec == "count") {
                count_operations = true;
            } else if (const char* problem = plat::fault_set_from_text(spec)) {
                std::fprintf(stderr, "replay: --fault %s: %s\n", spec.c_str(), problem);
                return 1;
            }
        } else if (a == "--from-png" && i + 1 < argc) {
            from_png = argv[++i];
        } else if (a == "--icon" && i + 1 < argc) {
            icon = argv[++i];
        } else if (a == "-f" && i + 1 < argc) {
            file = argv[++i];
            have_keys = true;
        } else if (program.empty()) {
            program = a;
        } else if (!have_keys) {
            keys = a;
            have_keys = true;
        } else {
            return usage();
        }
    }
    if (!from_png.empty()) {
        if (!program.empty() || have_keys) return usage();
        std::string problem;
        if (!picture_origin(from_png, program, keys, problem)) {
            std::fprintf(stderr, "replay: %s\n", problem.c_str());
            return 1;
        }
        if (keys_take_shots(keys)) {
            std::fprintf(stderr, "replay: %s: the recorded keys take shots of their own\n", from_png.c_str());
            return 1;
        }
        have_keys = true;
        if (end_shot.empty()) end_shot = shot_name_beside(from_png);
        end_shot = std::filesystem::absolute(end_shot).string();
        if (!icon.empty()) icon = std::filesystem::absolute(icon).string();
    }
    if (program.empty() || !have_keys) return usage();
    if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "replay: %s: cannot read\n", file.c_str());
            return 1;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        // Line ends only lay a long script out over lines; Enter is {enter}.
        for (char ch : ss.str())
            if (ch != '\n' && ch != '\r') keys.push_back(ch);
    }
    auto run = [&] {
        std::string error;
        int status = tools::replay(program, keys, end_shot, error);
        if (!error.empty()) std::fprintf(stderr, "replay: %s\n", error.c_str());
        // A redrawn picture, like an icon, is done where its keys end.
        if (!from_png.empty() && status == 2) status = 0;
        if (!icon.empty() && status != 1) {
            if (!write_icon(icon, error)) {
                std::fprintf(stderr, "replay: %s\n", error.c_str());
                return 1;
            }
            status = 0;
        }
        if (count_operations)
            std::fprintf(stderr, "replay: %llu file operations\n",
                         static_cast<unsigned long long>(plat::fault_operations()));
        return status;
    };
    return from_png.empty() ? run() : in_scratch_copy(run);
}
