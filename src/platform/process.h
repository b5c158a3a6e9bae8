// What the game asks of the operating system about its own process. One
// implementation per system (posix/, win32/), chosen by CMake; nothing above this
// header knows which one runs.
#pragma once

#include <string>

namespace darkwell {

// The running program's own file, as an absolute path (empty when the system will not
// say): the sound pack installed with the game is found beside it.
std::string program_path();

// Ends the process after the game's clean-ups as if `sig` had killed it (a POSIX
// signal number; on Windows, the exit status a console's Ctrl+C gives).
[[noreturn]] void die_of_signal(int sig);

// Blocks the calling thread until another thread ends the process.
[[noreturn]] void wait_for_process_end();

}  // namespace darkwell
