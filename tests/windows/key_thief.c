/* A stand-in for JAWS's keyboard hook, for the Windows end-to-end tests under Wine
   (tests/e2e/wine_keys_paths_tests.py; never shipped): a low-level keyboard hook that
   takes every key from every window, and a window titled "Key thief" to send keys to.
   Each key it takes is printed on standard output ("taken 0x25 down"). One thread: the
   hook is called from its message loop. */
#include <stdio.h>
#include <windows.h>

static LRESULT CALLBACK on_key(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION) {
        const KBDLLHOOKSTRUCT* key = (const KBDLLHOOKSTRUCT*)data;
        const int down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        printf("taken 0x%02lx %s\n", (unsigned long)key->vkCode, down ? "down" : "up");
        fflush(stdout);
        return 1; /* nobody else gets it: neither an older hook nor a window */
    }
    return CallNextHookEx(NULL, code, message, data);
}

static LRESULT CALLBACK on_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS) {
        printf("%s\n", msg == WM_SETFOCUS ? "focused" : "unfocused");
        fflush(stdout);
    }
    if (msg == WM_KEYDOWN) {
        printf("window 0x%02lx down\n", (unsigned long)wp); /* a key the hook let through */
        fflush(stdout);
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

int main(void) {
    WNDCLASSW wc = {0};
    wc.lpfnWndProc = on_message;
    wc.hInstance = GetModuleHandleW(NULL);
    wc.lpszClassName = L"KeyThief";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Key thief", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 300, 200, NULL, NULL, wc.hInstance, NULL);
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, on_key, GetModuleHandleW(NULL), 0);
    if (!hwnd || !hook) {
        printf("failed %lu\n", GetLastError());
        return 1;
    }
    ShowWindow(hwnd, SW_SHOWNORMAL);
    printf("ready\n");
    fflush(stdout);
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    UnhookWindowsHookEx(hook);
    return 0;
}
