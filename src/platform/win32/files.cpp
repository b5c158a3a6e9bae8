// The player's files on Windows (see platform/files.h): %APPDATA%\Darkwell, the
// system's calls for platform/files.cpp, a replace by MoveFileEx after
// FlushFileBuffers. Every path is UTF-8 (either slash) made wide for the W calls.
#include <windows.h>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/win32/wide.h"

namespace darkwell {
namespace {

// The variable is read wide and then narrowed to UTF-8, so a user name outside the system's narrow
// code page survives. An unset or empty APPDATA gives an empty path.
std::string in_appdata(const char* file) {
    const wchar_t* appdata = _wgetenv(L"APPDATA");
    if (appdata == nullptr || appdata[0] == L'\0') return "";
    return narrow(appdata) + "\\Darkwell\\" + file;
}

}  // namespace

std::string settings_file() { return in_appdata("settings.ini"); }

std::string player_save_file() { return in_appdata("save.ini"); }

namespace file_system {

const char* const separators = "/\\";

// Looks only at the last character: "C:" is a volume, while "C:\Users" is not.
bool is_volume(const std::string& dir) { return !dir.empty() && dir.back() == ':'; }

Kind kind_of(const std::string& path) {
    const DWORD a = GetFileAttributesW(widen(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return Kind::missing;
    if (a & FILE_ATTRIBUTE_DIRECTORY) return Kind::folder;
    return (a & FILE_ATTRIBUTE_DEVICE) ? Kind::other : Kind::regular;
}

bool make_folder(const std::string& dir, std::string& why) {
    if (CreateDirectoryW(widen(dir).c_str(), nullptr)) return true;
    // Saved at once, because kind_of makes a system call of its own that could overwrite the last
    // error. As on Linux, an existing folder is success and an existing file is not.
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS && kind_of(dir) == Kind::folder) return true;
    why = error_text(code);
    return false;
}

Reader::~Reader() {
    // -1 is INVALID_HANDLE_VALUE seen as an integer, and here it means that there is nothing to
    // close.
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

// All three share modes are granted, so reading does not stop another program from writing,
// renaming or deleting the file. As on Linux, success means opened and classified, not yet read.
FileRead Reader::open(const std::string& path, std::string& problem) {
    // FILE_FLAG_BACKUP_SEMANTICS opens a folder too, so that it is refused as one.
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // Windows has one code for a missing file and another for a missing folder above it; both
        // mean that there is no such file.
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return FileRead::missing;
        problem = "it could not be opened: " + error_text(code);
        return FileRead::failed;
    }
    // Stored before the checks below, so the destructor closes the handle even when they fail.
    handle_ = reinterpret_cast<std::intptr_t>(h);
    BY_HANDLE_FILE_INFORMATION info;
    // Asked first, because the by-handle information exists for files on disk, not for a pipe or a
    // console. For those only kind_ is set.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        kind_ = Kind::other;
    } else if (!GetFileInformationByHandle(h, &info)) {
        problem = "it could not be opened: " + error_text(GetLastError());
        return FileRead::failed;
    } else {
        kind_ = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::folder : Kind::regular;
        // The size comes in two 32-bit halves, and the high one is widened before the shift, which
        // would otherwise be undefined. High 1 and low 0 give 4294967296 bytes.
        size_ = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    }
    return FileRead::read;
}

long Reader::read(char* buffer, std::size_t n, std::string& problem) {
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, static_cast<DWORD>(n), &got, nullptr)) {
        problem = "it could not be read: " + error_text(GetLastError());
        return -1;
    }
    // A successful read of 0 bytes is the end of the file.
    return static_cast<long>(got);
}

}  // namespace file_system

bool replace_file(const std::string& path, const std::string& text, std::string& error) {
    const std::string tmp = path + ".tmp." + std::to_string(GetCurrentProcessId());
    const std::wstring wtmp = widen(tmp);
    // Share mode 0 keeps other programs out while the text is being written, and CREATE_ALWAYS
    // empties a leftover file of the same name.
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
    // Taken before CloseHandle, which may change the last error.
    DWORD code = ok ? 0 : GetLastError();
    // The handle must be closed before the move: it shares nothing, so the file could not be
    // renamed while it is open.
    CloseHandle(h);
    if (ok && !MoveFileExW(wtmp.c_str(), widen(path).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        code = GetLastError();
    }
    if (!ok) {
        // The target has not been replaced at this point; only the temporary file is removed.
        error = "cannot write " + path + ": " + error_text(code);
        DeleteFileW(wtmp.c_str());
    }
    return ok;
}

// Folders count as well, since any readable attributes will do.
bool file_exists(const std::string& path) {
    return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

FileMove move_file_unless_taken(const std::string& from, const std::string& to, std::string& error) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails rather than replace.
    if (MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_WRITE_THROUGH)) return FileMove::moved;
    const DWORD code = GetLastError();
    // Both codes mean that the name is in use, which the caller gets as an answer of its own, with
    // `error` left untouched.
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return FileMove::taken;
    error = error_text(code);
    return FileMove::failed;
}

bool remove_file(const std::string& path, std::string& error) {
    if (DeleteFileW(widen(path).c_str())) return true;
    const DWORD code = GetLastError();
    // A missing file or a missing folder above it already is the wanted result, so removing twice
    // succeeds.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
    error = error_text(code);
    return false;
}

}  // namespace darkwell
