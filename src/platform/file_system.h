// The few calls each system makes for platform/files.cpp: what a path names, one
// folder made, and a file open for reading. posix/files.cpp and win32/files.cpp
// implement them; nothing outside platform/ includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace darkwell::file_system {

// The characters that separate folders in a path.
extern const char* const separators;

// Whether `dir` is a drive or the root of a share ("C:"), which is never made.
bool is_volume(const std::string& dir);

enum class Kind { missing, folder, regular, other };
// What is at `path`, following links.
Kind kind_of(const std::string& path);

// Makes one folder, private to the user; true when it is there afterwards as a
// folder (already there counts), else false with the system's reason in `why`.
bool make_folder(const std::string& dir, std::string& why);

// A file open for reading, closed when it goes.
class Reader {
public:
    Reader() = default;
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Opens `path` without waiting (a pipe with no writer does not block). missing when
    // nothing is there; failed with `problem` when it cannot be opened; else read, with
    // kind() and size() known.
    FileRead open(const std::string& path, std::string& problem);
    Kind kind() const { return kind_; }
    std::uint64_t size() const { return size_; }
    // Up to `n` bytes into `buffer`: the count, 0 at the end, -1 with `problem` on failure.
    long read(char* buffer, std::size_t n, std::string& problem);

private:
    std::intptr_t handle_ = -1;
    Kind kind_ = Kind::missing;
    std::uint64_t size_ = 0;
};

}  // namespace darkwell::file_system
