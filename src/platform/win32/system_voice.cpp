// Windows: no system speech yet (a screen reader, then SAPI, would be tried here in
// turn). The speech worker finds it unreachable: the game's voice speaks, and says so.
#include "platform/system_voice.h"

namespace darkwell {

std::unique_ptr<SystemVoice> open_system_voice(int) { return nullptr; }

}  // namespace darkwell
