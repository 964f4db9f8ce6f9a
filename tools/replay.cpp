// replay PROGRAM KEYS | replay PROGRAM -f FILE, with --end-shot NAME and
// --fault SPEC anywhere: runs a program headless in the current directory, one
// key of KEYS at a time.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/fault.h"
#include "tools/replay.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: replay PROGRAM KEYS [--end-shot NAME] [--fault SPEC]\n"
                 "       replay PROGRAM -f FILE [--end-shot NAME] [--fault SPEC]\n"
                 "PROGRAM: %s.\n"
                 "KEYS: every character is a key; {enter} {esc} {bs} name those keys,\n"
                 "{{ is a '{', and {shot NAME} writes NAME.png, NAME.pix and NAME.txt.\n"
                 "--fault fail:N[:ERRNO] makes the N-th file operation fail (EIO, ENOSPC, EFBIG,\n"
                 "EACCES, ELOOP... or a number; EIO by default), --fault kill:N kills the process\n"
                 "right before it, --fault count says how many file operations the run made.\n"
                 "Exit status: 0 the program ended, 2 the keys ran out first, 1 an error.\n",
                 tools::program_names(" or ").c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string program, keys, end_shot, file;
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
    if (count_operations)
        std::fprintf(stderr, "replay: %llu file operations\n", static_cast<unsigned long long>(plat::fault_operations()));
    return status;
}
