// What the link's socket tests share on every system: a server with a client
// connected to it, what an operation threw, and the system's own part that the
// suite (socket_test.cpp) is written against: socket_posix.cpp on Linux,
// socket_win32.cpp on Windows (each with the tests only its system can make).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "socket.h"

namespace darkwell::test {

// ---- The system's part ---------------------------------------------------------
// The local port `s` is bound to.
int local_port(SocketHandle s);
// Whether `s` is still an open socket (descriptor) of this process.
bool is_open(SocketHandle s);
// Waits (boundedly) until `s` has at least `n` bytes to read: loopback delivery is
// quick but not instantaneous. Fails the test when they never come.
void wait_for_bytes(SocketHandle s, unsigned long n);
// How many descriptors the process holds, where the system can tell (Linux).
std::optional<int> open_handles();

// The system's texts: a send to a peer that has gone (either may come first), a send
// on a closed socket, a connection refused; and a host no lookup finds, with the
// text it throws ("" where only a text is promised, not which).
std::vector<std::string> peer_gone_texts();
std::string closed_socket_text();
std::string refused_text();
struct UnknownHost {
    std::string host;
    std::string text;
};
UnknownHost unknown_host();

// ---- Shared ----------------------------------------------------------------------
// What a constructor or operation threw: a `const char*` or a std::string.
struct Thrown {
    bool as_c_string = false;
    bool as_string = false;
    std::string text;
};

template <class F>
Thrown thrown_by(F&& f) {
    Thrown t;
    try {
        f();
    } catch (const char* s) {
        t.as_c_string = true;
        t.text = s;
    } catch (const std::string& s) {
        t.as_string = true;
        t.text = s;
    }
    return t;
}

// A server, a client connected to it and the server's end of that connection.
struct Link {
    explicit Link(TypeSocket server_type = BlockingSocket)
        : server(0, 5, server_type),
          client("127.0.0.1", local_port(server.handle())),
          accepted(server.Accept()) {}

    SocketServer server;
    SocketClient client;
    std::unique_ptr<Socket> accepted;
};

// The descriptors held are as many as `before` (plus `more`), where the system tells.
inline void expect_handles(std::optional<int> before, int more, const std::string& what) {
    const std::optional<int> now = open_handles();
    if (before && now) {
        EXPECT_EQ(*now, *before + more) << what;
    }
}

}  // namespace darkwell::test
