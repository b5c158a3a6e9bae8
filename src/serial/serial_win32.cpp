// The serial-port link on a Windows COM port. See include/SerialClass.h.
//
// The same line as on Linux: 9600 baud, 8 data bits, no parity, 1 stop bit, DTR up,
// raw bytes (no flow control, no character translation). Reads take what has arrived
// and never wait (read time-outs of "return at once"); a write that finds the port's
// queue full gives up its call after 50 ms (write time-out) and carries on with the
// rest, looking whether the game is stopping between calls, so a stop ends the wait.
#include <windows.h>

#include <cstdio>
#include <string>

#include "SerialClass.h"
#include "core/clock.h"
#include "platform/win32/wide.h"

namespace darkwell {

namespace {

// How long one write call may wait for room before the game's stop is looked at.
constexpr DWORD kStopCheckMs = 50;

HANDLE as_handle(PortHandle h) { return reinterpret_cast<HANDLE>(h); }

// "COM3" and "\\.\COM3" both name the port; only the second form reaches COM10 and up.
std::wstring device_path(const char* port) {
    const std::string name = port;
    if (name.rfind("\\\\.\\", 0) == 0) return widen(name);
    return widen("\\\\.\\" + name);
}

void report(const char* what, const char* port) {
    std::printf("ERROR: %s %s: %s\n", what, port, error_text(GetLastError()).c_str());
}

// The named mutex that marks `port` as taken, for as long as one of its handles is
// open; -1 when another Serial (in this process or another) already has it.
PortHandle take_port(const char* port) {
    std::string name = port;
    if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const HANDLE m = CreateMutexW(nullptr, FALSE, widen("Local\\Darkwell serial port " + name).c_str());
    if (m == nullptr) return -1;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(m);
        return -1;
    }
    return reinterpret_cast<PortHandle>(m);
}

}  // namespace

void SerialHandle::reset(PortHandle fd) {
    if (fd_ != -1) CloseHandle(as_handle(fd_));
    if (lock_ != -1) CloseHandle(as_handle(lock_));
    lock_ = -1;
    fd_ = fd;
}

Serial::Serial(const char* portName) {
    connected = false;

    // Share mode 0: Windows refuses every other open of the port while this one holds it.
    const HANDLE h = CreateFileW(device_path(portName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            std::printf("ERROR: Handle was not attached. Reason: %s not available.\n", portName);
        } else {
            std::printf("ERROR!!!");
        }
        return;
    }
    hSerial.reset(reinterpret_cast<PortHandle>(h));
    // The port is this program's alone, also where the system would let another open it.
    const PortHandle lock = take_port(portName);
    if (lock == -1) {
        std::printf("ERROR!!!");
        hSerial.reset();
        return;
    }
    hSerial.hold(lock);

    DCB dcbSerialParams{};
    dcbSerialParams.DCBlength = sizeof dcbSerialParams;
    if (!GetCommState(h, &dcbSerialParams)) {
        std::printf("failed to get current serial parameters!");
        hSerial.reset();
        return;
    }
    dcbSerialParams.BaudRate = CBR_9600;
    dcbSerialParams.ByteSize = 8;
    dcbSerialParams.Parity = NOPARITY;
    dcbSerialParams.StopBits = ONESTOPBIT;
    dcbSerialParams.fBinary = TRUE;
    dcbSerialParams.fParity = FALSE;
    dcbSerialParams.fDtrControl = DTR_CONTROL_ENABLE;
    dcbSerialParams.fRtsControl = RTS_CONTROL_ENABLE;
    // Raw bytes, as on Linux: no flow control by either line or character, nothing
    // replaced or dropped, and an error does not stop the port.
    dcbSerialParams.fOutxCtsFlow = FALSE;
    dcbSerialParams.fOutxDsrFlow = FALSE;
    dcbSerialParams.fDsrSensitivity = FALSE;
    dcbSerialParams.fOutX = FALSE;
    dcbSerialParams.fInX = FALSE;
    dcbSerialParams.fErrorChar = FALSE;
    dcbSerialParams.fNull = FALSE;
    dcbSerialParams.fAbortOnError = FALSE;
    if (!SetCommState(h, &dcbSerialParams)) {
        std::printf("ALERT: Could not set Serial Port parameters");
        hSerial.reset();
        return;
    }
    // Reads return at once with what has arrived; a write waits at most kStopCheckMs.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = kStopCheckMs;
    if (!SetCommTimeouts(h, &timeouts)) {
        report("could not set the time-outs of", portName);
        hSerial.reset();
        return;
    }
    // DTR up (the DCB asks for it already). A line without modem control lines (a
    // pseudo-terminal behind Wine's COM port) cannot: not an error.
    if (!EscapeCommFunction(h, SETDTR) && GetLastError() != ERROR_NOT_SUPPORTED &&
        GetLastError() != ERROR_INVALID_FUNCTION)
        report("could not raise DTR on", portName);

    connected = true;
    // A board on the line restarts when DTR rises. A stop during this pause throws:
    // hSerial then closes the port as the exception leaves.
    dormir(2000);
}

Serial::~Serial() { connected = false; }

void Serial::query_status() {
    DWORD flags = 0;
    COMSTAT stat{};
    if (hSerial.get() == -1 || !ClearCommError(as_handle(hSerial.get()), &flags, &stat)) {
        status.bytes_waiting = 0;
        errors = 0;
        return;
    }
    status.bytes_waiting = stat.cbInQue;
    errors = flags;
}

int Serial::ReadData(char* buffer, unsigned int nbChar) {
    query_status();
    if (status.bytes_waiting == 0) return -1;
    const unsigned toRead = status.bytes_waiting < nbChar ? status.bytes_waiting : nbChar;
    if (toRead == 0) return -1;
    DWORD bytesRead = 0;
    if (!ReadFile(as_handle(hSerial.get()), buffer, toRead, &bytesRead, nullptr) || bytesRead == 0)
        return -1;
    return static_cast<int>(bytesRead);
}

bool Serial::WriteData(const char* buffer, unsigned int nbChar) {
    const HANDLE h = as_handle(hSerial.get());
    unsigned int written = 0;
    for (;;) {  // at least one call, so that a port that is not open says so
        DWORD bytesSend = 0;
        if (!WriteFile(h, buffer + written, nbChar - written, &bytesSend, nullptr)) {
            query_status();
            return false;
        }
        written += bytesSend;
        if (written == nbChar) return true;
        // The write time-out ran out with the queue still full: a stop ends the wait.
        throw_if_stopping();
    }
}

}  // namespace darkwell
