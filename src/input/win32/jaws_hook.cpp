// The game's keys kept from JAWS (see input/win32/jaws_hook.h). The key window's
// thread only: it installs the hook, so the system calls the hook there, from that
// thread's message loop.
#include "input/win32/jaws_hook.h"

#include <tlhelp32.h>

#include <iostream>

#include "core/state.h"
#include "input/jaws_keys.h"

namespace darkwell {
namespace {

struct Hook {
    HHOOK hook = nullptr;
    HWND window = nullptr;  // the game's
    JawsKeyFilter filter;
};

Hook& hook() {
    static Hook h;  // the key window's thread alone
    return h;
}

// Whether JAWS's keyboard hook loader runs (in this session).
bool jaws_loader_runs() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry))
        found = lstrcmpiW(entry.szExeFile, L"jhookldr.exe") == 0;
    CloseHandle(snapshot);
    return found;
}

// A key the game keeps goes on to the focused window (the game's) with 0 returned, and
// no hook installed before this one (JAWS's) sees it: CallNextHookEx is not called.
// Once another window is in front, every key goes on down the chain, even before
// this thread has heard that its window lost focus.
LRESULT CALLBACK on_key(int code, WPARAM message, LPARAM data) {
    Hook& h = hook();
    if (code == HC_ACTION && GetForegroundWindow() == h.window) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
        const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        if (h.filter.keeps(key->vkCode, down)) return 0;
    }
    return CallNextHookEx(h.hook, code, message, data);
}

}  // namespace

void keep_keys_from_jaws(HWND window) {
    Hook& h = hook();
    if (GetFocus() != window || !jaws_loader_runs()) {
        give_keys_back_to_jaws();
        return;
    }
    // The new hook first, then the old one off: no key slips past in between.
    HHOOK newer = SetWindowsHookExW(WH_KEYBOARD_LL, on_key, GetModuleHandleW(nullptr), 0);
    if (newer == nullptr) return;  // the one in place (if any) stays
    const bool was_off = h.hook == nullptr;
    if (!was_off) UnhookWindowsHookEx(h.hook);
    h.hook = newer;
    h.window = window;
    if (was_off) {
        h.filter = JawsKeyFilter{};
        if (draw) std::cout << "JAWS runs: the game's keys go to its window first" << std::endl;
    }
}

void give_keys_back_to_jaws() {
    Hook& h = hook();
    if (h.hook == nullptr) return;
    UnhookWindowsHookEx(h.hook);
    h.hook = nullptr;
    if (draw) std::cout << "JAWS has every key again" << std::endl;
}

}  // namespace darkwell
