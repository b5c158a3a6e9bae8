// The player's files: where the game keeps them, and every operation on them (read
// whole and bounded, replaced whole, tested, moved aside, removed). The shared logic
// is platform/files.cpp; each system's few calls (platform/file_system.h) are in
// posix/ and win32/, chosen by CMake. Paths are UTF-8 everywhere: on Windows every
// call here goes through the wide API, so a user folder such as C:\Users\José works.
#pragma once

#include <cstddef>
#include <string>

namespace darkwell {

// The player's settings file: $XDG_CONFIG_HOME/darkwell/settings.ini
// (~/.config/darkwell/settings.ini) on Linux, %APPDATA%\Darkwell\settings.ini on
// Windows. Empty when the environment names no place for it. A relative
// XDG_CONFIG_HOME is ignored, as the XDG rules say.
std::string settings_file();

// The story's save file: $XDG_STATE_HOME/darkwell/save.ini
// (~/.local/state/darkwell/save.ini) on Linux, %APPDATA%\Darkwell\save.ini on Windows.
// Empty when the environment names no place for it. A relative XDG_STATE_HOME is
// ignored, as the XDG rules say (the save would depend on the folder the game was
// started from).
std::string player_save_file();

// Creates the folders above the file `path` that are missing, private to the user.
// On failure returns false with `error` saying which folder and why.
bool make_folders_above(const std::string& path, std::string& error);

enum class FileRead {
    read,       // `text` holds the whole file
    missing,    // there is no such file
    too_large,  // a regular file larger than the limit: refused unread
    failed,     // not opened or not read: no permission, a folder, a pipe or a device...
};

// The whole of a regular file of at most `largest_file` bytes into `text`. Anything
// else is refused before it is read whole, with `problem` saying why ("it is a
// folder", "it is larger than 1024 KiB", "it could not be opened: Permission denied").
// Never waits on a pipe or a device.
FileRead read_whole_file(const std::string& path, std::size_t largest_file, std::string& text,
                         std::string& problem);

// Puts `text` in `path` at once: written to a file beside it, on disk, then moved over
// it, so a reader (or a crash) never sees half a file. The folder must exist.
bool replace_file(const std::string& path, const std::string& text, std::string& error);

// Whether `path` names a regular file.
bool is_regular_file(const std::string& path);

// Whether anything (a file, a folder, a link) is at `path`.
bool file_exists(const std::string& path);

enum class FileMove { moved, taken, failed };
// Renames `from` to `to` unless something is already at `to` (taken: nothing moved,
// nothing replaced). failed, with `error` saying why, when the system refuses.
FileMove move_file_unless_taken(const std::string& from, const std::string& to, std::string& error);

// Removes the file at `path`. True when it is gone (or was never there).
bool remove_file(const std::string& path, std::string& error);

}  // namespace darkwell
