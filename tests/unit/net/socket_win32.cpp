// The Windows part of the socket tests: the system's helpers the shared suite
// (socket_test.cpp) is written against, with Winsock's own texts, and what only
// Winsock has: started by the first socket of the process, cleaned up by the last.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/win32/wide.h"
#include "socket.h"
#include "socket_fixture.h"

namespace darkwell::test {

int local_port(SocketHandle s) {
    sockaddr_in a{};
    int len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

bool is_open(SocketHandle s) {
    int type = 0;
    int len = sizeof type;
    return ::getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &len) == 0;
}

void wait_for_bytes(SocketHandle s, unsigned long n) {
    u_long waiting = 0;
    for (int i = 0; i < 2000; ++i) {
        if (::ioctlsocket(s, FIONREAD, &waiting) == 0 && waiting >= n) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    FAIL() << "only " << waiting << " of " << n << " bytes arrived";
}

// Windows has no descriptor table to count that Wine keeps as Windows does.
std::optional<int> open_handles() { return std::nullopt; }

std::vector<std::string> peer_gone_texts() { return {error_text(WSAECONNRESET), error_text(WSAECONNABORTED)}; }
std::string closed_socket_text() { return error_text(WSAENOTSOCK); }
std::string refused_text() { return error_text(WSAECONNREFUSED); }
// A name no resolver finds (.invalid is reserved for that); its text is the system's.
UnknownHost unknown_host() { return {"no-such-host.invalid", ""}; }

namespace {

// Winsock is there while a socket is, and only then: the first socket starts it, the
// last one cleans it up, once each.
TEST(WinsockSocket, WinsockLivesAsLongAsTheSockets) {
    ASSERT_EQ(Socket::live_count(), 0);
    auto winsock_up = [] {
        const SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (probe == INVALID_SOCKET) return WSAGetLastError() != WSANOTINITIALISED;
        ::closesocket(probe);
        return true;
    };
    EXPECT_FALSE(winsock_up()) << "nothing started it yet";
    {
        auto server = std::make_unique<SocketServer>(0, 1);
        EXPECT_TRUE(winsock_up());
        Socket copy(*server);
        server.reset();
        EXPECT_TRUE(winsock_up()) << "a copy still holds it";
    }
    EXPECT_FALSE(winsock_up()) << "the last socket cleaned it up";
    for (int i = 0; i < 3; ++i) {  // and again, as often as sockets come and go
        Link link;
        link.client.SendLine("again");
        EXPECT_EQ(link.accepted->ReceiveLine(), "again\n");
    }
    EXPECT_FALSE(winsock_up());
}

}  // namespace
}  // namespace darkwell::test
