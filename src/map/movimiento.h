// One step of the hero: find the cell ahead (or behind), walk there over one
// step's time with the footstep clip and run the cell's story event, or refuse the
// step with a wall bump.
#pragma once

#include "map/mapa.h"

namespace darkwell {

// The axis a step runs along, from the forward vector the listener thread keeps:
// exactly one of the two is 1 or -1. The larger component wins, a tie goes to x.
struct StepAxis {
    int x_discreto = 0;
    int z_discreto = 0;
};
StepAxis step_axis();

// The cell whose square holds the point one step ahead along the step axis
// (behind, for a step back); an all-zero cell when none does. The grid is scanned
// row by row, so the first square that holds the point wins.
celda detect_colis_celda();

// Takes one step (or bump) in the direction up_down says, runs the cell's event,
// and sets usar_teclado back to 1.0. Walls stop the hero: a point ahead in a wall
// cell or off the grid is a bump. Does nothing once the chase has begun, and
// nothing at all in qtechapter.
void mover();

// Starts the next of the four wall-bump clips; does not wait.
void colision();

// The story event a step or a solid snake-warning cell runs. The map knows no story:
// the game installs accion_casilla at start-up; tests install it or a recorder
// (nullptr: steps run no event).
using CellEvent = int (*)(celda);
void set_cell_event(CellEvent event);

}  // namespace darkwell
