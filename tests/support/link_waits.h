// Tells a test when one of its threads is inside a wait of the link: every wait of
// the network and serial links looks at the game's stop request before each of its
// slices (the system's wait of 50 ms), and this test program counts those looks
// (the link's calls of throw_if_stopping, wrapped at link time: see CMakeLists.txt).
// A thread that has looked twice more than it can have found something ready has
// waited a whole slice with nothing ready and is still waiting: it is blocked, and a
// stop requested now arrives while its wait is under way. (A wait with nothing ready:
// two looks; a blocking receive of a line with k bytes already waiting: k + 2.)
#pragma once

namespace darkwell::test {

// The looks of the calling thread count from now on (for the rest of its life).
void watch_this_thread();
// The looks of watched threads so far.
int link_looks();
// Waits (a bound against a hang only) until watched threads have looked `n` times
// more than `since`; false when they never did.
bool wait_for_link_looks(int since, int n = 2);

}  // namespace darkwell::test
