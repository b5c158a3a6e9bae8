// The process seam on Linux (see platform/process.h).
#include "platform/process.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

namespace darkwell {

std::string program_path() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

void die_of_signal(int sig) {
    // The signal is blocked in every thread (the signal thread takes it): let it
    // through on this one, with its default action, which ends the process here.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(sig, &default_action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);  // a signal whose default action does not end the process
}

void wait_for_process_end() {
    for (;;) pause();
}

}  // namespace darkwell
