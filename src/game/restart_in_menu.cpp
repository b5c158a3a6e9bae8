// The way back to the menu from play (see restart_in_menu.h). Any thread: the exit
// decides who ends the process.
#include "game/restart_in_menu.h"

#include <algorithm>

#include "core/exit.h"
#include "platform/process.h"

namespace darkwell {
namespace {

std::vector<std::string>& command_line() {
    static auto* args = new std::vector<std::string>;  // read at the very end of the process
    return *args;
}

}  // namespace

void remember_command_line(int argc, char** argv) {
    command_line().assign(argv + (argc > 0 ? 1 : 0), argv + std::max(argc, 1));
}

std::vector<std::string> arguments_for_the_menu(const std::vector<std::string>& given) {
    std::vector<std::string> out;
    for (const std::string& a : given)
        if (a != "--no-menu" && a != "--menu") out.push_back(a);
    out.push_back("--menu");
    return out;
}

void restart_in_menu() {
    const std::vector<std::string> args = arguments_for_the_menu(command_line());
    // After every clean-up step: the save written and the device and window released.
    set_exit_successor([args] { start_again(program_path(), args); });
    terminar(0);
}

}  // namespace darkwell
