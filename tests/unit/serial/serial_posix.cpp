// The Linux part of the serial tests: the device's end of the line is a
// pseudo-terminal's master side (Serial opens the slave side by its path), and what
// only Linux shows: a read takes exactly what is waiting and leaves the rest.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "serial_fixture.h"

namespace darkwell::test {
namespace {

int waiting_bytes(int fd) {
    int n = -1;
    ::ioctl(fd, FIONREAD, &n);
    return n;
}

// A pseudo-terminal. `probe` is a second descriptor on the slave, opened before any
// Serial takes the port, through which the test watches the slave's input queue and
// reads the line's settings.
class Pty final : public Cable {
public:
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
    ~Pty() override {
        ::close(probe);
        ::close(master);
    }

    std::string port() const override { return path; }

    // Also waits (boundedly) until the bytes are all waiting on the slave side: a
    // pseudo-terminal hands them over a moment later.
    void send(const std::string& bytes) override {
        const int want = waiting_bytes(probe) + static_cast<int>(bytes.size());
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        for (int i = 0; i < 2000 && waiting_bytes(probe) < want; ++i) {
            const timespec pause{0, 500000};
            ::nanosleep(&pause, nullptr);
        }
        ASSERT_EQ(waiting_bytes(probe), want);
    }

    std::string receive(std::size_t n) override {
        std::string got;
        while (got.size() < n) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) break;  // bytes written arrive long before this
            char buf[4096];
            const ssize_t r = ::read(master, buf, sizeof buf);
            if (r <= 0) break;
            got.append(buf, static_cast<std::size_t>(r));
        }
        return got;
    }

    void expect_line_settings(std::unique_ptr<Serial>&) override {
        termios t{};
        ASSERT_EQ(::tcgetattr(probe, &t), 0);
        EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B9600));
        EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B9600));
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
        // Raw bytes: no line editing, echo or character translation; no flow control.
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(t.c_iflag & (ICRNL | IXON | IXOFF), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
    }

    std::optional<int> open_handles() const override {
        int n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
        return n;
    }

    std::vector<Failure> failures() const override {
        return {
            {"/nonexistent/ttyDW0", "ERROR: Handle was not attached. Reason: /nonexistent/ttyDW0 not available.\n"},
            {path, "ERROR!!!"},  // already open: exclusive access, root included
            {"/dev/null", "failed to get current serial parameters!"},  // not a terminal
        };
    }

    int master = -1;
    int probe = -1;
    std::string path;
};

}  // namespace

std::unique_ptr<Cable> make_cable(std::string&) { return std::make_unique<Pty>(); }

namespace {

TEST_F(SerialTest, ReadDataTakesOnlyWhatIsWaitingAndLeavesTheRest) {
    auto& pty = static_cast<Pty&>(*cable);
    Serial port(pty.port().c_str());
    ASSERT_TRUE(port.IsConnected());
    const std::string bytes = "0123\r\n\x03\x11\xff" "9";
    struct Case {
        unsigned size;
        int result;
        int left;
    };
    for (const Case c : {Case{4, 4, 6}, Case{64, 10, 0}}) {
        pty.send(bytes);
        char buf[64];
        EXPECT_EQ(port.ReadData(buf, c.size), c.result) << c.size;
        EXPECT_EQ(std::string(buf, static_cast<std::size_t>(c.result)), bytes.substr(0, c.result)) << c.size;
        EXPECT_EQ(waiting_bytes(pty.probe), c.left) << c.size;
        char rest[64];
        if (c.left > 0) EXPECT_EQ(port.ReadData(rest, sizeof rest), c.left);
    }
}

}  // namespace
}  // namespace darkwell::test
