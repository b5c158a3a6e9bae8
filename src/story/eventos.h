// The story of the exploration stage, told by cell events: entering a cell (or
// bumping a solid snake-warning cell) runs the event of the cell's type.
#pragma once

#include "map/mapa.h"

namespace darkwell {

// Runs the event of `casilla.tipo`; always returns 0. Does nothing once the chase
// has begun. The way-out event starts the chase and never returns.
int accion_casilla(celda casilla);

}  // namespace darkwell
