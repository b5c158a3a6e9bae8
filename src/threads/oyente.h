// The listener thread: the listener follows the hero, its orientation from the
// heading and its position from the hero's, every 10 ms while either moves, and
// asleep while nothing does; the fixed-gain loops get the ambience balance and the
// rear cue (placement/placement.h) here.
#pragma once

namespace darkwell {

// The listener thread's body; never returns.
void thread_AUDIO();

// Rewrites the at vector of oyente_orientacion (elements 0 and 2) from angulo.
void update_orientation();

// Hands the hero's position, velocity and orientation to the sound library at once
// (start-up, before the listener thread's passes take over).
void set_listener_from_hero();

inline constexpr int listener_period_ms = 10;

// What the listener thread handed the sound library last (orientation, position).
struct ListenerHanded {
    bool any = false;
    float values[9] = {};
};

// One pass of the listener thread without its sleep: the orientation from the
// heading, then orientation and position handed to the sound library when they differ
// from `last` (the footsteps' source placed with the ear), then the ambience balance
// of the loops that start at a fixed gain.
// Returns whether it changed anything (then the thread looks again one period later;
// otherwise it sleeps until the scene changes).
bool listener_pass(ListenerHanded& last);
// The same pass handing everything, as on a thread's first pass.
void listener_pass();

// Gives the fixed-gain loops (fire, carried torch, shine, river) their start gain
// times the ambience balance, and the fire and the shine the rear cue as well: once
// for each new clip, each change of the balance and each time the loop passes
// behind the hero or back in front. Part of every listener pass. Returns whether it
// set a gain.
bool balance_loops();

}  // namespace darkwell
