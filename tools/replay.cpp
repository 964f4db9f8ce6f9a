// replay PROGRAM KEYS | replay PROGRAM -f FILE, with --end-shot NAME anywhere:
// runs a program headless in the current directory, one key of KEYS at a time.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/replay.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: replay PROGRAM KEYS [--end-shot NAME]\n"
                 "       replay PROGRAM -f FILE [--end-shot NAME]\n"
                 "PROGRAM: selvar, quorin, tamblet, drovane or plinsk.\n"
                 "KEYS: every character is a key; {enter} {esc} {bs} name those keys,\n"
                 "{{ is a '{', and {shot NAME} writes NAME.png, NAME.pix and NAME.txt.\n"
                 "Exit status: 0 the program ended, 2 the keys ran out first, 1 an error.\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string program, keys, end_shot, file;
    bool have_keys = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--end-shot" && i + 1 < argc) {
            end_shot = argv[++i];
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
    std::string error;
    int status = tools::replay(program, keys, end_shot, error);
    if (!error.empty()) std::fprintf(stderr, "replay: %s\n", error.c_str());
    return status;
}
