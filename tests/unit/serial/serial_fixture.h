// What the serial link's tests share on every system: the far end of the line (the
// system's own part plays the device: a pseudo-terminal on Linux in serial_posix.cpp,
// the second of two joined COM ports on Windows in serial_win32.cpp), and a fixture
// on the fake clock that gives each test its cable.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SerialClass.h"
#include "game_fixture.h"

namespace darkwell::test {

// The device's end of the line that a test's Serial opens.
class Cable {
public:
    virtual ~Cable() = default;
    // What Serial opens.
    virtual std::string port() const = 0;
    // Sends `bytes` as the device.
    virtual void send(const std::string& bytes) = 0;
    // What the device has received, waiting for `n` bytes as long as more keep coming.
    virtual std::string receive(std::size_t n) = 0;
    // Checks the line is 9600 baud, 8 data bits, no parity, 1 stop bit, raw bytes, no
    // flow control, as `port` (connected) set it; may give the port up to look.
    virtual void expect_line_settings(std::unique_ptr<Serial>& port) = 0;
    // How many descriptors the process holds, where the system can tell (Linux).
    virtual std::optional<int> open_handles() const { return std::nullopt; }
    // Opens that fail, each with what it prints: a port that is not there, the
    // cable's own port already taken by another Serial, and others of the system's.
    struct Failure {
        std::string port;
        std::string printed;
    };
    virtual std::vector<Failure> failures() const = 0;
};

// The system's cable; null (the test is skipped, with `why`) where there is none.
std::unique_ptr<Cable> make_cable(std::string& why);

class SerialTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        std::string why;
        cable = make_cable(why);
        if (!cable) GTEST_SKIP() << why;
    }

    // Everything ReadData gives, in calls of at most `size` bytes (each checked), until
    // `n` bytes came or none came for a long while.
    std::string read_all(Serial& s, std::size_t n, unsigned size);

    std::unique_ptr<Cable> cable;
};

}  // namespace darkwell::test
