// The serial-port link (fullgame only): opens a port by its device path, sets the
// line to 9600 baud, 8 data bits, no parity, 1 stop bit with DTR raised, then reads
// whatever bytes have arrived and writes byte blocks. Reports are printed on
// standard output, one for every system call that fails. Nothing is thrown but
// ThreadStopped, when the game stops during the constructor's pause or while a write
// waits for room: the port is then closed and released as the exception leaves.
//
// The port is held exclusively: no second Serial (or other program honouring
// TIOCEXCL or flock) can open it while this object is connected.
#pragma once

#include <cstdint>

namespace darkwell {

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
    int get() const { return fd_; }
    // Gives up the descriptor held, if any, and holds `fd`.
    void reset(int fd = -1);

private:
    int fd_ = -1;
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
    std::uint32_t errors = 0;  // Linux reports no driver error flags: stays 0
};

}  // namespace darkwell
