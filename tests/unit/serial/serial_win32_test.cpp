// The serial link on Windows COM ports: two ports joined like a null-modem cable
// (under Wine: tests/unit/serial/com_pair.py joins two pseudo-terminals and names
// them as COM ports; DARKWELL_TEST_COM_PAIR says which, e.g. "COM8 COM9"). Serial
// opens the first; the test plays the device on the second.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "SerialClass.h"
#include "core/clock.h"
#include "game_fixture.h"

namespace darkwell {
namespace {

using test::GameTest;

// The device's end of the cable: the second port, opened raw, reads that never wait.
struct Device {
    explicit Device(const std::string& name) {
        h = CreateFileA(("\\\\.\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return;
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        GetCommState(h, &dcb);
        dcb.BaudRate = CBR_9600;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fOutX = dcb.fInX = dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = FALSE;
        SetCommState(h, &dcb);
        COMMTIMEOUTS t{};
        t.ReadIntervalTimeout = MAXDWORD;
        t.WriteTotalTimeoutConstant = 5000;
        SetCommTimeouts(h, &t);
    }
    ~Device() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    bool open() const { return h != INVALID_HANDLE_VALUE; }

    void send(const std::string& bytes) {
        DWORD n = 0;
        ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr));
        ASSERT_EQ(n, bytes.size());
    }

    // What has come down the cable, waiting for `n` bytes as long as more keep coming
    // (for at most `quiet` without a byte).
    std::string receive(std::size_t n, std::chrono::milliseconds quiet = std::chrono::seconds(10)) {
        std::string got;
        auto last = std::chrono::steady_clock::now();
        while (got.size() < n && std::chrono::steady_clock::now() - last < quiet) {
            char buf[4096];
            DWORD r = 0;
            if (!ReadFile(h, buf, sizeof buf, &r, nullptr)) break;
            if (r == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            got.append(buf, r);
            last = std::chrono::steady_clock::now();
        }
        return got;
    }

    HANDLE h = INVALID_HANDLE_VALUE;
};

class SerialComTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        const char* pair = std::getenv("DARKWELL_TEST_COM_PAIR");
        if (pair == nullptr) GTEST_SKIP() << "DARKWELL_TEST_COM_PAIR names no joined COM ports";
        std::istringstream(pair) >> port >> device_port;
        device = std::make_unique<Device>(device_port);
        ASSERT_TRUE(device->open()) << device_port;
        // What an earlier test left on its way down the cable.
        device->receive(SIZE_MAX, std::chrono::milliseconds(300));
    }

    // Everything ReadData gives, in calls of at most `size` bytes, until `n` bytes
    // came or none came for a long while.
    std::string read_all(Serial& s, std::size_t n, unsigned size) {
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

    std::string port, device_port;
    std::unique_ptr<Device> device;
};

TEST_F(SerialComTest, OpensThePortAt9600EightNoneOneRaw) {
    {
        Serial s(port.c_str());
        ASSERT_TRUE(s.IsConnected());
        EXPECT_EQ(clock.sleeps, std::vector<int>{2000});  // the pause after connecting
    }
    // The line keeps its settings after the port is given up: read them back.
    const HANDLE h = CreateFileA(("\\\\.\\" + port).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(h, &dcb));
    CloseHandle(h);
    EXPECT_EQ(dcb.BaudRate, static_cast<DWORD>(CBR_9600));
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_FALSE(dcb.fOutX || dcb.fInX || dcb.fOutxCtsFlow || dcb.fOutxDsrFlow) << "no flow control";
}

TEST_F(SerialComTest, BytesCrossUnchangedBothWays) {
    Serial s(port.c_str());
    ASSERT_TRUE(s.IsConnected());
    char buf[16];
    EXPECT_EQ(s.ReadData(buf, sizeof buf), -1) << "nothing waiting: at once";

    const std::string from_device = "0123\r\n\x03\x11\xff" "9";  // CR, ^C, XON arrive as sent
    device->send(from_device);
    EXPECT_EQ(read_all(s, from_device.size(), 4), from_device) << "in calls of at most 4 bytes";
    EXPECT_EQ(s.ReadData(buf, sizeof buf), -1);

    const std::string to_device("a\nb\r\0z\x13\xff", 8);
    EXPECT_TRUE(s.WriteData(to_device.data(), static_cast<unsigned>(to_device.size())));
    EXPECT_TRUE(s.WriteData(to_device.data(), 0));
    EXPECT_EQ(device->receive(to_device.size()), to_device);
}

// Far more than the port queues at once, read slowly by the device: every byte
// arrives, once and in order.
TEST_F(SerialComTest, WriteDataWritesEveryByteOfALargeBlock) {
    Serial s(port.c_str());
    ASSERT_TRUE(s.IsConnected());
    std::string data(256 << 10, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13 + i / 977);
    std::string got;
    std::thread reader([&] { got = device->receive(data.size()); });
    EXPECT_TRUE(s.WriteData(data.data(), static_cast<unsigned>(data.size())));
    reader.join();
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data) << "the bytes arrived changed";
}

TEST_F(SerialComTest, FailuresPrintTheirLineAndTheTakenPortComesBack) {
    auto first = std::make_unique<Serial>(port.c_str());
    ASSERT_TRUE(first->IsConnected());
    struct Case {
        std::string name;
        std::string printed;
    };
    const Case cases[] = {
        {"COM199", "ERROR: Handle was not attached. Reason: COM199 not available.\n"},
        {port, "ERROR!!!"},  // already open: one program at a time
    };
    for (const Case& c : cases) {
        clock.sleeps.clear();
        testing::internal::CaptureStdout();
        {
            Serial s(c.name.c_str());
            EXPECT_FALSE(s.IsConnected()) << c.name;
            char buf[8];
            EXPECT_EQ(s.ReadData(buf, sizeof buf), -1) << c.name;
            EXPECT_FALSE(s.WriteData("x", 1)) << c.name;
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_TRUE(clock.sleeps.empty()) << c.name;
    }
    first.reset();  // closing gives the port up
    Serial again(port.c_str());
    EXPECT_TRUE(again.IsConnected());
}

TEST_F(SerialComTest, AStopDuringThePauseAfterConnectingGivesThePortUp) {
    clock.stop_at(500);
    EXPECT_THROW(Serial s(port.c_str()), test::ClockStopped);
    clock.stop_at(INT64_MAX);
    testing::internal::CaptureStdout();
    Serial again(port.c_str());
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(again.IsConnected()) << "the port is still taken: " << said;
}

// The device reads nothing: the write waits for room and ends when the game stops.
TEST_F(SerialComTest, AWriteWaitingForRoomEndsWhenTheGameStops) {
    Serial s(port.c_str());
    ASSERT_TRUE(s.IsConnected());
    const std::string data(4 << 20, 'x');  // far more than the cable holds on the way
    auto ended = std::async(std::launch::async, [&]() -> std::string {
        try {
            return s.WriteData(data.data(), static_cast<unsigned>(data.size())) ? "written" : "failed";
        } catch (const ThreadStopped&) {
            return "stopped";
        }
    });
    request_game_stop();
    const bool in_time = ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    clear_game_stop();
    if (!in_time) device->receive(data.size());  // lets the write finish
    EXPECT_TRUE(in_time) << "still waiting 10 s after the stop";
    EXPECT_EQ(ended.get(), "stopped");
}

}  // namespace
}  // namespace darkwell
