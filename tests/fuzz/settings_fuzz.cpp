// Any bytes as a settings file: the parser never crashes, reads past its input or
// overflows (ASan, UBSan), and on a file it reads whole, a save's update keeps its
// promises: the values written read back, every other value and every unknown line
// stays, and an update that names no key changes no byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/settings.h"

using namespace darkwell;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Settings within their ranges, and a set of keys, from a few bytes of the input.
PlayerSettings settings_from(const std::uint8_t* data, std::size_t size, unsigned& keys) {
    std::uint8_t b[4] = {};
    for (std::size_t i = 0; i < 4 && i < size; ++i) b[i] = data[size - 1 - i];
    PlayerSettings s;
    s.master_db = master_db_min + b[0] % (master_db_max - master_db_min + 1);
    s.ambience_db = ambience_db_min + b[1] % (ambience_db_max - ambience_db_min + 1);
    s.compass_clicks = b[2] & 1;
    s.captions = b[2] & 2;
    s.hrtf = b[2] & 4;
    keys = b[3] & all_setting_keys;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const SettingsRead read = parse_settings_text(text);
    check(read.problem.empty() == (read.problem_line == 0) || read.problem == "it could not be read");
    if (!read.problem.empty()) {
        check(read.settings == PlayerSettings{});
        return 0;
    }
    check(read.text == text);
    unsigned keys = 0;
    const PlayerSettings s = settings_from(data, size, keys);

    check(update_settings_text(text, s, 0) == text);
    const SettingsRead all = parse_settings_text(update_settings_text(text, s, all_setting_keys));
    check(all.problem.empty() && all.settings == s && all.warnings == read.warnings);

    // Only the keys named change; the others keep the file's values.
    const std::string updated = update_settings_text(text, s, keys);
    const SettingsRead some = parse_settings_text(updated);
    check(some.problem.empty() && some.warnings == read.warnings);
    check((differing_keys(some.settings, s) & keys) == 0);
    check((differing_keys(some.settings, read.settings) & ~keys) == 0);

    check(parse_settings_text(format_settings(s)).settings == s);
    return 0;
}
