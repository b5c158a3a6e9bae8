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

namespace {

// One argument quoted as the C runtime reads a command line back into argv.
std::wstring quoted(const std::wstring& a) {
    if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) return a;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : a) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

}  // namespace

void start_again(const std::string& program, const std::vector<std::string>& args) {
    // Windows has no exec: the new start is a process of its own, and this one ends.
    std::wstring line = quoted(widen(program));
    for (const std::string& a : args) line += L" " + quoted(widen(a));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

void wait_for_process_end() {
    for (;;) Sleep(INFINITE);
}

}  // namespace darkwell
