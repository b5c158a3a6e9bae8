/*
 * Stands in for the C library's listen() and recv(): each forwards to the real function, while
 * globals set beforehand make one listen() fail or log recv() sizes.
 */
#include "recv_spy.h"

#include <dlfcn.h>
#include <sys/socket.h>

#include <cerrno>

namespace darkwell::test {
namespace {
bool recording = false;  // the socket tests run on one thread
std::vector<RecvCall> calls;
// An errno value; 0 means no failure is armed.
int listen_error = 0;
}  // namespace

void fail_next_listen(int error) { listen_error = error; }

void recv_spy_start() {
    calls.clear();
    recording = true;
}

std::vector<RecvCall> recv_spy_stop() {
    recording = false;
    return std::move(calls);
}

}  // namespace darkwell::test

extern "C" int listen(int fd, int backlog) {
    if (const int error = darkwell::test::listen_error) {
        // Disarmed before returning, so only this one call fails.
        darkwell::test::listen_error = 0;
        errno = error;
        return -1;
    }
    using Fn = int (*)(int, int);
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "listen"));
    return real(fd, backlog);
}

extern "C" ssize_t recv(int fd, void* buf, size_t len, int flags) {
    using Fn = ssize_t (*)(int, void*, size_t, int);
    // RTLD_NEXT looks past this definition; calling recv() by name here would recurse.
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "recv"));
    const ssize_t n = real(fd, buf, len, flags);
    if (darkwell::test::recording) {
        // A failed receive is recorded too, with -1 as got.
        darkwell::test::calls.push_back({static_cast<long>(len), static_cast<long>(n)});
    }
    return n;
}
