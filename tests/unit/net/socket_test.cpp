// The link's TCP sockets on the loopback interface: lines and bytes both ways,
// non-blocking accept and receive, readiness waits, waits that end when the game
// stops, failed system calls reported, and the sharing of one connection by copies
// (counted through the process's open descriptors).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <netdb.h>
#include <optional>
#include <string>
#include <thread>

#include "core/clock.h"
#include "recv_spy.h"
#include "socket.h"

namespace darkwell {
namespace {

using test::recv_spy_start;
using test::recv_spy_stop;

int open_descriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int local_port(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

int waiting_bytes(int fd) {
    int n = -1;
    ::ioctl(fd, FIONREAD, &n);
    return n;
}

// Loopback delivery is quick but not instantaneous: waits (boundedly) until `fd`
// has at least `n` bytes to read.
void wait_for_bytes(int fd, int n) {
    for (int i = 0; i < 2000 && waiting_bytes(fd) < n; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) == 0) {
            ::poll(&p, 1, 5);
        } else {
            const timespec pause{0, 200000};
            ::nanosleep(&pause, nullptr);
        }
    }
    ASSERT_GE(waiting_bytes(fd), n);
}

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

// Gives tests access to the protected constructor that adopts a descriptor.
struct AdoptedSocket : Socket {
    explicit AdoptedSocket(int fd) : Socket(fd) {}
};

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
}

TEST(Socket, SendLineOfOneCharacterSendsItAndANewline) {
    Link link;
    link.client.SendLine("x");
    wait_for_bytes(link.accepted->handle(), 2);
    EXPECT_EQ(link.accepted->ReceiveBytes(), "x\n");
}

TEST(Socket, ReceiveBytesTakesWhatIsWaitingInPiecesOf1024) {
    Link link;
    recv_spy_start();
    EXPECT_EQ(link.accepted->ReceiveBytes(), "");  // nothing waiting: no receive at all
    EXPECT_TRUE(recv_spy_stop().empty());

    std::string data(3000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    link.client.SendBytes(data);
    wait_for_bytes(link.accepted->handle(), 3000);

    recv_spy_start();
    EXPECT_EQ(link.accepted->ReceiveBytes(), data);
    const auto calls = recv_spy_stop();
    ASSERT_EQ(calls.size(), 3u);
    const long expected[3] = {1024, 1024, 952};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].asked, expected[i]);
        EXPECT_EQ(calls[i].got, expected[i]);
    }
}

TEST(Socket, ReceiveLineReturnsTheLastBytesBeforeThePeerClosed) {
    Link link;
    link.client.SendBytes("abc");
    link.client.Close();
    EXPECT_EQ(link.accepted->ReceiveLine(), "abc");
    EXPECT_EQ(link.accepted->ReceiveLine(), "");
}

TEST(Socket, PartOfALineIsKeptWhenTheReceiveBreaksOff) {
    Link link;
    const int fd = link.accepted->handle();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    EXPECT_EQ(link.accepted->ReceiveLine(), "");  // nothing at all yet

    link.client.SendBytes("ab");
    wait_for_bytes(fd, 2);
    EXPECT_EQ(link.accepted->ReceiveLine(), "");  // no newline yet: nothing is lost
    link.client.SendBytes("c\nd");
    wait_for_bytes(fd, 3);
    EXPECT_EQ(link.accepted->ReceiveLine(), "abc\n");

    EXPECT_EQ(link.accepted->ReceiveLine(), "");  // "d" waits for its line
    link.client.SendBytes("ef");
    wait_for_bytes(fd, 2);
    EXPECT_EQ(link.accepted->ReceiveBytes(), "def");  // and comes first in a byte read too
}

TEST(Socket, SendingToAPeerThatHasGoneThrowsInsteadOfEndingTheProgram) {
    Link link;
    link.accepted.reset();  // the peer closes; what we send next is refused
    // The first sends may still be taken (the refusal comes back a moment later).
    Thrown t;
    for (int i = 0; i < 1000 && t.text.empty(); ++i) {
        t = thrown_by([&] {
            link.client.SendLine("anyone?");
            link.client.SendBytes("hello");
        });
    }
    // Still here: a broken pipe is not a signal that ends the game, but it is said.
    EXPECT_TRUE(t.as_string);
    EXPECT_TRUE(t.text == std::strerror(EPIPE) || t.text == std::strerror(ECONNRESET)) << t.text;
}

// Whatever a send() takes at a time, every byte arrives, once and in order.
TEST(Socket, EveryByteIsSentWhenTheSocketTakesOnlyPartOfThem) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const int small = 4096;  // the kernel keeps a few times this at most
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::string data(1 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + i / 4099);

    struct Case {
        const char* what;
        bool non_blocking;  // send() takes what fits and says how much
        bool signals;       // a blocking send() is cut short by a signal
    };
    for (const Case c : {Case{"non-blocking", true, false}, Case{"interrupted", false, true}}) {
        AdoptedSocket sender(::fcntl(pair[0], F_DUPFD_CLOEXEC, 0));
        ::fcntl(sender.handle(), F_SETFL, c.non_blocking ? O_NONBLOCK : 0);
        // No SA_RESTART: the signal ends the send() call it lands in.
        struct sigaction on_signal {};
        on_signal.sa_handler = [](int) {};
        struct sigaction old {};
        ::sigaction(SIGUSR1, &on_signal, &old);

        std::atomic<bool> done{false};
        std::optional<std::string> failure;
        std::thread writer([&] {
            try {
                sender.SendBytes(data);
            } catch (const std::string& e) {
                failure = e;
            }
            done = true;
        });
        std::string got;
        char buf[1000];  // the reader takes less than a send gives, to keep the buffer full
        while (got.size() < data.size()) {
            if (c.signals && !done) ::pthread_kill(writer.native_handle(), SIGUSR1);
            pollfd p{pair[1], POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) break;  // everything sent arrives long before this
            const ssize_t n = ::recv(pair[1], buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        writer.join();
        ::sigaction(SIGUSR1, &old, nullptr);
        EXPECT_FALSE(failure) << c.what << ": " << failure.value_or("");
        EXPECT_EQ(got.size(), data.size()) << c.what;
        EXPECT_TRUE(got == data) << c.what << ": the bytes arrived changed";
    }
    ::close(pair[0]);
    ::close(pair[1]);
}

// Every wait of the link ends when the game stops (ThreadStopped), so that the exit
// can join the thread: each wait runs on a thread of its own, and the stop comes
// from this one as the wait begins (before or during it: either way it must end).
TEST(Socket, EveryWaitEndsWhenTheGameStops) {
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
        {"a blocking select",
         [](Link& l) { SocketSelect wait(&l.client, nullptr, BlockingSocket); },
         [](Link& l) { l.accepted->SendLine("late"); }},
    };
    for (const Case& c : cases) {
        Link link;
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
        request_game_stop();
        const bool ended_in_time = ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        clear_game_stop();
        if (!ended_in_time) c.let_go(link);
        EXPECT_TRUE(ended_in_time) << c.what << ": still waiting 10 s after the stop";
        EXPECT_EQ(ended.get(), "stopped") << c.what;
    }
}

TEST(Socket, AFailedListenIsReportedNotTakenForAServer) {
    const int fds = open_descriptors();
    const int live = Socket::live_count();
    test::fail_next_listen(EADDRINUSE);
    const Thrown t = thrown_by([] { SocketServer s(0, 1); });
    EXPECT_TRUE(t.as_c_string);
    EXPECT_EQ(t.text, "Could not listen");
    EXPECT_EQ(open_descriptors(), fds) << "the socket is closed";
    EXPECT_EQ(Socket::live_count(), live);
}

TEST(Socket, APortOutsideItsRangeIsRefusedNotWrappedRound) {
    const int live = Socket::live_count();
    const int fds = open_descriptors();
    struct Case {
        bool server;
        int port;
        std::string text;  // a const char* from the server, a std::string from the client
    };
    const Case cases[] = {
        {true, -1, "Port outside 0 to 65535"},
        {true, 65536, "Port outside 0 to 65535"},
        {true, 70000, "Port outside 0 to 65535"},  // would be 4464 in 16 bits
        {false, 0, "Port 0 is outside 1 to 65535"},
        {false, -80, "Port -80 is outside 1 to 65535"},
        {false, 65536 + 80, "Port 65616 is outside 1 to 65535"},
    };
    for (const Case& c : cases) {
        const Thrown t = thrown_by([&] {
            if (c.server) {
                SocketServer s(c.port, 1);
            } else {
                SocketClient client("127.0.0.1", c.port);
            }
        });
        EXPECT_EQ(t.as_c_string, c.server) << c.port;
        EXPECT_EQ(t.as_string, !c.server) << c.port;
        EXPECT_EQ(t.text, c.text);
        EXPECT_EQ(Socket::live_count(), live) << c.port;
        EXPECT_EQ(open_descriptors(), fds) << c.port;
    }
}

TEST(Socket, AcceptOnANonBlockingServer) {
    SocketServer server(0, 5, NonBlockingSocket);
    EXPECT_EQ(server.Accept(), nullptr);  // nothing pending: no throw

    SocketClient client("127.0.0.1", local_port(server.handle()));
    std::unique_ptr<Socket> accepted;
    for (int i = 0; i < 1000 && accepted == nullptr; ++i) {
        pollfd p{server.handle(), POLLIN, 0};
        ::poll(&p, 1, 5);
        accepted.reset(server.Accept());
    }
    ASSERT_NE(accepted, nullptr);
    client.SendLine("hi");
    EXPECT_EQ(accepted->ReceiveLine(), "hi\n");
}

TEST(Socket, AcceptOnAClosedServerThrows) {
    SocketServer server(0, 5);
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
}

TEST(Socket, BlockingSelectWaitsForData) {
    Link link;
    const int peer = link.client.handle();
    std::thread writer([peer] { ::send(peer, "!", 1, MSG_NOSIGNAL); });
    SocketSelect sel(link.accepted.get(), nullptr, BlockingSocket);
    writer.join();
    EXPECT_TRUE(sel.Readable(link.accepted.get()));
    EXPECT_EQ(link.accepted->ReceiveBytes(), "!");
}

TEST(Socket, SelectRefusesAClosedSocket) {
    Link link;
    Socket copy(*link.accepted);
    copy.Close();
    const Thrown t = thrown_by([&] { SocketSelect sel(link.accepted.get(), nullptr, BlockingSocket); });
    EXPECT_TRUE(t.as_c_string);
    EXPECT_EQ(t.text, "Error in select");
}

TEST(Socket, SelectTakesADescriptorNumberBeyondAnFdSet) {
    rlimit lim{};
    ::getrlimit(RLIMIT_NOFILE, &lim);
    if (lim.rlim_cur <= 2 * FD_SETSIZE) GTEST_SKIP() << "descriptor limit too low";
    Link link;
    const int high = ::fcntl(link.accepted->handle(), F_DUPFD_CLOEXEC, 2 * FD_SETSIZE);
    ASSERT_GE(high, 2 * FD_SETSIZE);
    AdoptedSocket far(high);
    {
        SocketSelect sel(&far, link.accepted.get(), NonBlockingSocket);
        EXPECT_FALSE(sel.Readable(&far));
    }
    link.client.SendBytes("q");
    wait_for_bytes(high, 1);
    SocketSelect sel(link.accepted.get(), &far, NonBlockingSocket);
    EXPECT_TRUE(sel.Readable(&far));
}

TEST(Socket, CopiesShareTheConnectionAndTheLastOneClosesIt) {
    const int live = Socket::live_count();
    const int fds = open_descriptors();
    Link link;
    const int fd = link.accepted->handle();
    auto first = std::make_unique<Socket>(*link.accepted);
    link.accepted.reset();
    auto second = std::make_unique<Socket>(*first);
    EXPECT_EQ(second->use_count(), 2);
    EXPECT_EQ(Socket::live_count(), live + 4);  // server, client and two copies

    first.reset();  // the connection stays open
    EXPECT_EQ(second->use_count(), 1);
    EXPECT_TRUE(is_open(fd));
    link.client.SendLine("still here");
    EXPECT_EQ(second->ReceiveLine(), "still here\n");

    second.reset();  // the last holder closes it
    EXPECT_FALSE(is_open(fd));
    EXPECT_EQ(Socket::live_count(), live + 2);
    EXPECT_EQ(open_descriptors(), fds + 2);
}

TEST(Socket, AssignmentReleasesWhatTheTargetHeld) {
    const int fds = open_descriptors();
    {
        Link one;
        Link two;
        const int live = Socket::live_count();
        const int fd_one = one.accepted->handle();
        const int fd_two = two.accepted->handle();

        Socket keeper(*one.accepted);  // a second holder of the first connection
        EXPECT_EQ(Socket::live_count(), live + 1);

        *one.accepted = *two.accepted;  // one.accepted leaves the first connection...
        EXPECT_TRUE(is_open(fd_one));   // ...which `keeper` still holds
        EXPECT_EQ(keeper.use_count(), 1);
        EXPECT_EQ(two.accepted->use_count(), 2);
        EXPECT_EQ(one.accepted->handle(), fd_two);

        keeper = *two.accepted;  // the first connection's last holder leaves it
        EXPECT_FALSE(is_open(fd_one));
        EXPECT_EQ(two.accepted->use_count(), 3);

        const Socket& same = keeper;  // self and same-connection assignment change nothing
        keeper = same;
        keeper = *one.accepted;
        EXPECT_EQ(two.accepted->use_count(), 3);
        EXPECT_TRUE(is_open(fd_two));
        EXPECT_EQ(Socket::live_count(), live + 1);  // assignment makes no object

        two.client.SendLine("via a copy");
        EXPECT_EQ(keeper.ReceiveLine(), "via a copy\n");
    }
    EXPECT_EQ(open_descriptors(), fds);
}

TEST(Socket, CloseClosesOnceForAllCopies) {
    const int fds = open_descriptors();
    {
        Link link;
        const int fd = link.accepted->handle();
        Socket copy(*link.accepted);
        copy.Close();
        copy.Close();
        EXPECT_FALSE(is_open(fd));
        EXPECT_EQ(link.accepted->handle(), -1);
        EXPECT_EQ(link.accepted->ReceiveBytes(), "");
        EXPECT_EQ(link.accepted->ReceiveLine(), "");
        const Thrown t = thrown_by([&] { link.accepted->SendLine("nowhere"); });
        EXPECT_EQ(t.text, std::strerror(EBADF));

        // The number is free again and the next descriptor takes it; no copy of the
        // closed socket may close that one.
        const int reused = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(reused, fd);
        link.accepted.reset();
        EXPECT_TRUE(is_open(reused));
        ::close(reused);
    }
    EXPECT_EQ(open_descriptors(), fds);
}

TEST(Socket, FailedConstructionLeavesNothingBehind) {
    const int fds = open_descriptors();
    const int live = Socket::live_count();

    SocketServer taken(0, 1);
    const int port = local_port(taken.handle());
    // A bound port that does not listen refuses connections.
    const int quiet = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(quiet, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const int refusing_port = local_port(quiet);

    struct Case {
        const char* what;
        std::function<void()> construct;
        bool as_c_string;
        std::string text;
    };
    const Case cases[] = {
        {"port in use", [&] { SocketServer s(port, 1); }, true, "INVALID_SOCKET"},
        {"refused", [&] { SocketClient c("127.0.0.1", refusing_port); }, false,
         std::strerror(ECONNREFUSED)},
        {"unknown host", [&] { SocketClient c("", 80); }, false, gai_strerror(EAI_NONAME)},
    };
    for (const Case& c : cases) {
        const Thrown t = thrown_by(c.construct);
        EXPECT_EQ(t.as_c_string, c.as_c_string) << c.what;
        EXPECT_EQ(t.as_string, !c.as_c_string) << c.what;
        EXPECT_EQ(t.text, c.text) << c.what;
        EXPECT_EQ(Socket::live_count(), live + 1) << c.what;
        EXPECT_EQ(open_descriptors(), fds + 2) << c.what;
    }
    ::close(quiet);
}

TEST(Socket, NoDescriptorLeftToCreateASocket) {
    // Make each kind once first: a sanitizer build checks object types on first use
    // and needs descriptors of its own to do so.
    thrown_by([] { SocketServer s(0, 1); SocketClient c("127.0.0.1", 1); });
    const int live = Socket::live_count();
    // With the descriptor limit at the lowest free number, no socket can be made.
    const int lowest_free = ::dup(0);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    const Thrown server = thrown_by([] { SocketServer s(0, 1); });
    const Thrown client = thrown_by([] { SocketClient c("127.0.0.1", 1); });
    ::setrlimit(RLIMIT_NOFILE, &saved);

    for (const Thrown& t : {server, client}) {
        EXPECT_TRUE(t.as_c_string);
        EXPECT_EQ(t.text, "INVALID_SOCKET");
    }
    EXPECT_EQ(Socket::live_count(), live);
}

}  // namespace
}  // namespace darkwell
