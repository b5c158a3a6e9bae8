// The process seam on Windows (see platform/process.h).
#include "platform/process.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/win32/wide.h"

namespace darkwell {

std::string program_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return "";
        if (n < buffer.size()) {
            buffer.resize(n);
            return narrow(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

void die_of_signal(int sig) {
    // Windows has no death by signal: the status says which one, as a shell shows it.
    std::fflush(nullptr);
    _exit(128 + sig);
}

void wait_for_process_end() {
    for (;;) Sleep(INFINITE);
}

}  // namespace darkwell
