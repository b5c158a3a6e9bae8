// Windows: no system speech yet. The caller falls back to the game's voice and says so.
#include "platform/system_voice.h"

namespace darkwell {

std::unique_ptr<SystemVoice> open_system_voice(int) { return nullptr; }

}  // namespace darkwell
