// A new, empty folder under the system's temporary folder, for a test's files, on
// Linux and on Windows. The path uses '/' between its parts (Windows takes either).
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace darkwell::test {

// Empty when no folder could be made.
inline std::string make_temp_folder(const std::string& stem) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) return {};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path p = base / (stem + "-" + std::to_string(random()));
        if (fs::create_directory(p, ec)) return p.generic_string();
    }
    return {};
}

}  // namespace darkwell::test
