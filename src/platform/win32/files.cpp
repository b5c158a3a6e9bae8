// The player's files on Windows (see platform/files.h): %APPDATA%\Darkwell, and a
// replace by MoveFileEx after FlushFileBuffers. Paths are UTF-8 with either slash.
#include "platform/files.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace darkwell {
namespace {

bool is_folder(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool make_folders(const std::string& dir, std::string& error) {
    if (dir.empty()) return true;
    const std::wstring wdir = widen(dir);
    if (is_folder(wdir)) return true;
    if (GetFileAttributesW(wdir.c_str()) != INVALID_FILE_ATTRIBUTES) {
        error = "cannot create folder " + dir + ": it is a file";
        return false;
    }
    const auto sep = dir.find_last_of("/\\");
    // Stop at a drive ("C:") or a share's root: those are never made.
    if (sep != std::string::npos && sep > 0 && dir[sep - 1] != ':' &&
        !make_folders(dir.substr(0, sep), error))
        return false;
    if (!CreateDirectoryW(wdir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        error = "cannot create folder " + dir + ": " + error_text(GetLastError());
        return false;
    }
    return true;
}

}  // namespace

std::string settings_file() {
    const wchar_t* appdata = _wgetenv(L"APPDATA");
    if (appdata == nullptr || appdata[0] == L'\0') return "";
    return narrow(appdata) + "\\Darkwell\\settings.ini";
}

std::string player_save_file() {
    const wchar_t* appdata = _wgetenv(L"APPDATA");
    if (appdata == nullptr || appdata[0] == L'\0') return "";
    return narrow(appdata) + "\\Darkwell\\save.ini";
}

bool make_folders_above(const std::string& path, std::string& error) {
    const auto sep = path.find_last_of("/\\");
    return sep == std::string::npos || make_folders(path.substr(0, sep), error);
}

FileRead read_whole_file(const std::string& path, std::size_t largest_file, std::string& text,
                         std::string& problem) {
    const std::wstring wpath = widen(path);
    const DWORD attributes = GetFileAttributesW(wpath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return FileRead::missing;
        problem = error_text(code);
        return FileRead::failed;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        problem = "it is a folder";
        return FileRead::failed;
    }
    HANDLE h = CreateFileW(wpath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        problem = "it could not be opened: " + error_text(GetLastError());
        return FileRead::failed;
    }
    text.clear();
    char buffer[4096];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
            problem = "it could not be read: " + error_text(GetLastError());
            break;
        }
        if (n == 0) break;
        text.append(buffer, n);
        if (text.size() > largest_file) {
            problem = "it is larger than " + std::to_string(largest_file >> 10) + " KiB";
            break;
        }
    }
    CloseHandle(h);
    return problem.empty() ? FileRead::read : FileRead::failed;
}

bool replace_file(const std::string& path, const std::string& text, std::string& error) {
    const std::string tmp = path + ".tmp." + std::to_string(GetCurrentProcessId());
    const std::wstring wtmp = widen(tmp);
    HANDLE h = CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = "cannot write " + tmp + ": " + error_text(GetLastError());
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        DWORD n = 0;
        ok = WriteFile(h, text.data() + done, static_cast<DWORD>(text.size() - done), &n, nullptr) && n > 0;
        done += n;
    }
    // Written and on disk before the move, so the file is never found half-written.
    ok = ok && FlushFileBuffers(h);
    DWORD code = ok ? 0 : GetLastError();
    CloseHandle(h);
    if (ok && !MoveFileExW(wtmp.c_str(), widen(path).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        code = GetLastError();
    }
    if (!ok) {
        error = "cannot write " + path + ": " + error_text(code);
        DeleteFileW(wtmp.c_str());
    }
    return ok;
}

bool is_regular_file(const std::string& path) {
    const DWORD a = GetFileAttributesW(widen(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace darkwell
