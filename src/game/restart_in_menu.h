// Back to the main menu from the middle of play: the game ends as Escape ends it (the
// game threads stopped in order, the story saved, the settings written, the window
// closed and the sound device released), then the program starts again in its place
// with the same arguments and --menu, so the menu offers Continue from that save.
// A whole new start rather than the story's threads unwound in the running process:
// the story's state lives in many globals no reset reaches in full.
#pragma once

#include <string>
#include <vector>

namespace darkwell {

// The command line the program was started with (run_program, before anything else).
void remember_command_line(int argc, char** argv);

// The arguments of the start again: as given, --no-menu left out, --menu added.
std::vector<std::string> arguments_for_the_menu(const std::vector<std::string>& given);

// Ends the game (terminar(0)'s ordered exit) and starts the program again in the menu.
[[noreturn]] void restart_in_menu();

}  // namespace darkwell
