// The player's files, the logic every system shares (see platform/files.h): folders
// made one level at a time, and a whole file read within a bound. The system's own
// calls are in platform/file_system.h.
#include "platform/files.h"

#include "platform/file_system.h"

namespace darkwell {
namespace {

namespace fsys = file_system;

bool make_folders(const std::string& dir, std::string& error) {
    if (dir.empty()) return true;
    switch (fsys::kind_of(dir)) {
        case fsys::Kind::folder: return true;
        case fsys::Kind::missing: break;
        default: error = "cannot create folder " + dir + ": it is a file"; return false;
    }
    const auto sep = dir.find_last_of(fsys::separators);
    if (sep != std::string::npos && sep > 0 && !fsys::is_volume(dir.substr(0, sep)) &&
        !make_folders(dir.substr(0, sep), error))
        return false;
    std::string why;
    if (!fsys::make_folder(dir, why)) {
        error = "cannot create folder " + dir + ": " + why;
        return false;
    }
    return true;
}

}  // namespace

bool make_folders_above(const std::string& path, std::string& error) {
    const auto sep = path.find_last_of(fsys::separators);
    return sep == std::string::npos || sep == 0 || make_folders(path.substr(0, sep), error);
}

FileRead read_whole_file(const std::string& path, std::size_t largest_file, std::string& text,
                         std::string& problem) {
    problem.clear();
    fsys::Reader file;
    const FileRead opened = file.open(path, problem);
    if (opened != FileRead::read) return opened;
    // Refused on what the open file is, before a byte is read: the name may have
    // changed since any earlier look.
    if (file.kind() == fsys::Kind::folder) {
        problem = "it is a folder";
        return FileRead::failed;
    }
    if (file.kind() != fsys::Kind::regular) {
        problem = "it is not a regular file";
        return FileRead::failed;
    }
    const std::string too_large = "it is larger than " + std::to_string(largest_file >> 10) + " KiB";
    if (file.size() > largest_file) {
        problem = too_large;
        return FileRead::too_large;
    }
    text.clear();
    char buffer[4096];
    for (;;) {
        const long n = file.read(buffer, sizeof buffer, problem);
        if (n < 0) return FileRead::failed;
        if (n == 0) return FileRead::read;
        text.append(buffer, static_cast<std::size_t>(n));
        // It may be growing while it is read.
        if (text.size() > largest_file) {
            problem = too_large;
            text.clear();
            return FileRead::too_large;
        }
    }
}

bool is_regular_file(const std::string& path) { return fsys::kind_of(path) == fsys::Kind::regular; }

}  // namespace darkwell
