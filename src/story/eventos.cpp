#include "story/eventos.h"

namespace darkwell {

int accion_casilla(celda) { return 0; }

}  // namespace darkwell
