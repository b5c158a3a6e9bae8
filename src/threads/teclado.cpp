#include "threads/teclado.h"

namespace darkwell {

void thread_TECLADO(void*) {}

}  // namespace darkwell
