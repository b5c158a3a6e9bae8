#include "input/keys.h"

namespace darkwell {

Relaxed<int> key[KEY_COUNT];

void release_all_keys() {
    for (auto& k : key) k = 0;
}

}  // namespace darkwell
