// Where the story wants the hero to go next. One table, beside the story, reads the
// story's flags and says the goal and its place on the stage, so that G, the beacon
// and anything after them agree, and a new event gets its goal in one place.
//
// The goals, in the story's order: the beetles (the emerald beetle's cell); the row
// where the torch is made (its cell in the hero's column); the companion while she
// holds the lit torch; the snakes' nest once he carries it; the talisman once they
// have fled; the lever by the door where they came in; the water once the door has
// shut. None in the chase, nor in the chase chapter.
#pragma once

#include <vector>

namespace darkwell {

enum class Meta { ninguna, escarabajos, antorcha, companiera, serpientes, talisman, palanca, agua };

struct Objetivo {
    Meta meta = Meta::ninguna;
    float x = 0.0f;  // the place, in scene coordinates (x right, z toward the viewer)
    float z = 0.0f;
};

// The goal now, from the story's state and (for the goals that are a whole row) the
// hero's column.
Objetivo objetivo_actual();

// The words that name a goal in G's sentence ("The beetles:"), or nullptr for none.
const char* goal_name_clip(Meta meta);

// Where a place lies from the hero, in whole cells along the two ways his steps go:
// `ahead` along the axis Up steps on (negative: behind him), `right` square to it
// (negative: to his left). The axis is his step axis (map/movimiento.h), so the legs
// are the presses that take him there: `ahead` steps, a quarter turn, `right` steps.
struct GoalLegs {
    int ahead;
    int right;
};
struct StepAxis;
GoalLegs goal_legs(const StepAxis& axis, float hero_x, float hero_z, float x, float z);

// G's words for the place: "right here." in his own cell; the way and the steps when it
// lies on the line he faces or square to it ("straight ahead," "thirteen steps away.");
// both legs when it lies off that line ("twelve steps ahead," "then four to your
// right."), so that a goal to one side is never heard as straight ahead.
std::vector<const char*> goal_place_clips(const GoalLegs& legs);

}  // namespace darkwell
