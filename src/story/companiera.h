// The companion: her cell, and her one move toward the hero.
//
// Her cell: the hint thread widens it while she waits with the torch, so
// that a lost player who walks toward her voice reaches her; once she has handed the
// torch over it goes back to its normal half-width, or it would swallow the steps
// onto the water cell south-east of her and the way out could never be reached.
#pragma once

#include "map/mapa.h"

namespace darkwell {

// The grid cell under the companion (row from her z, column from her x), or
// nullptr if she stands outside the grid.
CeldaCompartida* companion_cell();

// The hero has taken the torch from the companion.
bool torch_handed_over();

// Half-width of the companion's cell during the torch hints, and its normal one.
float companion_cell_wide_radius();
float companion_cell_normal_radius();

// Widens the companion's cell, unless the torch has been handed over.
void widen_companion_cell();
// Puts the companion's cell back to its normal half-width once the torch has been
// handed over (nothing before that).
void narrow_companion_cell_after_handover();

// Moves the companion three quarters of the way from her start toward the hero
// (halfway, then halfway again). No part of either program calls it.
void acercar_companiera();

}  // namespace darkwell
