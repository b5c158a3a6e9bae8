// What the game asks of the operating system about its own process. One
// implementation per system (posix/, win32/), chosen by CMake; nothing above this
// header knows which one runs.
#pragma once

#include <string>
#include <vector>

namespace darkwell {

// The running program's own file, as an absolute path (empty when the system will not
// say): the sound pack installed with the game is found beside it.
std::string program_path();

// Ends the process after the game's clean-ups as if `sig` had killed it (a POSIX
// signal number; on Windows, the exit status a console's Ctrl+C gives).
[[noreturn]] void die_of_signal(int sig);

// Starts `program` with `args` in this process's place (the game started again): on
// POSIX the process is replaced and this returns only when that failed; on Windows a
// new process starts and this returns, for the caller to end this one.
void start_again(const std::string& program, const std::vector<std::string>& args);

// Blocks the calling thread until another thread ends the process.
[[noreturn]] void wait_for_process_end();

}  // namespace darkwell
