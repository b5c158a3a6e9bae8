// The listener follows the hero: its orientation from the heading and its position
// from the hero's, every 10 ms; ambient loops behind the hero play at half gain.
#pragma once

namespace darkwell {

// The listener thread's body; never returns.
void thread_AUDIO(void* arg);

// One pass of the rear attenuation (called from the main loop).
void atenuar_atras();

// Moves the companion three quarters of the way from her start toward the hero.
void acercar_companiera();

}  // namespace darkwell
