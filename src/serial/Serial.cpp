// The serial-port link on Linux termios. See include/SerialClass.h.
#include "SerialClass.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/clock.h"

namespace darkwell {

namespace {

// How often a write waiting for room looks whether the game is stopping.
constexpr int kStopCheckMs = 50;

// Prints the failure of a system call with the system's reason.
void report(const char* what, const char* port) {
    std::printf("ERROR: %s %s: %s\n", what, port, std::strerror(errno));
}

}  // namespace

void SerialHandle::reset(int fd) {
    if (fd_ >= 0) {
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);  // also drops the lock
    }
    fd_ = fd;
}

Serial::Serial(const char* portName) {
    connected = false;

    // O_NONBLOCK so that the open does not wait for a carrier signal, and so that a
    // write never waits inside the kernel, where a stop could not end it.
    const int fd = ::open(portName, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            std::printf("ERROR: Handle was not attached. Reason: %s not available.\n", portName);
        } else {
            std::printf("ERROR!!!");
        }
        return;
    }
    hSerial.reset(fd);
    // Exclusive access. TIOCEXCL refuses later opens by ordinary users only (root
    // passes it), so the port is also locked: a second Serial is refused either way.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        std::printf("ERROR!!!");
        hSerial.reset();
        return;
    }

    termios dcbSerialParams{};
    if (::tcgetattr(fd, &dcbSerialParams) != 0) {
        std::printf("failed to get current serial parameters!");
        hSerial.reset();
        return;
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        report("could not take for this program alone", portName);
        hSerial.reset();
        return;
    }

    // 9600 baud, 8N1. The line carries raw bytes, as a serial port does on other
    // systems: no echo, no line editing, no character translation; reads return at
    // once with what has arrived. The carrier line is ignored.
    ::cfmakeraw(&dcbSerialParams);
    ::cfsetispeed(&dcbSerialParams, B9600);
    ::cfsetospeed(&dcbSerialParams, B9600);
    dcbSerialParams.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    dcbSerialParams.c_cflag |= CS8 | CREAD | CLOCAL;
    dcbSerialParams.c_cc[VMIN] = 0;
    dcbSerialParams.c_cc[VTIME] = 0;

    if (::tcsetattr(fd, TCSANOW, &dcbSerialParams) != 0) {
        std::printf("ALERT: Could not set Serial Port parameters");
        hSerial.reset();
        return;
    }
    // DTR up (opening a real port raises it already). A pseudo-terminal has no modem
    // lines (ENOTTY, EINVAL): not an error; anything else is reported.
    const int dtr = TIOCM_DTR;
    if (::ioctl(fd, TIOCMBIS, &dtr) != 0 && errno != ENOTTY && errno != EINVAL)
        report("could not raise DTR on", portName);

    connected = true;
    // A board on the line restarts when DTR rises. A stop during this pause throws:
    // hSerial then closes the port as the exception leaves.
    dormir(2000);
}

Serial::~Serial() { connected = false; }

void Serial::query_status() {
    int waiting = 0;
    if (::ioctl(hSerial.get(), FIONREAD, &waiting) != 0 || waiting < 0) waiting = 0;
    status.bytes_waiting = static_cast<unsigned>(waiting);
    errors = 0;
}

int Serial::ReadData(char* buffer, unsigned int nbChar) {
    query_status();
    if (status.bytes_waiting == 0) return -1;
    const unsigned toRead = status.bytes_waiting < nbChar ? status.bytes_waiting : nbChar;
    if (toRead == 0) return -1;
    ssize_t bytesRead;
    do {
        bytesRead = ::read(hSerial.get(), buffer, toRead);
    } while (bytesRead < 0 && errno == EINTR);
    if (bytesRead <= 0) return -1;
    return static_cast<int>(bytesRead);
}

bool Serial::WriteData(const char* buffer, unsigned int nbChar) {
    // write() may take only part of the block (a signal in the middle of it, or a
    // full output queue): carry on with the rest once there is room.
    const int fd = hSerial.get();
    unsigned int written = 0;
    for (;;) {  // at least one call, so that a port that is not open says so
        const ssize_t bytesSend = ::write(fd, buffer + written, nbChar - written);
        if (bytesSend >= 0) {
            written += static_cast<unsigned int>(bytesSend);
            if (written == nbChar) return true;
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Waits in slices, so that a stop of the game ends the wait.
            throw_if_stopping();
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, kStopCheckMs) >= 0 || errno == EINTR) continue;
        }
        query_status();
        return false;
    }
}

}  // namespace darkwell
