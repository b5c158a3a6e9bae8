// The Linux part of the socket tests: the system's helpers the shared suite
// (socket_test.cpp) is written against, and what only BSD sockets on Linux can show:
// how a read is cut into recv() calls, a line kept across a non-blocking receive,
// sends cut short by a signal, a failed listen, a descriptor number beyond an
// fd_set, a closed socket's number taken again, and no descriptor left.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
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
#include <optional>
#include <string>
#include <thread>

#include "recv_spy.h"
#include "socket.h"
#include "socket_fixture.h"

namespace darkwell::test {

int local_port(SocketHandle fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

bool is_open(SocketHandle fd) { return ::fcntl(fd, F_GETFD) != -1; }

namespace {
int waiting_bytes(int fd) {
    int n = -1;
    ::ioctl(fd, FIONREAD, &n);
    return n;
}
}  // namespace

void wait_for_bytes(SocketHandle fd, unsigned long n) {
    for (int i = 0; i < 2000 && waiting_bytes(fd) < static_cast<int>(n); ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) == 0) {
            ::poll(&p, 1, 5);
        } else {
            const timespec pause{0, 200000};
            ::nanosleep(&pause, nullptr);
        }
    }
    ASSERT_GE(waiting_bytes(fd), static_cast<int>(n));
}

std::optional<int> open_handles() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

std::vector<std::string> peer_gone_texts() { return {std::strerror(EPIPE), std::strerror(ECONNRESET)}; }
std::string closed_socket_text() { return std::strerror(EBADF); }
std::string refused_text() { return std::strerror(ECONNREFUSED); }
// An empty name: refused by the lookup itself, with no query that could wait on a network.
UnknownHost unknown_host() { return {"", gai_strerror(EAI_NONAME)}; }

namespace {

// Gives tests access to the protected constructor that adopts a descriptor.
struct AdoptedSocket : Socket {
    explicit AdoptedSocket(int fd) : Socket(fd) {}
};

TEST(LinuxSocket, ReceiveBytesTakesWhatIsWaitingInPiecesOf1024) {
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

TEST(LinuxSocket, PartOfALineIsKeptWhenTheReceiveBreaksOff) {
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

// Whatever a send() takes at a time, every byte arrives, once and in order: on a
// non-blocking socket, and on a blocking one whose send() a signal cuts short.
TEST(LinuxSocket, EveryByteIsSentWhenSendIsCutShort) {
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

TEST(LinuxSocket, AFailedListenIsReportedNotTakenForAServer) {
    const std::optional<int> fds = open_handles();
    const int live = Socket::live_count();
    fail_next_listen(EADDRINUSE);
    const Thrown t = thrown_by([] { SocketServer s(0, 1); });
    EXPECT_TRUE(t.as_c_string);
    EXPECT_EQ(t.text, "Could not listen");
    expect_handles(fds, 0, "the socket is closed");
    EXPECT_EQ(Socket::live_count(), live);
}

TEST(LinuxSocket, SelectTakesADescriptorNumberBeyondAnFdSet) {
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

// The number of a closed socket is free again and the next descriptor takes it; no
// copy of the closed socket may close that one.
TEST(LinuxSocket, AClosedSocketsNumberTakenAgainIsLeftAlone) {
    Link link;
    const int fd = link.accepted->handle();
    Socket copy(*link.accepted);
    copy.Close();
    const int reused = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(reused, fd);
    link.accepted.reset();
    EXPECT_TRUE(is_open(reused));
    ::close(reused);
}

TEST(LinuxSocket, NoDescriptorLeftToCreateASocket) {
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
}  // namespace darkwell::test
