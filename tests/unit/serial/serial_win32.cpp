// The Windows part of the serial tests: two COM ports joined like a null-modem cable
// (under Wine: com_pair.py joins two pseudo-terminals and names them as COM ports;
// DARKWELL_TEST_COM_PAIR says which, e.g. "COM8 COM9"). Serial opens the first; the
// device's end, opened raw with reads that never wait, is the second.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "serial_fixture.h"

namespace darkwell::test {
namespace {

class ComPair final : public Cable {
public:
    ComPair(std::string port, const std::string& device) : port_(std::move(port)) {
        h = CreateFileA(("\\\\.\\" + device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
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
    ~ComPair() override {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    bool open() const { return h != INVALID_HANDLE_VALUE; }

    std::string port() const override { return port_; }

    void send(const std::string& bytes) override {
        DWORD n = 0;
        ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr));
        ASSERT_EQ(n, bytes.size());
    }

    std::string receive(std::size_t n) override { return receive(n, std::chrono::seconds(10)); }

    // For at most `quiet` without a byte.
    std::string receive(std::size_t n, std::chrono::milliseconds quiet) {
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

    // The line keeps its settings after the port is given up: read them back then.
    void expect_line_settings(std::unique_ptr<Serial>& port) override {
        port.reset();
        const HANDLE p = CreateFileA(("\\\\.\\" + port_).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(p, INVALID_HANDLE_VALUE);
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        ASSERT_TRUE(GetCommState(p, &dcb));
        CloseHandle(p);
        EXPECT_EQ(dcb.BaudRate, static_cast<DWORD>(CBR_9600));
        EXPECT_EQ(dcb.ByteSize, 8);
        EXPECT_EQ(dcb.Parity, NOPARITY);
        EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
        EXPECT_FALSE(dcb.fOutX || dcb.fInX || dcb.fOutxCtsFlow || dcb.fOutxDsrFlow) << "no flow control";
    }

    std::vector<Failure> failures() const override {
        return {
            {"COM199", "ERROR: Handle was not attached. Reason: COM199 not available.\n"},
            {port_, "ERROR!!!"},  // already open: one program at a time
        };
    }

    HANDLE h = INVALID_HANDLE_VALUE;

private:
    std::string port_;
};

}  // namespace

std::unique_ptr<Cable> make_cable(std::string& why) {
    const char* pair = std::getenv("DARKWELL_TEST_COM_PAIR");
    if (pair == nullptr) {
        why = "DARKWELL_TEST_COM_PAIR names no joined COM ports";
        return nullptr;
    }
    std::string port, device;
    std::istringstream(pair) >> port >> device;
    auto cable = std::make_unique<ComPair>(port, device);
    if (!cable->open()) {
        ADD_FAILURE() << "the device's port " << device << " does not open";
        return nullptr;
    }
    // What an earlier test left on its way down the cable.
    cable->receive(SIZE_MAX, std::chrono::milliseconds(300));
    return cable;
}

}  // namespace darkwell::test
