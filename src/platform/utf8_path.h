// std::filesystem paths made from the game's UTF-8 strings and back. A path made from
// a plain std::string reads it in the system's narrow encoding, which on Windows is
// not UTF-8 (a folder "José" came back as "JosÃ©"); these go through char8_t instead.
#pragma once

#include <filesystem>
#include <string>

namespace darkwell {

inline std::filesystem::path path_from_utf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace darkwell
