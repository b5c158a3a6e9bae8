/* A stand-in for NVDA's controller client (nvdaControllerClient64.dll), for the Wine
 * end-to-end tests only (tests/e2e/wine_speech_tests.py builds it with mingw and puts it
 * beside darkwell.exe in its own copy of the unpacked zip; it never goes into the zip).
 *
 * It exports the real client's four functions with their calling convention and
 * answers as the real one does under Wine with no NVDA: 0 to each. Each call is
 * appended as one UTF-8 line to the file named by DARKWELL_NVDA_STAND_IN_LOG:
 *   testIfRunning | speakText <text> | cancelSpeech | brailleMessage <text>
 * Threads: whichever thread of the game calls; each call opens, writes and closes. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

static void log_call(const char* name, const wchar_t* text) {
    wchar_t path[MAX_PATH];
    if (!GetEnvironmentVariableW(L"DARKWELL_NVDA_STAND_IN_LOG", path, MAX_PATH)) return;
    char words[8192] = "";
    if (text) {
        int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, words, sizeof words - 1, NULL, NULL);
        words[n > 0 ? n - 1 : 0] = '\0';
        /* One call a line: a line break inside the text would read as a new call. */
        for (char* c = words; *c; ++c)
            if (*c == '\r' || *c == '\n') *c = ' ';
    }
    FILE* f = _wfopen(path, L"ab");
    if (!f) return;
    fprintf(f, text ? "%s %s\n" : "%s\n", name, words);
    fclose(f);
}

__declspec(dllexport) unsigned long __stdcall nvdaController_testIfRunning(void) {
    log_call("testIfRunning", NULL);
    return 0;
}

__declspec(dllexport) unsigned long __stdcall nvdaController_speakText(const wchar_t* text) {
    log_call("speakText", text ? text : L"");
    return 0;
}

__declspec(dllexport) unsigned long __stdcall nvdaController_cancelSpeech(void) {
    log_call("cancelSpeech", NULL);
    return 0;
}

__declspec(dllexport) unsigned long __stdcall nvdaController_brailleMessage(const wchar_t* text) {
    log_call("brailleMessage", text ? text : L"");
    return 0;
}
