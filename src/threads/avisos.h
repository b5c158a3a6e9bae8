// The companion's repeated hints: the talisman hints while the hero carries it,
// the torch hints while she waits for him to take the torch.
#pragma once

namespace darkwell {

// The hint thread's body; never returns in fullgame, returns at once in qtechapter.
void thread_AVISOS();

}  // namespace darkwell
