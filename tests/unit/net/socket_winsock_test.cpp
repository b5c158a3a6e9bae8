// The link's TCP sockets on Winsock, over the loopback interface: lines and bytes
// both ways, every byte of a large send, waits that end when the game stops, the
// system's texts for failures, Winsock started by the first socket and cleaned up by
// the last, and the sharing of one connection by copies.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "core/clock.h"
#include "platform/win32/wide.h"
#include "socket.h"

namespace darkwell {
namespace {

// Finds the port the system picked for a server made with port 0, so that a client can connect to
// it. getsockname gives it in network byte order, hence ntohs; if the call fails, the zeroed
// address makes the result 0.
int local_port(SocketHandle s) {
    sockaddr_in a{};
    int len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// Whether `s` is still an open socket of this process.
bool is_open(SocketHandle s) {
    int type = 0;
    int len = sizeof type;
    // Reading SO_TYPE changes nothing on the socket and fails once the handle is closed. Ask
    // before opening another socket, since a new one may be given the same number.
    return ::getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &len) == 0;
}

// What a call threw. Both flags false and an empty text mean that it threw nothing. The two flags
// are kept apart because the server side throws a const char* and the client side a std::string.
struct Thrown {
    bool as_c_string = false;
    bool as_string = false;
    std::string text;
};

// Runs `f` on the calling thread and records a const char* or std::string it throws. Any other
// exception passes through to the caller.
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

// One connection over loopback, with both ends held by the test. The member order matters: the
// server must listen before the client connects, and Accept comes last. One thread is enough,
// because the system completes the connection from the backlog before Accept takes it.
struct Link {
    explicit Link(TypeSocket server_type = BlockingSocket)
        : server(0, 5, server_type),
          client("127.0.0.1", local_port(server.handle())),
          accepted(server.Accept()) {}

    SocketServer server;
    SocketClient client;
    std::unique_ptr<Socket> accepted;
};

// Waits (boundedly) for `n` bytes to be readable on `s`: loopback delivery is quick
// but not instantaneous.
void wait_for_bytes(SocketHandle s, unsigned long n) {
    u_long waiting = 0;
    for (int i = 0; i < 2000; ++i) {
        // FIONREAD counts the waiting bytes without taking them, so the test can still receive
        // them.
        if (::ioctlsocket(s, FIONREAD, &waiting) == 0 && waiting >= n) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Reached after 2000 tries of 2 ms, some 4 s. FAIL leaves only this function; the calling test
    // goes on with its next line.
    FAIL() << "only " << waiting << " of " << n << " bytes arrived";
}

TEST(WinsockSocket, ServerAndClientExchangeLinesAndBytes) {
    Link link;
    ASSERT_NE(link.accepted, nullptr);
    link.client.SendLine("hello");
    link.client.SendLine("world");
    EXPECT_EQ(link.accepted->ReceiveLine(), "hello\n");
    EXPECT_EQ(link.accepted->ReceiveLine(), "world\n");

    // The length is given because the text holds a zero byte: a, zero, b, newline and 0xff make 5.
    // Without it the string would end after the a.
    const std::string bytes("a\0b\n\xff", 5);
    link.accepted->SendBytes(bytes);
    // ReceiveBytes takes what is there and does not wait for more, so all 5 bytes must have
    // arrived first.
    wait_for_bytes(link.client.handle(), 5);
    EXPECT_EQ(link.client.ReceiveBytes(), bytes);
    EXPECT_EQ(link.client.ReceiveBytes(), "") << "nothing more waiting";
}

// A blocking receive waits for the rest of a line that comes in pieces, and gives
// what came before the peer closed.
TEST(WinsockSocket, ABlockingReceiveWaitsForTheWholeLine) {
    Link link;
    std::thread writer([&] {
        link.client.SendBytes("ab");
        // The pause lets the receive meet "ab" with no newline yet. The expected lines are the
        // same if the pieces arrive together.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        link.client.SendBytes("c\nde");
        link.client.Close();
    });
    // "ab" and "c\n" make the first line; "de" stays for the next receive, which ends at the close
    // instead of at a newline.
    EXPECT_EQ(link.accepted->ReceiveLine(), "abc\n");
    writer.join();
    EXPECT_EQ(link.accepted->ReceiveLine(), "de");
    EXPECT_EQ(link.accepted->ReceiveLine(), "");
}

// Far more than the socket takes at once, read slowly by the peer: every byte
// arrives, once and in order.
TEST(WinsockSocket, EveryByteIsSentWhenTheSocketTakesOnlyPartOfThem) {
    Link link;
    std::string data(8 << 20, '\0');
    // The first term repeats every 256 bytes; the second grows by one every 4099, so that a lost
    // or doubled block shows. Byte 0 is 0, while byte 8192 is 0 + 1 = 1.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + i / 4099);
    std::string got;
    // The peer must read on its own thread, as the 8 MiB do not fit in the buffers and the send
    // needs them drained. It takes at most 1000 bytes at a time, so at least 8389 reads.
    std::thread reader([&] {
        char buf[1000];
        const SOCKET s = link.accepted->handle();
        while (got.size() < data.size()) {
            fd_set r;
            // select overwrites the set with its result, so it is filled again for each round.
            FD_ZERO(&r);
            FD_SET(s, &r);
            timeval limit{10, 0};  // everything sent arrives long before this
            if (::select(0, &r, nullptr, nullptr, &limit) <= 0) break;
            const int n = ::recv(s, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
    });
    Thrown t = thrown_by([&] { link.client.SendBytes(data); });
    // `got` belongs to the reader until this join; only then may it be compared.
    reader.join();
    EXPECT_EQ(t.text, "");
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data) << "the bytes arrived changed";
}

TEST(WinsockSocket, SendingToAPeerThatHasGoneThrowsTheSystemsText) {
    Link link;
    link.accepted.reset();
    Thrown t;
    // The first sends may succeed, because the peer's refusal comes back later. The loop repeats
    // until one throws, at most 1000 times.
    for (int i = 0; i < 1000 && t.text.empty(); ++i) {
        t = thrown_by([&] { link.client.SendLine("anyone?"); });
        if (t.text.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(t.as_string);
    EXPECT_TRUE(t.text == error_text(WSAECONNRESET) || t.text == error_text(WSAECONNABORTED)) << t.text;
}

TEST(WinsockSocket, EveryWaitEndsWhenTheGameStops) {
    struct Case {
        const char* what;
        std::function<void(Link&)> wait;
        // Gives the wait what it is waiting for if the stop did not end it. Otherwise ended.get()
        // would block for good and hang the test.
        std::function<void(Link&)> let_go;
    };
    const std::string plenty(64 << 20, 'x');
    const Case cases[] = {
        {"a send to a peer that reads nothing", [&](Link& l) { l.client.SendBytes(plenty); },
         [](Link& l) { l.accepted->Close(); }},
        {"a blocking receive", [](Link& l) { l.client.ReceiveLine(); },
         [](Link& l) { l.accepted->SendLine("late"); }},
        {"a blocking accept", [](Link& l) { delete l.server.Accept(); },
         [](Link& l) { SocketClient late("127.0.0.1", local_port(l.server.handle())); }},
        {"a blocking select", [](Link& l) { SocketSelect wait(&l.client, nullptr, BlockingSocket); },
         [](Link& l) { l.accepted->SendLine("late"); }},
    };
    for (const Case& c : cases) {
        Link link;
        // `link` and `c` are captured by reference, so the thread must have ended before this
        // round does; ended.get() sees to that.
        auto ended = std::async(std::launch::async, [&]() -> std::string {
            try {
                c.wait(link);
                return "returned";
            } catch (const ThreadStopped&) {
                return "stopped";
            } catch (...) {
                return "threw something else";
            }
        });
        // Nothing holds the stop back until the thread is blocked, so it may come before or during
        // the wait. "stopped" is expected either way.
        request_game_stop();
        const bool in_time = ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        // Cleared before let_go and before the next Link, whose own sockets would otherwise meet a
        // stop still in force.
        clear_game_stop();
        if (!in_time) c.let_go(link);
        EXPECT_TRUE(in_time) << c.what << ": still waiting 10 s after the stop";
        EXPECT_EQ(ended.get(), "stopped") << c.what;
    }
}

TEST(WinsockSocket, FailuresAreReportedAndLeaveNoSocketBehind) {
    const int live = Socket::live_count();
    SocketServer taken(0, 1);
    const int port = local_port(taken.handle());
    SocketServer closed_again(0, 1);
    // The port must be read before Close, after which the handle is kNoSocket.
    const int refusing_port = local_port(closed_again.handle());
    closed_again.Close();  // nothing listens there now

    struct Case {
        const char* what;
        std::function<void()> construct;
        // True where a server is constructed, false where a client is.
        bool as_c_string;
        std::string text;
    };
    const Case cases[] = {
        {"port in use", [&] { SocketServer s(port, 1); }, true, "INVALID_SOCKET"},
        {"port too high", [&] { SocketServer s(70000, 1); }, true, "Port outside 0 to 65535"},
        {"client port 0", [&] { SocketClient c("127.0.0.1", 0); }, false, "Port 0 is outside 1 to 65535"},
        {"refused", [&] { SocketClient c("127.0.0.1", refusing_port); }, false,
         error_text(WSAECONNREFUSED)},
    };
    for (const Case& c : cases) {
        const Thrown t = thrown_by(c.construct);
        EXPECT_EQ(t.as_c_string, c.as_c_string) << c.what;
        EXPECT_EQ(t.as_string, !c.as_c_string) << c.what;
        EXPECT_EQ(t.text, c.text) << c.what;
        // The 2 are `taken` and `closed_again`, which still counts as an object though its socket
        // is closed. A constructor that throws must leave the count as it was.
        EXPECT_EQ(Socket::live_count(), live + 2) << c.what;
    }
    const Thrown unknown = thrown_by([] { SocketClient c("no-such-host.invalid", 80); });
    // The wording for an unknown host is the system's, so only its type and that it is not empty
    // are checked.
    EXPECT_TRUE(unknown.as_string);
    EXPECT_FALSE(unknown.text.empty());
}

TEST(WinsockSocket, AcceptOnANonBlockingServer) {
    SocketServer server(0, 5, NonBlockingSocket);
    EXPECT_EQ(server.Accept(), nullptr);  // nothing pending: no throw

    SocketClient client("127.0.0.1", local_port(server.handle()));
    std::unique_ptr<Socket> accepted;
    // The connection may not be pending at once, and a non-blocking Accept then gives null. Up to
    // 1000 tries, 5 ms apart.
    for (int i = 0; i < 1000 && accepted == nullptr; ++i) {
        accepted.reset(server.Accept());
        if (!accepted) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(accepted, nullptr);
    client.SendLine("hi");
    EXPECT_EQ(accepted->ReceiveLine(), "hi\n") << "the connection itself waits for its line";

    server.Close();
    // Null means nobody is waiting; a closed server throws instead, so a caller can tell the two
    // apart.
    const Thrown t = thrown_by([&] { delete server.Accept(); });
    EXPECT_EQ(t.text, "Invalid Socket");
}

TEST(WinsockSocket, SelectReportsWhatIsReadable) {
    Link one;
    Link two;
    const Socket* a = one.accepted.get();
    const Socket* b = two.accepted.get();
    {
        SocketSelect sel(a, b, NonBlockingSocket);
        EXPECT_FALSE(sel.Readable(a));
        EXPECT_FALSE(sel.Readable(b));
    }
    two.client.SendBytes("z");
    wait_for_bytes(b->handle(), 1);
    // The blocking select returns at once because `b` already has its byte. No select takes that
    // byte, so `b` stays readable for every check below.
    for (TypeSocket type : {NonBlockingSocket, BlockingSocket}) {
        SocketSelect sel(a, b, type);
        EXPECT_FALSE(sel.Readable(a)) << type;
        EXPECT_TRUE(sel.Readable(b)) << type;
    }
    SocketSelect twice(b, b, NonBlockingSocket);
    EXPECT_TRUE(twice.Readable(b));

    Socket copy(*one.accepted);
    // Closing the copy closes `a` too. The blocking select must then throw, as no data could ever
    // end its wait.
    copy.Close();
    const Thrown t = thrown_by([&] { SocketSelect sel(a, nullptr, BlockingSocket); });
    EXPECT_EQ(t.text, "Error in select");
}

TEST(WinsockSocket, CopiesShareTheConnectionAndTheLastOneClosesIt) {
    Link link;
    // Kept as a number, because once the last holder is gone no object is left to ask.
    const SocketHandle s = link.accepted->handle();
    auto first = std::make_unique<Socket>(*link.accepted);
    link.accepted.reset();
    auto second = std::make_unique<Socket>(*first);
    // The count goes from 2 with `accepted` and `first` to 1 at the reset, and back to 2 with
    // `second`.
    EXPECT_EQ(second->use_count(), 2);
    first.reset();
    EXPECT_TRUE(is_open(s));
    link.client.SendLine("still here");
    EXPECT_EQ(second->ReceiveLine(), "still here\n");
    second.reset();
    EXPECT_FALSE(is_open(s));

    // Close() closes at once for every copy; a send afterwards says why it failed.
    Link other;
    Socket copy(*other.accepted);
    copy.Close();
    copy.Close();
    EXPECT_EQ(other.accepted->handle(), kNoSocket);
    // After Close a receive gives an empty string, while a send throws.
    EXPECT_EQ(other.accepted->ReceiveLine(), "");
    const Thrown t = thrown_by([&] { other.accepted->SendLine("nowhere"); });
    EXPECT_TRUE(t.as_string);
    EXPECT_EQ(t.text, error_text(WSAENOTSOCK));
}

// Winsock is there while a socket is, and only then: the first socket starts it, the
// last one cleans it up, once each.
TEST(WinsockSocket, WinsockLivesAsLongAsTheSockets) {
    // The rest holds only if no Socket is alive anywhere in the process, so the test stops here
    // otherwise.
    ASSERT_EQ(Socket::live_count(), 0);
    auto winsock_up = [] {
        // A raw socket, not a Socket, so that the probe itself neither starts Winsock nor adds to
        // the count.
        const SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // Any other error still means that Winsock is started.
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
}  // namespace darkwell
