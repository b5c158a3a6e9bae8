// The serial link on every system (written against include/SerialClass.h; the
// device's end of the line and the tests only one system can make are in
// serial_posix.cpp and serial_win32.cpp): the line's settings and the pause after
// connecting, bytes unchanged both ways, a large write whole, failures printed with
// nothing left open, and a stop of the game during the pause and while a write waits.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "SerialClass.h"
#include "core/clock.h"
#include "link_waits.h"
#include "serial_fixture.h"

namespace darkwell::test {

std::string SerialTest::read_all(Serial& s, std::size_t n, unsigned size) {
    std::string got;
    auto last = std::chrono::steady_clock::now();
    while (got.size() < n && std::chrono::steady_clock::now() - last < std::chrono::seconds(10)) {
        char buf[4096];
        const int r = s.ReadData(buf, size);
        if (r == -1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        EXPECT_GE(r, 1);
        EXPECT_LE(r, static_cast<int>(size));
        got.append(buf, static_cast<std::size_t>(r));
        last = std::chrono::steady_clock::now();
    }
    return got;
}

namespace {

TEST_F(SerialTest, OpensThePortAt9600EightNoneOneRaw) {
    auto port = std::make_unique<Serial>(cable->port().c_str());
    ASSERT_TRUE(port->IsConnected());
    EXPECT_EQ(clock.sleeps, std::vector<int>{2000});  // the pause after connecting
    cable->expect_line_settings(port);
}

TEST_F(SerialTest, BytesCrossUnchangedBothWays) {
    Serial port(cable->port().c_str());
    ASSERT_TRUE(port.IsConnected());
    char buf[16];
    EXPECT_EQ(port.ReadData(buf, sizeof buf), -1) << "nothing waiting: at once";

    const std::string from_device = "0123\r\n\x03\x11\xff" "9";  // raw: CR, ^C, XON arrive as sent
    cable->send(from_device);
    EXPECT_EQ(read_all(port, from_device.size(), 4), from_device) << "in calls of at most 4 bytes";
    EXPECT_EQ(port.ReadData(buf, sizeof buf), -1);

    const std::string to_device("a\nb\r\0z\x13\xff", 8);
    EXPECT_TRUE(port.WriteData(to_device.data(), static_cast<unsigned>(to_device.size())));
    EXPECT_TRUE(port.WriteData(to_device.data(), 0));
    EXPECT_EQ(cable->receive(to_device.size()), to_device);
}

// Far more than the port queues at once, read slowly by the device: every byte
// arrives, once and in order.
TEST_F(SerialTest, WriteDataWritesEveryByteOfALargeBlock) {
    Serial port(cable->port().c_str());
    ASSERT_TRUE(port.IsConnected());
    std::string data(256 << 10, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13 + i / 977);
    std::string got;
    std::thread device([&] { got = cable->receive(data.size()); });
    EXPECT_TRUE(port.WriteData(data.data(), static_cast<unsigned>(data.size())));
    device.join();
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data) << "the bytes arrived changed";
}

TEST_F(SerialTest, FailuresPrintTheirLineAndLeaveNothingOpen) {
    const std::optional<int> handles = cable->open_handles();
    auto first = std::make_unique<Serial>(cable->port().c_str());
    ASSERT_TRUE(first->IsConnected());
    for (const Cable::Failure& c : cable->failures()) {
        clock.sleeps.clear();
        testing::internal::CaptureStdout();
        {
            Serial port(c.port.c_str());
            EXPECT_FALSE(port.IsConnected()) << c.port;
            char buf[8];
            EXPECT_EQ(port.ReadData(buf, sizeof buf), -1) << c.port;
            EXPECT_FALSE(port.WriteData("x", 1)) << c.port;
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        // Nothing was left open (an unconnected object's destructor closes nothing).
        if (handles) EXPECT_EQ(cable->open_handles(), *handles + 1) << c.port;  // only `first`'s port
        EXPECT_TRUE(clock.sleeps.empty()) << c.port;
    }
    first.reset();  // closing gives the port up
    if (handles) EXPECT_EQ(cable->open_handles(), handles);
    Serial again(cable->port().c_str());
    EXPECT_TRUE(again.IsConnected());
}

// The game stops during the pause after connecting: the constructor ends with the
// stop, and the port is closed and given up as it leaves, not held until the process ends.
TEST_F(SerialTest, AStopDuringThePauseAfterConnectingGivesThePortUp) {
    const std::optional<int> handles = cable->open_handles();
    clock.stop_at(500);  // the pause unwinds as a stop would unwind it
    EXPECT_THROW(Serial port(cable->port().c_str()), ClockStopped);
    if (handles) EXPECT_EQ(cable->open_handles(), handles) << "the port's descriptor was left open";
    clock.stop_at(INT64_MAX);
    testing::internal::CaptureStdout();
    Serial again(cable->port().c_str());
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(again.IsConnected()) << "the port is still taken: " << said;
}

// The device reads nothing: the write waits for room, and a stop that comes while
// it waits ends it, so that the exit can join its thread.
TEST_F(SerialTest, AWriteWaitingForRoomEndsWhenTheGameStopsWhileItWaits) {
    Serial port(cable->port().c_str());
    ASSERT_TRUE(port.IsConnected());
    const std::string data(4 << 20, 'x');  // far more than the line holds on the way
    const int since = link_looks();
    auto ended = std::async(std::launch::async, [&]() -> std::string {
        watch_this_thread();
        try {
            return port.WriteData(data.data(), static_cast<unsigned>(data.size())) ? "written" : "failed";
        } catch (const ThreadStopped&) {
            return "stopped";
        }
    });
    EXPECT_TRUE(wait_for_link_looks(since)) << "the write never waited for room";
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "ended before the stop";
    // From a thread of its own: the thread that asks is the one ending the game.
    std::thread([] { request_game_stop(); }).join();
    const bool in_time = ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    clear_game_stop();
    if (!in_time) cable->receive(data.size());  // lets the write finish
    EXPECT_TRUE(in_time) << "still waiting 10 s after the stop";
    EXPECT_EQ(ended.get(), "stopped");
}

}  // namespace
}  // namespace darkwell::test
