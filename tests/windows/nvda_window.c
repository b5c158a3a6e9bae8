/* For the Wine end-to-end tests only: a window of the class and title NVDA's own window
 * has ("wxWindowClassNR", "NVDA"), which is how the game tells NVDA runs. Prints "shown"
 * once the window exists; destroys it and ends once the file named by its argument
 * exists (looked at ten times a second).
 *   nvda_window.exe STOP-FILE
 * Threads: one, the window's. */
#include <windows.h>
#include <stdio.h>

static const wchar_t* stop_file;

static LRESULT CALLBACK window_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
        case WM_TIMER:
            if (GetFileAttributesW(stop_file) != INVALID_FILE_ATTRIBUTES) DestroyWindow(w);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(w, message, wp, lp);
}

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: nvda_window.exe STOP-FILE\n");
        return 2;
    }
    stop_file = argv[1];
    WNDCLASSW c = {0};
    c.lpfnWndProc = window_proc;
    c.hInstance = GetModuleHandleW(NULL);
    c.lpszClassName = L"wxWindowClassNR";
    if (!RegisterClassW(&c)) return 1;
    HWND w = CreateWindowW(L"wxWindowClassNR", L"NVDA", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL, NULL,
                           c.hInstance, NULL);
    if (!w || !SetTimer(w, 1, 100, NULL)) return 1;
    printf("shown\n");
    fflush(stdout);
    MSG m;
    while (GetMessageW(&m, NULL, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    printf("gone\n");
    fflush(stdout);
    return 0;
}
