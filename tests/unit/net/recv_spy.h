// Records the sizes of the recv() calls that the socket code makes, so a test can
// see how a read was cut into pieces; and makes listen() fail on request. This test
// program supplies its own recv() and listen(), which forward to the C library's.
#pragma once

#include <vector>

namespace darkwell::test {

struct RecvCall {
    long asked;
    long got;
};

// Starts recording (and forgets earlier calls).
void recv_spy_start();
// Stops recording and returns the calls made since recv_spy_start().
std::vector<RecvCall> recv_spy_stop();

// The next listen() call fails with `error` (and listens on nothing).
void fail_next_listen(int error);

}  // namespace darkwell::test
