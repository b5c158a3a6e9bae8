// The programs' entry: the command line, the settings file, the sound pack's folder,
// then the chosen program (menu, whole story or chase chapter) on the game thread.
#pragma once

#include <string>

#include "core/options.h"
#include "core/state.h"

namespace darkwell {

// The whole program `p`: reads the command line, then runs the game. Returns the
// exit status for --help, --version and start-up errors; otherwise the game ends
// the process itself (Escape in fullgame, the end of the chase, Ctrl+C).
int run_program(Programa p, int argc, char** argv);

// Whether the main menu opens before play: for the installed game (started as
// `darkwell`) unless --no-menu, and for any program given --menu.
bool menu_opens_first(const std::string& program_name, const Options& o);

// The line --version prints for `program`: its name and the project's version.
std::string version_line(const std::string& program);

}  // namespace darkwell
