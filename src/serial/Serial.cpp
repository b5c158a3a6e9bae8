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

#include "core/clock.h"

namespace darkwell {

Serial::Serial(const char* portName) {
    connected = false;

    // O_NONBLOCK only so that the open does not wait for a carrier signal; it is
    // cleared once the line ignores the carrier.
    hSerial = ::open(portName, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (hSerial < 0) {
        if (errno == ENOENT) {
            std::printf("ERROR: Handle was not attached. Reason: %s not available.\n", portName);
        } else {
            std::printf("ERROR!!!");
        }
        return;
    }
    // Exclusive access. TIOCEXCL refuses later opens by ordinary users only (root
    // passes it), so the port is also locked: a second Serial is refused either way.
    if (::flock(hSerial, LOCK_EX | LOCK_NB) != 0) {
        std::printf("ERROR!!!");
        ::close(hSerial);
        hSerial = -1;
        return;
    }
    ::ioctl(hSerial, TIOCEXCL);

    termios dcbSerialParams{};
    if (::tcgetattr(hSerial, &dcbSerialParams) != 0) {
        std::printf("failed to get current serial parameters!");
        close_port();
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

    if (::tcsetattr(hSerial, TCSANOW, &dcbSerialParams) != 0) {
        std::printf("ALERT: Could not set Serial Port parameters");
        close_port();
        return;
    }
    // DTR up (opening a real port raises it already; a pseudo-terminal has no
    // modem lines, which is not an error).
    const int dtr = TIOCM_DTR;
    ::ioctl(hSerial, TIOCMBIS, &dtr);
    // Writes wait until the driver has taken every byte.
    const int flags = ::fcntl(hSerial, F_GETFL);
    if (flags >= 0) ::fcntl(hSerial, F_SETFL, flags & ~O_NONBLOCK);

    connected = true;
    dormir(2000);  // a board on the line restarts when DTR rises
}

Serial::~Serial() {
    if (connected) {
        connected = false;
        close_port();
    }
}

void Serial::close_port() {
    ::ioctl(hSerial, TIOCNXCL);
    ::close(hSerial);  // also drops the lock
    hSerial = -1;
}

void Serial::query_status() {
    int waiting = 0;
    if (::ioctl(hSerial, FIONREAD, &waiting) != 0 || waiting < 0) waiting = 0;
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
        bytesRead = ::read(hSerial, buffer, toRead);
    } while (bytesRead < 0 && errno == EINTR);
    if (bytesRead <= 0) return -1;
    return static_cast<int>(bytesRead);
}

bool Serial::WriteData(const char* buffer, unsigned int nbChar) {
    // write() may take only part of the block (a signal in the middle of it, or a
    // port left non-blocking with a full output queue): carry on with the rest.
    unsigned int written = 0;
    for (;;) {  // at least one call, so that a port that is not open says so
        const ssize_t bytesSend = ::write(hSerial, buffer + written, nbChar - written);
        if (bytesSend >= 0) {
            written += static_cast<unsigned int>(bytesSend);
            if (written == nbChar) return true;
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd p{hSerial, POLLOUT, 0};
            if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
        }
        query_status();
        return false;
    }
}

}  // namespace darkwell
