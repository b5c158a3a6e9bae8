// The player's files: where the game keeps them and how one is replaced whole. One
// implementation per system (posix/, win32/), chosen by CMake.
#pragma once

#include <cstddef>
#include <string>

namespace darkwell {

// The player's settings file: $XDG_CONFIG_HOME/darkwell/settings.ini
// (~/.config/darkwell/settings.ini) on Linux, %APPDATA%\Darkwell\settings.ini on
// Windows. Empty when the environment names no place for it.
std::string settings_file();

// The story's save file: $XDG_STATE_HOME/darkwell/save.ini
// (~/.local/state/darkwell/save.ini) on Linux, %APPDATA%\Darkwell\save.ini on Windows.
// Empty when the environment names no place for it.
std::string player_save_file();

// Creates the folders above the file `path` that are missing, private to the user.
// On failure returns false with `error` saying which folder and why.
bool make_folders_above(const std::string& path, std::string& error);

enum class FileRead { read, missing, failed };

// The whole of a regular file of at most `largest_file` bytes into `text`; `missing`
// when there is no such file; `failed` with `problem` saying why (a folder, too large,
// unreadable).
FileRead read_whole_file(const std::string& path, std::size_t largest_file, std::string& text,
                         std::string& problem);

// Puts `text` in `path` at once: written to a file beside it, on disk, then moved over
// it, so a reader (or a crash) never sees half a file. The folder must exist.
bool replace_file(const std::string& path, const std::string& text, std::string& error);

// Whether `path` names a regular file.
bool is_regular_file(const std::string& path);

}  // namespace darkwell
