// The serial link against a pseudo-terminal pair: the test holds the master side
// (the "device") and Serial opens the slave side by its path. Also: a stop of the
// game ends the constructor's pause and a write's wait, and the port is given up.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "SerialClass.h"
#include "core/clock.h"
#include "game_fixture.h"

namespace darkwell {
namespace {

using test::GameTest;

int open_descriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

int waiting_bytes(int fd) {
    int n = -1;
    ::ioctl(fd, FIONREAD, &n);
    return n;
}

// A pseudo-terminal. `probe` is a second descriptor on the slave, opened before any
// Serial takes the port, through which the test watches the slave's input queue.
struct Pty {
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master, 0);
        EXPECT_EQ(::grantpt(master), 0);
        EXPECT_EQ(::unlockpt(master), 0);
        char name[128] = {};
        EXPECT_EQ(::ptsname_r(master, name, sizeof name), 0);
        path = name;
        probe = ::open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(probe, 0);
    }
    ~Pty() {
        ::close(probe);
        ::close(master);
    }

    // Writes `bytes` as the device and waits (boundedly) until they are all waiting
    // on the slave side: a pseudo-terminal hands them over a moment later.
    void send(const std::string& bytes, int already_waiting = 0) {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        const int want = already_waiting + static_cast<int>(bytes.size());
        for (int i = 0; i < 2000 && waiting_bytes(probe) < want; ++i) {
            const timespec pause{0, 500000};
            ::nanosleep(&pause, nullptr);
        }
        ASSERT_EQ(waiting_bytes(probe), want);
    }

    // What the device has received, waiting for `n` bytes as long as more keep
    // coming (bytes written arrive long before the limit of a pause).
    std::string receive(std::size_t n) {
        std::string got;
        while (got.size() < n) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) break;
            char buf[4096];
            const ssize_t r = ::read(master, buf, sizeof buf);
            if (r <= 0) break;
            got.append(buf, static_cast<std::size_t>(r));
        }
        return got;
    }

    int master = -1;
    int probe = -1;
    std::string path;
};

class SerialTest : public GameTest {};

TEST_F(SerialTest, OpensThePortAt9600EightNoneOne) {
    Pty pty;
    Serial port(pty.path.c_str());
    ASSERT_TRUE(port.IsConnected());
    EXPECT_EQ(clock.sleeps, std::vector<int>{2000});  // the pause after connecting

    termios t{};
    ASSERT_EQ(::tcgetattr(pty.probe, &t), 0);
    EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    // Raw bytes: no line editing, echo or character translation.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

TEST_F(SerialTest, ReadDataTakesOnlyWhatIsWaiting) {
    Pty pty;
    Serial port(pty.path.c_str());
    ASSERT_TRUE(port.IsConnected());

    char buf[64];
    EXPECT_EQ(port.ReadData(buf, sizeof buf), -1);  // nothing waiting: at once

    const std::string bytes = "0123\r\n\x03\x11\xff" "9";  // raw: CR, ^C, XON arrive as sent
    struct Case {
        unsigned size;
        int result;
        int left;
    };
    for (const Case c : {Case{4, 4, 6}, Case{64, 10, 0}}) {
        pty.send(bytes);
        EXPECT_EQ(port.ReadData(buf, c.size), c.result) << c.size;
        EXPECT_EQ(std::string(buf, static_cast<std::size_t>(c.result)), bytes.substr(0, c.result)) << c.size;
        EXPECT_EQ(waiting_bytes(pty.probe), c.left) << c.size;
        char rest[64];
        if (c.left > 0) {
            EXPECT_EQ(port.ReadData(rest, sizeof rest), c.left);
        }
    }
    EXPECT_EQ(port.ReadData(buf, sizeof buf), -1);
}

TEST_F(SerialTest, WriteDataSendsTheBytesUnchanged) {
    Pty pty;
    Serial port(pty.path.c_str());
    ASSERT_TRUE(port.IsConnected());
    const std::string bytes("a\nb\r\0z", 6);
    EXPECT_TRUE(port.WriteData(bytes.data(), static_cast<unsigned>(bytes.size())));
    EXPECT_TRUE(port.WriteData(bytes.data(), 0));
    EXPECT_EQ(pty.receive(bytes.size()), bytes);
}

// A write call may take only part of a block: here the port is non-blocking and
// the device reads slower than the block comes, so the output queue fills up.
TEST_F(SerialTest, WriteDataWritesEveryByteWhenThePortTakesOnlyPartOfThem) {
    Pty pty;
    // The port takes the lowest free descriptor.
    const int port_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(port_fd);
    Serial port(pty.path.c_str());
    ASSERT_TRUE(port.IsConnected());
    ASSERT_EQ(std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(port_fd)), pty.path);
    ::fcntl(port_fd, F_SETFL, ::fcntl(port_fd, F_GETFL) | O_NONBLOCK);

    std::string data(1 << 20, '\0');  // far more than a pseudo-terminal queues
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13 + i / 977);
    std::string got;
    std::thread device([&] { got = pty.receive(data.size()); });
    EXPECT_TRUE(port.WriteData(data.data(), static_cast<unsigned>(data.size())));
    device.join();
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data) << "the bytes arrived changed";
}

TEST_F(SerialTest, FailuresPrintTheirLineAndLeaveNothingOpen) {
    Pty pty;
    const int fds = open_descriptors();
    auto first = std::make_unique<Serial>(pty.path.c_str());
    ASSERT_TRUE(first->IsConnected());

    struct Case {
        std::string path;
        std::string printed;
    };
    const Case cases[] = {
        {"/nonexistent/ttyDW0", "ERROR: Handle was not attached. Reason: /nonexistent/ttyDW0 not available.\n"},
        {pty.path, "ERROR!!!"},  // already open: exclusive access, root included
        {"/dev/null", "failed to get current serial parameters!"},  // not a terminal
    };
    for (const Case& c : cases) {
        clock.sleeps.clear();
        testing::internal::CaptureStdout();
        {
            Serial port(c.path.c_str());
            EXPECT_FALSE(port.IsConnected()) << c.path;
            char buf[8];
            EXPECT_EQ(port.ReadData(buf, sizeof buf), -1) << c.path;
            EXPECT_FALSE(port.WriteData("x", 1)) << c.path;
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        // Nothing was left open (an unconnected object's destructor closes nothing).
        EXPECT_EQ(open_descriptors(), fds + 1) << c.path;  // only `first`'s port
        EXPECT_TRUE(clock.sleeps.empty()) << c.path;
    }

    first.reset();  // closing gives the port up
    EXPECT_EQ(open_descriptors(), fds);
    Serial again(pty.path.c_str());
    EXPECT_TRUE(again.IsConnected());
}

// The game stops during the pause after connecting: the constructor ends with the
// stop, and the port is closed and unlocked as it leaves, not held until the process ends.
TEST_F(SerialTest, AStopDuringThePauseAfterConnectingGivesThePortUp) {
    Pty pty;
    const int fds = open_descriptors();
    clock.stop_at(500);  // the pause unwinds as a stop would unwind it
    EXPECT_THROW(Serial port(pty.path.c_str()), test::ClockStopped);
    EXPECT_EQ(open_descriptors(), fds) << "the port's descriptor was left open";
    clock.stop_at(INT64_MAX);
    testing::internal::CaptureStdout();
    Serial again(pty.path.c_str());
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(again.IsConnected()) << "the port is still locked: " << said;
}

// A write that waits for room in the port's queue (the device reads nothing) ends
// when the game stops, so that the exit can join its thread.
TEST_F(SerialTest, AWriteWaitingForRoomEndsWhenTheGameStops) {
    Pty pty;
    Serial port(pty.path.c_str());
    ASSERT_TRUE(port.IsConnected());
    const std::string data(1 << 20, 'x');  // far more than a pseudo-terminal queues
    auto ended = std::async(std::launch::async, [&]() -> std::string {
        try {
            return port.WriteData(data.data(), static_cast<unsigned>(data.size())) ? "written" : "failed";
        } catch (const ThreadStopped&) {
            return "stopped";
        }
    });
    request_game_stop();
    const bool in_time = ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    clear_game_stop();
    if (!in_time) pty.receive(data.size());  // lets the write finish
    EXPECT_TRUE(in_time) << "still waiting 10 s after the stop";
    EXPECT_EQ(ended.get(), "stopped");
}

}  // namespace
}  // namespace darkwell
