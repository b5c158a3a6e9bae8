// The serial-port link (fullgame only): opens a port by its device path, sets the
// line to 9600 baud, 8 data bits, no parity, 1 stop bit with DTR raised, then reads
// whatever bytes have arrived and writes byte blocks. Reports are printed on
// standard output, one for every system call that fails. Nothing is thrown but
// ThreadStopped, when the game stops during the constructor's pause or while a write
// waits for room: the port is then closed and released as the exception leaves.
//
// The port is held exclusively: no second Serial (or other program honouring
// TIOCEXCL or flock) can open it while this object is connected.
//
// On Linux the port is a terminal device (src/serial/Serial.cpp, termios); on Windows
// a COM port, "COM3" or "\\.\COM12" (src/serial/serial_win32.cpp: the same line
// settings through a DCB, reads that never wait, writes that wait in 50 ms slices),
// which Windows itself opens for one program at a time.
#pragma once

#include <cstdint>

namespace darkwell {

// The system's handle of an open port: a descriptor on Linux, a HANDLE (as an
// integer) on Windows; -1 when none is open.
#ifdef _WIN32
using PortHandle = std::intptr_t;
#else
using PortHandle = int;
#endif

// What a status query of the port tells.
struct SerialStatus {
    unsigned bytes_waiting = 0;  // bytes waiting in the driver's input queue
};

// The port's descriptor: closed, and its exclusive hold given up, when this goes,
// also when the constructor of its Serial ends with an exception.
class SerialHandle {
public:
    SerialHandle() = default;
    ~SerialHandle() { reset(); }
    SerialHandle(const SerialHandle&) = delete;
    SerialHandle& operator=(const SerialHandle&) = delete;
    PortHandle get() const { return fd_; }
    // Gives up the descriptor held, if any, and holds `fd`.
    void reset(PortHandle fd = -1);
#ifdef _WIN32
    // Windows: also holds `lock`, the named mutex that marks the port as this
    // program's (Windows refuses a second open of a COM port; Wine does not).
    void hold(PortHandle lock) { lock_ = lock; }
#endif

private:
    PortHandle fd_ = -1;
#ifdef _WIN32
    PortHandle lock_ = -1;
#endif
};

class Serial {
public:
    // Opens and configures `portName` (a path such as "/dev/ttyUSB0"). On success
    // the object is connected and the call pauses 2000 ms (the game clock) so the
    // device on the line can start up after DTR resets it.
    explicit Serial(const char* portName);
    ~Serial();

    Serial(const Serial&) = delete;
    Serial& operator=(const Serial&) = delete;

    // Reads up to `nbChar` bytes that are already waiting into `buffer`, never
    // waiting for more. Returns the number read, or -1 when nothing was read.
    int ReadData(char* buffer, unsigned int nbChar);
    // Writes all `nbChar` bytes, in as many write calls as the port needs, waiting
    // for room when its queue is full; true once every byte is out, false when a
    // write fails. A stop of the game ends the wait (ThreadStopped).
    bool WriteData(const char* buffer, unsigned int nbChar);
    bool IsConnected() const { return connected; }

private:
    void query_status();

    SerialHandle hSerial;
    bool connected = false;
    SerialStatus status;
    std::uint32_t errors = 0;  // the driver's error flags (Windows); Linux reports none: 0
};

}  // namespace darkwell
