#include "chase/qte.h"

#include "core/exit.h"

namespace darkwell {

void QTE() { terminar(0); }
void flujoQte() {}

}  // namespace darkwell
