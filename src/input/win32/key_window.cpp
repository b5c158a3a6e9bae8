// Keys through a plain Win32 window titled "Darkwell" (the keyboard seam of
// input/keyboard_backend.h on Windows). The window lives on a thread of its own with
// its message loop: a key going down sets its entry of key[] and queues one press (the
// keyboard's auto-repeat is ignored), a key going up clears it, and the window losing
// focus releases every key. It shows what it is, the keys that work there, and the latest
// caption in large letters for low-vision players. Closing it ends the game as the
// console's close does. The terminal keyboard of Linux is not built for Windows: a
// console's keys go through this window. While it has focus and JAWS runs, a keyboard
// hook of this thread keeps the game's keys from JAWS (input/win32/jaws_hook.h).
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/exit.h"
#include "input/keyboard_backend.h"
#include "input/keys.h"
#include "input/win32/jaws_hook.h"
#include "input/virtual_keys.h"
#include "input/window_caption.h"
#include "platform/win32/wide.h"

namespace darkwell {
namespace {

constexpr UINT kCloseWindow = WM_APP + 1;  // stop_keyboard asks the window's thread to end
constexpr UINT_PTR kLookForJaws = 1;        // the timer that looks for JAWS while focused
constexpr UINT kLookForJawsEveryMs = 1000;

// How long the exit waits for the window's thread to take its keyboard hook off.
constexpr auto kHookOffBound = std::chrono::milliseconds(1000);

// The window and the caption it shows; `mutex` guards them (captions come from any thread).
struct KeyWindow {
    std::mutex mutex;
    std::condition_variable hook_off;  // the exit's close has taken the keyboard hook off
    bool closing = false;              // ...and the window is being closed
    HWND hwnd = nullptr;
    std::string caption;
    std::string keys = play_window_keys;  // the header's line of keys
};

KeyWindow& window() {
    static auto* w = new KeyWindow;  // never destroyed: a clip may show a caption at exit
    return *w;
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT area;
    GetClientRect(hwnd, &area);
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    std::string caption, keys;
    {
        std::lock_guard<std::mutex> lock(window().mutex);
        caption = window().caption;
        keys = window().keys;
    }
    const std::wstring help[] = {L"Darkwell - an adventure for the ears",
                                 L"Keep this window focused: it takes the keys.", widen(keys)};
    int y = 12;
    for (const std::wstring& line : help) {
        TextOutW(dc, 12, y, line.c_str(), static_cast<int>(line.size()));
        y += 16;
    }
    HFONT big = CreateFontW(-24, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            FIXED_PITCH | FF_MODERN, L"Courier New");
    HGDIOBJ old = SelectObject(dc, big);
    y = 62;
    for (const std::string& line : caption_lines(caption, caption_columns, caption_rows)) {
        const std::wstring w = widen(line);
        TextOutW(dc, 12, y, w.c_str(), static_cast<int>(w.size()));
        y += 27;
    }
    SelectObject(dc, old);
    DeleteObject(big);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK on_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            const bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
            const bool repeat = down && (lp & (1L << 30)) != 0;  // held: already down before
            const int scancode = scancode_for_virtual_key(static_cast<unsigned>(wp), (lp & (1L << 24)) != 0);
            if (scancode != 0 && !repeat) set_key_from_backend(scancode, down);
            if (msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP) break;  // Alt+F4 still closes
            return 0;
        }
        case WM_SETFOCUS:
            keep_keys_from_jaws(hwnd);
            return 0;
        case WM_TIMER:
            if (wp == kLookForJaws) keep_keys_from_jaws(hwnd);
            return 0;
        case WM_KILLFOCUS:
            give_keys_back_to_jaws();
            release_all_keys();
            return 0;
        case WM_PAINT:
            paint(hwnd);
            return 0;
        case WM_CLOSE:
            // The player closed the window: the game ends in order, from a thread that
            // is not this one (the clean-up closes this window and waits for it).
            std::thread([] {
                std::fputs("\ndarkwell: the window was closed.\n", stderr);
                end_by_signal(SIGTERM);
            }).detach();
            return 0;
        case kCloseWindow:
            // The hook first: under Wine, DestroyWindow could wait on another thread
            // past the end of the exit.
            KillTimer(hwnd, kLookForJaws);
            give_keys_back_to_jaws();
            {
                std::lock_guard<std::mutex> lock(window().mutex);
                window().closing = true;
            }
            window().hook_off.notify_all();
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            KillTimer(hwnd, kLookForJaws);
            give_keys_back_to_jaws();
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// The window's thread: opens it, says whether that worked, then runs its messages.
void run_window(std::shared_ptr<std::promise<bool>> opened) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = on_message;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = L"DarkwellKeys";
    RegisterClassW(&wc);
    RECT r{0, 0, 2 * 12 + caption_columns * 8 * 3, 62 + caption_rows * 27 + 4};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Darkwell",
                                WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left, r.bottom - r.top,
                                nullptr, nullptr, instance, nullptr);
    if (!hwnd) {
        opened->set_value(false);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(window().mutex);
        window().hwnd = hwnd;
    }
    SetTimer(hwnd, kLookForJaws, kLookForJawsEveryMs, nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    SetForegroundWindow(hwnd);
    UpdateWindow(hwnd);
    opened->set_value(true);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    give_keys_back_to_jaws();  // also when the loop ended without the window's WM_DESTROY
    std::lock_guard<std::mutex> lock(window().mutex);
    window().hwnd = nullptr;
}

// The exit's step: the window closed, and its keyboard hook off before the process
// ends (a hook left to die with the process broke the hooks installed before it under
// Wine: no key reached them any more). Bounded, should the window's thread hang.
void stop_key_window() {
    std::unique_lock<std::mutex> lock(window().mutex);
    if (window().hwnd == nullptr || !PostMessageW(window().hwnd, kCloseWindow, 0, 0)) return;
    window().hook_off.wait_for(lock, kHookOffBound, [] { return window().closing; });
}

}  // namespace

bool start_keyboard(KeyboardChoice choice) {
    if (choice == KeyboardChoice::terminal) {
        std::fputs("darkwell: on Windows the keys come through the game window only; "
                   "start without --keyboard terminal.\n", stderr);
        return false;
    }
    auto opened = std::make_shared<std::promise<bool>>();
    std::future<bool> result = opened->get_future();
    std::thread(run_window, opened).detach();
    if (!result.get()) {
        std::fputs("darkwell: could not open the game window.\n", stderr);
        return false;
    }
    on_exit_cleanup(ExitPhase::keyboard, stop_key_window);
    return true;
}

void show_window_caption(const std::string& text) {
    HWND hwnd;
    {
        std::lock_guard<std::mutex> lock(window().mutex);
        window().caption = text;
        hwnd = window().hwnd;
    }
    if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

void show_window_keys(const std::string& line) {
    HWND hwnd;
    {
        std::lock_guard<std::mutex> lock(window().mutex);
        window().keys = line;
        hwnd = window().hwnd;
    }
    if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

}  // namespace darkwell
