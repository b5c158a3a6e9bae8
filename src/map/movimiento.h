// One step of the hero: find the cell ahead (or behind), walk there over one
// step's time with the footstep clip and run the cell's story event, or refuse the
// step with a wall bump.
#pragma once

#include "map/mapa.h"

namespace darkwell {

// The cell whose square holds the point one step ahead along the step axis
// (behind, for a step back); an all-zero cell when none does.
celda detect_colis_celda();

// Takes one step (or bump) in the direction up_down says, runs the cell's event,
// and sets usar_teclado back to 1.0. Does nothing once the chase has begun, and
// nothing at all in qtechapter.
void mover();

// Starts the next of the four wall-bump clips; does not wait.
void colision();

}  // namespace darkwell
