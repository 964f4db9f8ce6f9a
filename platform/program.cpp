#include "platform/program.h"

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/backend.h"
#include "platform/picture_info.h"
#include "platform/pointer.h"
#include "platform/screen.h"
#include "platform/title.h"

namespace plat {

namespace {
const char* g_program = "program";
}

void end_program(int status) { throw ProgramEnd{status, "", false}; }

void fatal_error(const std::string& detail) {
    throw ProgramEnd{1, std::string(g_program) + ": " + detail, false};
}

const char* program_name() { return g_program; }

int run_program(const char* name, void (*body)()) {
    g_program = name;
    title_reset();
    picture_info_reset();
    // Past a file-size limit the write must fail (EFBIG) so that the one-line
    // file error ends the program and the writer removes its temporary; at
    // its default the signal would kill the process with the temporary left.
    std::signal(SIGXFSZ, SIG_IGN);
    ProgramEnd end{0, "", false};
    try {
        backend::start(name);
        body();
    } catch (const ProgramEnd& e) {
        end = e;
    }
    // A run that ended inside a prompt for a point leaves it open, its context
    // gone with the unwound stack.
    close_point_prompt();
    if (!end.message.empty()) {
        // The console view shows it too, so a user of the window sees why it ended.
        show_view(View::console);
        console_newline();
        console_writeln(end.message);
        std::fprintf(stderr, "%s\n", end.message.c_str());
        try {
            backend::farewell();
        } catch (const ProgramEnd&) {
            // The window was closed while the message stood: that is the goodbye.
        }
    }
    backend::finish();
    if (end.keys_ran_out) return 2;
    return end.status;
}

}  // namespace plat
