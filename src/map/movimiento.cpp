#include "map/movimiento.h"

namespace darkwell {

celda detect_colis_celda() { return celda{}; }
void mover() {}
void colision() {}

}  // namespace darkwell
