#include "threads/avisos.h"

namespace darkwell {

void thread_AVISOS(void*) {}

}  // namespace darkwell
