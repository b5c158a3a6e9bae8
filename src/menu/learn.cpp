#include "menu/learn.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "clip_table.h"
#include "core/loops.h"
#include "core/state.h"
#include "guide/guide.h"  // beacon_gain

namespace darkwell::menu {
namespace {

// The level each sound has in the game (its clip's gain there): an ambience loop's
// start gain in the full game (core/loops.h), the beacon's, the companion's lines at
// 1; 0.5 otherwise.
float game_gain(std::string_view id) {
    if (const AmbienceLoop* loop = ambience_loop(id)) return loop->gain[0];
    if (id == "beacon") return beacon_gain;
    if (id.rfind("linea_", 0) == 0) return 1.0f;
    return 0.5f;
}

// The ambience loops that stand at a place of the stage, and the beacon.
bool rear_attenuated(std::string_view id) {
    if (const AmbienceLoop* loop = ambience_loop(id)) return loop->rear_cue_from != nullptr;
    return id == "beacon";
}

// The one-shot sounds the game plays at the hero or at his head (his steps, a wall
// bump, a tick or a knock); the beacon sounds at the goal.
bool heard_at_the_hero(std::string_view id, const char* kind) {
    return std::strcmp(kind, "effect") == 0 && id != "beacon";
}

}  // namespace

const std::vector<LearnSound>& learn_sounds() {
    static const std::vector<LearnSound> list = [] {
        std::vector<LearnSound> l;
        constexpr std::string_view prefix = "learn_";
        for (int i = 0; i < clip::count; ++i) {
            const std::string_view id = clip::ids[i];
            if (id.rfind(prefix, 0) != 0) continue;
            const std::string_view target = id.substr(prefix.size());
            for (int j = 0; j < clip::count; ++j) {
                if (target != clip::ids[j]) continue;
                l.push_back({clip::all[i], clip::captions[i], clip::all[j], clip::ids[j],
                             std::strcmp(clip::kinds[j], "loop") == 0, rear_attenuated(target), game_gain(target),
                             heard_at_the_hero(target, clip::kinds[j])});
            }
        }
        return l;
    }();
    return list;
}

AroundTheHead around_the_head(int t_ms, int turn_ms, float radius) {
    const double turn = 2.0 * 3.14159265358979 * (static_cast<double>(t_ms) / turn_ms);
    const float x = static_cast<float>(radius * std::sin(turn));
    const float z = static_cast<float>(-radius * std::cos(turn));
    return {x, z, z > 0.01f * radius ? rear_cue_gain : 1.0f};  // exactly beside the head is not behind
}

}  // namespace darkwell::menu
