// The one clock through which the game sleeps and tells time. The programs use the
// real clock; tests install a fake one, so a 4 s hint cycle or a 1 s step costs
// no wall time.
#pragma once

#include <cstdint>

namespace darkwell {

class Clock {
public:
    virtual ~Clock() = default;
    virtual void sleep_ms(int ms) = 0;
    // Milliseconds since an arbitrary start; only differences mean anything.
    virtual std::int64_t now_ms() = 0;
};

// The clock in use (the real one unless a test has installed another).
Clock& game_clock();
// Installs `c` (nullptr restores the real clock). Not for use while game threads run.
void set_game_clock(Clock* c);

// Every pause of the game goes through here.
inline void dormir(int ms) { game_clock().sleep_ms(ms); }

}  // namespace darkwell
