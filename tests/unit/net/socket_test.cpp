// The link's TCP sockets on the loopback interface, on every system (written against
// include/socket.h; the system's own part and its own tests are in socket_posix.cpp
// and socket_win32.cpp): lines and bytes both ways, a blocking receive that waits for
// the whole line, non-blocking accept, readiness waits, waits that end when the game
// stops while they wait, failures reported with the system's texts, and the sharing
// of one connection by copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/clock.h"
#include "link_waits.h"
#include "socket.h"
#include "socket_fixture.h"

namespace darkwell::test {
namespace {

constexpr auto kHang = std::chrono::seconds(10);  // a bound against a hang only

bool still_running(std::future<std::string>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
}

TEST(Socket, ServerAndClientExchangeLinesAndBytes) {
    Link link;
    ASSERT_NE(link.accepted, nullptr);
    link.client.SendLine("hello");
    link.client.SendLine("world");
    EXPECT_EQ(link.accepted->ReceiveLine(), "hello\n");
    EXPECT_EQ(link.accepted->ReceiveLine(), "world\n");

    const std::string bytes("a\0b\n\xff", 5);
    link.accepted->SendBytes(bytes);
    wait_for_bytes(link.client.handle(), 5);
    EXPECT_EQ(link.client.ReceiveBytes(), bytes);
    EXPECT_EQ(link.client.ReceiveBytes(), "") << "nothing more waiting";
}

TEST(Socket, SendLineOfOneCharacterSendsItAndANewline) {
    Link link;
    link.client.SendLine("x");
    wait_for_bytes(link.accepted->handle(), 2);
    EXPECT_EQ(link.accepted->ReceiveBytes(), "x\n");
}

TEST(Socket, ReceiveLineReturnsTheLastBytesBeforeThePeerClosed) {
    Link link;
    link.client.SendBytes("abc");
    link.client.Close();
    EXPECT_EQ(link.accepted->ReceiveLine(), "abc");
    EXPECT_EQ(link.accepted->ReceiveLine(), "");
}

// A blocking receive that has part of a line waits, blocked, for the rest; and gives
// what came before the peer closed.
TEST(Socket, ABlockingReceiveWaitsForTheWholeLine) {
    Link link;
    link.client.SendBytes("ab");
    wait_for_bytes(link.accepted->handle(), 2);
    const int since = link_looks();
    auto line = std::async(std::launch::async, [&] {
        watch_this_thread();
        return link.accepted->ReceiveLine();
    });
    // At most one look finds each waiting byte; two more found nothing: blocked.
    const bool blocked = wait_for_link_looks(since, 2 + 2);
    EXPECT_TRUE(blocked) << "the receive never waited for the rest of its line";
    EXPECT_TRUE(still_running(line)) << "the receive returned without its line's end";
    link.client.SendBytes("c\nde");
    link.client.Close();
    EXPECT_EQ(line.get(), "abc\n");
    EXPECT_EQ(link.accepted->ReceiveLine(), "de");
    EXPECT_EQ(link.accepted->ReceiveLine(), "");
}

TEST(Socket, ABlockingSelectWaitsForData) {
    Link link;
    const int since = link_looks();
    auto readable = std::async(std::launch::async, [&] {
        watch_this_thread();
        SocketSelect sel(link.accepted.get(), nullptr, BlockingSocket);
        return std::string(sel.Readable(link.accepted.get()) ? "readable" : "not readable");
    });
    EXPECT_TRUE(wait_for_link_looks(since)) << "the select never waited";
    EXPECT_TRUE(still_running(readable)) << "the select returned with nothing to read";
    link.client.SendBytes("!");
    EXPECT_EQ(readable.get(), "readable");
    EXPECT_EQ(link.accepted->ReceiveBytes(), "!");
}

// Far more than the socket takes at once, read slowly by the peer: every byte
// arrives, once and in order.
TEST(Socket, EveryByteIsSentWhenTheSocketTakesOnlyPartOfThem) {
    Link link;
    std::string data(8 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + i / 4099);
    std::string got;
    std::thread reader([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (got.size() < data.size() && std::chrono::steady_clock::now() < deadline) {
            const std::string some = link.accepted->ReceiveBytes();
            if (some.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            got += some;
        }
    });
    const Thrown t = thrown_by([&] { link.client.SendBytes(data); });
    reader.join();
    EXPECT_EQ(t.text, "");
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data) << "the bytes arrived changed";
}

TEST(Socket, SendingToAPeerThatHasGoneThrowsTheSystemsText) {
    Link link;
    link.accepted.reset();  // the peer closes; what we send next is refused
    // The first sends may still be taken (the refusal comes back a moment later).
    Thrown t;
    for (int i = 0; i < 1000 && t.text.empty(); ++i) {
        t = thrown_by([&] {
            link.client.SendLine("anyone?");
            link.client.SendBytes("hello");
        });
        if (t.text.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Still here: a broken pipe does not end the game, but it is said.
    EXPECT_TRUE(t.as_string);
    const auto texts = peer_gone_texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), t.text), texts.end()) << t.text;
}

// Every wait of the link ends when the game stops (ThreadStopped), so that the exit
// can join the thread: each wait runs on a thread of its own, and the stop comes once
// that thread is blocked in it.
TEST(Socket, EveryWaitEndsWhenTheGameStopsWhileItWaits) {
    struct Case {
        const char* what;
        std::function<void(Link&)> wait;
        std::function<void(Link&)> let_go;  // ends the wait if the stop did not
    };
    const std::string plenty(64 << 20, 'x');  // far more than the buffers on the way hold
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
        const int since = link_looks();
        auto ended = std::async(std::launch::async, [&]() -> std::string {
            watch_this_thread();
            try {
                c.wait(link);
                return "returned";
            } catch (const ThreadStopped&) {
                return "stopped";
            } catch (...) {
                return "threw something else";
            }
        });
        EXPECT_TRUE(wait_for_link_looks(since)) << c.what << ": never waited";
        EXPECT_TRUE(still_running(ended)) << c.what << ": ended before the stop";
        // From a thread of its own: the thread that asks is the one ending the game,
        // whose own waits return at once from then on.
        std::thread([] { request_game_stop(); }).join();
        const bool in_time = ended.wait_for(kHang) == std::future_status::ready;
        clear_game_stop();
        if (!in_time) c.let_go(link);
        EXPECT_TRUE(in_time) << c.what << ": still waiting 10 s after the stop";
        EXPECT_EQ(ended.get(), "stopped") << c.what;
    }
}

TEST(Socket, FailedConstructionIsReportedAndLeavesNothingBehind) {
    const std::optional<int> handles = open_handles();
    const int live = Socket::live_count();
    SocketServer taken(0, 1);
    const int port = local_port(taken.handle());
    int refusing_port;
    {
        SocketServer gone(0, 1);
        refusing_port = local_port(gone.handle());
    }  // nothing listens there now
    const UnknownHost unknown = unknown_host();

    struct Case {
        const char* what;
        std::function<void()> construct;
        bool as_c_string;  // a const char* from the server, a std::string from the client
        std::string text;  // "": any text
    };
    const Case cases[] = {
        {"port in use", [&] { SocketServer s(port, 1); }, true, "INVALID_SOCKET"},
        {"server port -1", [] { SocketServer s(-1, 1); }, true, "Port outside 0 to 65535"},
        {"server port 65536", [] { SocketServer s(65536, 1); }, true, "Port outside 0 to 65535"},
        {"server port 70000", [] { SocketServer s(70000, 1); }, true, "Port outside 0 to 65535"},  // 4464 in 16 bits
        {"client port 0", [] { SocketClient c("127.0.0.1", 0); }, false, "Port 0 is outside 1 to 65535"},
        {"client port -80", [] { SocketClient c("127.0.0.1", -80); }, false, "Port -80 is outside 1 to 65535"},
        {"client port 65616", [] { SocketClient c("127.0.0.1", 65536 + 80); }, false,
         "Port 65616 is outside 1 to 65535"},
        {"refused", [&] { SocketClient c("127.0.0.1", refusing_port); }, false, refused_text()},
        {"unknown host", [&] { SocketClient c(unknown.host, 80); }, false, unknown.text},
    };
    for (const Case& c : cases) {
        const Thrown t = thrown_by(c.construct);
        EXPECT_EQ(t.as_c_string, c.as_c_string) << c.what;
        EXPECT_EQ(t.as_string, !c.as_c_string) << c.what;
        if (c.text.empty())
            EXPECT_NE(t.text, "") << c.what;
        else
            EXPECT_EQ(t.text, c.text) << c.what;
        EXPECT_EQ(Socket::live_count(), live + 1) << c.what;
        expect_handles(handles, 1, c.what);
    }
}

TEST(Socket, AcceptOnANonBlockingServer) {
    SocketServer server(0, 5, NonBlockingSocket);
    EXPECT_EQ(server.Accept(), nullptr);  // nothing pending: no throw

    SocketClient client("127.0.0.1", local_port(server.handle()));
    std::unique_ptr<Socket> accepted;
    for (int i = 0; i < 2000 && accepted == nullptr; ++i) {
        accepted.reset(server.Accept());
        if (!accepted) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(accepted, nullptr);
    client.SendLine("hi");
    EXPECT_EQ(accepted->ReceiveLine(), "hi\n") << "the connection itself waits for its line";

    server.Close();
    const Thrown t = thrown_by([&] { delete server.Accept(); });
    EXPECT_TRUE(t.as_c_string);
    EXPECT_EQ(t.text, "Invalid Socket");
}

TEST(Socket, SelectReportsWhatIsReadable) {
    Link one;
    Link two;
    const Socket* a = one.accepted.get();
    const Socket* b = two.accepted.get();
    {  // nothing to read: a non-blocking wait comes back empty-handed
        SocketSelect sel(a, b, NonBlockingSocket);
        EXPECT_FALSE(sel.Readable(a));
        EXPECT_FALSE(sel.Readable(b));
    }
    two.client.SendBytes("z");
    wait_for_bytes(b->handle(), 1);
    for (TypeSocket type : {NonBlockingSocket, BlockingSocket}) {
        SocketSelect sel(a, b, type);
        EXPECT_FALSE(sel.Readable(a)) << type;
        EXPECT_TRUE(sel.Readable(b)) << type;
    }
    {  // the same socket twice, and a missing second socket
        SocketSelect twice(b, b, NonBlockingSocket);
        EXPECT_TRUE(twice.Readable(b));
        SocketSelect single(b, nullptr, NonBlockingSocket);
        EXPECT_TRUE(single.Readable(b));
        EXPECT_FALSE(single.Readable(a));
    }
    // A closed socket can never become readable: waiting on it is refused.
    Socket copy(*one.accepted);
    copy.Close();
    const Thrown t = thrown_by([&] { SocketSelect sel(a, nullptr, BlockingSocket); });
    EXPECT_TRUE(t.as_c_string);
    EXPECT_EQ(t.text, "Error in select");
}

TEST(Socket, CopiesShareTheConnectionAndTheLastOneClosesIt) {
    const int live = Socket::live_count();
    const std::optional<int> handles = open_handles();
    Link link;
    const SocketHandle s = link.accepted->handle();
    auto first = std::make_unique<Socket>(*link.accepted);
    link.accepted.reset();
    auto second = std::make_unique<Socket>(*first);
    EXPECT_EQ(second->use_count(), 2);
    EXPECT_EQ(Socket::live_count(), live + 4);  // server, client and two copies

    first.reset();  // the connection stays open
    EXPECT_EQ(second->use_count(), 1);
    EXPECT_TRUE(is_open(s));
    link.client.SendLine("still here");
    EXPECT_EQ(second->ReceiveLine(), "still here\n");

    second.reset();  // the last holder closes it
    EXPECT_FALSE(is_open(s));
    EXPECT_EQ(Socket::live_count(), live + 2);
    expect_handles(handles, 2, "server and client");
}

TEST(Socket, AssignmentReleasesWhatTheTargetHeld) {
    const std::optional<int> handles = open_handles();
    {
        Link one;
        Link two;
        const int live = Socket::live_count();
        const SocketHandle s_one = one.accepted->handle();
        const SocketHandle s_two = two.accepted->handle();

        Socket keeper(*one.accepted);  // a second holder of the first connection
        EXPECT_EQ(Socket::live_count(), live + 1);

        *one.accepted = *two.accepted;  // one.accepted leaves the first connection...
        EXPECT_TRUE(is_open(s_one));    // ...which `keeper` still holds
        EXPECT_EQ(keeper.use_count(), 1);
        EXPECT_EQ(two.accepted->use_count(), 2);
        EXPECT_EQ(one.accepted->handle(), s_two);

        keeper = *two.accepted;  // the first connection's last holder leaves it
        EXPECT_FALSE(is_open(s_one));
        EXPECT_EQ(two.accepted->use_count(), 3);

        const Socket& same = keeper;  // self and same-connection assignment change nothing
        keeper = same;
        keeper = *one.accepted;
        EXPECT_EQ(two.accepted->use_count(), 3);
        EXPECT_TRUE(is_open(s_two));
        EXPECT_EQ(Socket::live_count(), live + 1);  // assignment makes no object

        two.client.SendLine("via a copy");
        EXPECT_EQ(keeper.ReceiveLine(), "via a copy\n");
    }
    expect_handles(handles, 0, "after the links");
}

TEST(Socket, CloseClosesOnceForAllCopies) {
    const std::optional<int> handles = open_handles();
    {
        Link link;
        const SocketHandle s = link.accepted->handle();
        Socket copy(*link.accepted);
        copy.Close();
        copy.Close();
        EXPECT_FALSE(is_open(s));
        EXPECT_EQ(link.accepted->handle(), kNoSocket);
        EXPECT_EQ(link.accepted->ReceiveBytes(), "");
        EXPECT_EQ(link.accepted->ReceiveLine(), "");
        const Thrown t = thrown_by([&] { link.accepted->SendLine("nowhere"); });
        EXPECT_TRUE(t.as_string);
        EXPECT_EQ(t.text, closed_socket_text());
    }
    expect_handles(handles, 0, "after the link");
}

}  // namespace
}  // namespace darkwell::test
