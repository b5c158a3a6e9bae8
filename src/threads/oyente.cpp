#include "threads/oyente.h"

namespace darkwell {

void thread_AUDIO(void*) {}
void atenuar_atras() {}
void acercar_companiera() {}

}  // namespace darkwell
