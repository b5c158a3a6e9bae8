// The network link's TCP sockets over BSD sockets. See include/socket.h.
#include "socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "core/clock.h"

namespace darkwell {

namespace {

constexpr int kReceiveBuffer = 1024;

// recv() that carries on when a signal interrupts it.
ssize_t receive(int fd, char* buf, std::size_t len) {
    ssize_t n;
    do {
        n = ::recv(fd, buf, len, 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

// How often a wait of the link looks whether the game is stopping: the stop request
// has no descriptor to wait on beside the socket's.
constexpr int kStopCheckMs = 50;

// The system's text for the error in errno.
std::string system_error() { return std::strerror(errno); }

// Waits until `fd` is ready for `events` (or has an error or hang-up to report).
// Ends with ThreadStopped when the game stops; throws the system's error text when
// the wait itself fails.
void wait_ready(int fd, short events) {
    for (;;) {
        throw_if_stopping();
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, kStopCheckMs);
        if (rc > 0) return;
        if (rc < 0 && errno != EINTR) throw system_error();
    }
}

// Whether `fd` was left blocking (its reads and accepts would wait).
bool is_blocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && !(flags & O_NONBLOCK);
}

// Sends every byte of `data`: send() may take only part of it (a full send buffer
// on a non-blocking socket, a signal in the middle of a blocking one), so it is
// called again for the rest, after waiting for room. Never waits inside send() on
// a blocking socket (MSG_DONTWAIT), so that a stop ends the wait. Never raises
// SIGPIPE: a peer that has gone away is an error thrown, not the end of the game.
// Throws the system's error text, or ThreadStopped when the game stops.
void send_all(int fd, const char* data, std::size_t len) {
    std::size_t sent = 0;
    // At least one call, even for no bytes, so that a closed socket is reported too.
    for (;;) {
        const ssize_t n = ::send(fd, data + sent, len - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
            if (sent == len) return;
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) throw system_error();
        wait_ready(fd, POLLOUT);
    }
}

// Whether a port number fits the 16 bits of an address: a wider one would wrap
// round (70000 would become port 4464).
bool port_in_range(int port, int lowest) { return port >= lowest && port <= 65535; }

}  // namespace

std::atomic<int> Socket::nofSockets_{0};

// BSD sockets need no library start-up; the count is kept so that the first and
// last socket of the process are known, as on platforms that do need one.
void Socket::Start() { nofSockets_.fetch_add(1, std::memory_order_relaxed); }

void Socket::End() {}

Socket::Socket() {
    refCounter_ = new Shared;
    Start();
    s_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s_ < 0) {
        // The object never comes into being, so its destructor will not run.
        delete refCounter_;
        if (nofSockets_.fetch_sub(1, std::memory_order_relaxed) == 1) End();
        throw "INVALID_SOCKET";
    }
}

Socket::Socket(int handle) : s_(handle) {
    refCounter_ = new Shared;
    Start();
}

Socket::Socket(const Socket& other) : s_(other.s_), refCounter_(other.refCounter_) {
    ++refCounter_->count;
    Start();
}

Socket& Socket::operator=(const Socket& other) {
    if (other.refCounter_ == refCounter_) return *this;  // same connection already
    ++other.refCounter_->count;
    release();
    refCounter_ = other.refCounter_;
    s_ = other.s_;
    return *this;
}

Socket::~Socket() {
    release();
    if (nofSockets_.fetch_sub(1, std::memory_order_relaxed) == 1) End();
}

// Drops this object's share of its connection, closing it if this was the last.
void Socket::release() {
    if (--refCounter_->count == 0) {
        Close();
        delete refCounter_;
    }
    refCounter_ = nullptr;
}

void Socket::Close() {
    if (refCounter_->closed) return;
    refCounter_->closed = true;
    ::close(s_);
}

int Socket::handle() const { return refCounter_->closed ? -1 : s_; }

int Socket::use_count() const { return refCounter_->count; }

int Socket::live_count() { return nofSockets_.load(std::memory_order_relaxed); }

std::string Socket::ReceiveBytes() {
    std::string result;
    result.swap(refCounter_->pending);
    const int fd = handle();
    char buf[kReceiveBuffer];
    for (;;) {
        int waiting = 0;
        if (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting <= 0) return result;
        if (waiting > kReceiveBuffer) waiting = kReceiveBuffer;
        const ssize_t n = receive(fd, buf, static_cast<std::size_t>(waiting));
        if (n <= 0) return result;
        result.append(buf, static_cast<std::size_t>(n));
    }
}

std::string Socket::ReceiveLine() {
    std::string result;
    result.swap(refCounter_->pending);
    const int fd = handle();
    const bool blocking = fd >= 0 && is_blocking(fd);
    for (;;) {
        // A blocking socket waits for the next byte here, where a stop can end the wait.
        if (blocking) wait_ready(fd, POLLIN);
        char c;
        const ssize_t n = receive(fd, &c, 1);
        if (n == 0) return result;  // the peer closed: what there is, maybe no '\n'
        if (n < 0) {
            // Nothing more yet (or an error): keep the partial line for next time.
            refCounter_->pending.swap(result);
            return {};
        }
        result += c;
        if (c == '\n') return result;
    }
}

void Socket::SendLine(std::string s) {
    s += '\n';
    send_all(handle(), s.data(), s.size());
}

void Socket::SendBytes(const std::string& s) { send_all(handle(), s.data(), s.size()); }

SocketServer::SocketServer(int port, int connections, TypeSocket type) {
    if (!port_in_range(port, 0)) {
        throw "Port outside 0 to 65535";
    }
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));

    if (type == NonBlockingSocket) {
        const int flags = ::fcntl(s_, F_GETFL);
        if (flags < 0 || ::fcntl(s_, F_SETFL, flags | O_NONBLOCK) != 0) {
            Close();
            throw "Could not make the socket non-blocking";
        }
    }
    if (::bind(s_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        Close();
        throw "INVALID_SOCKET";
    }
    if (::listen(s_, connections) != 0) {
        Close();
        throw "Could not listen";
    }
}

Socket* SocketServer::Accept() {
    const int server = handle();
    // A blocking server waits for a connection here, where a stop can end the wait.
    if (server >= 0 && is_blocking(server)) wait_ready(server, POLLIN);
    int fd;
    do {
        fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return nullptr;
        throw "Invalid Socket";
    }
    try {
        return new Socket(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
}

SocketClient::SocketClient(const std::string& host, int port) {
    if (!port_in_range(port, 1)) {
        throw "Port " + std::to_string(port) + " is outside 1 to 65535";
    }
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        // The lookup's own text ("Name or service not known"), or the system error
        // behind it when it has one.
        throw std::string(rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc));
    }
    sockaddr_in addr;
    std::memcpy(&addr, found->ai_addr, sizeof addr);
    ::freeaddrinfo(found);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    std::memset(addr.sin_zero, 0, sizeof addr.sin_zero);

    // Connects without waiting inside connect(), so that a stop ends the wait; the
    // socket is blocking again afterwards.
    const int flags = ::fcntl(s_, F_GETFL);
    if (flags < 0 || ::fcntl(s_, F_SETFL, flags | O_NONBLOCK) != 0) throw system_error();
    if (::connect(s_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) throw system_error();
        wait_ready(s_, POLLOUT);
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(s_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) throw system_error();
        if (error != 0) throw std::string(std::strerror(error));
    }
    if (::fcntl(s_, F_SETFL, flags) != 0) throw system_error();
}

SocketSelect::SocketSelect(const Socket* s1, const Socket* s2, TypeSocket type) {
    // poll() rather than an fd_set: a descriptor number of any size can be waited on.
    const int h1 = s1 != nullptr ? s1->handle() : -1;
    const int h2 = s2 != nullptr ? s2->handle() : -1;
    // A closed socket can never become readable; waiting on it is an error.
    if (h1 < 0 || (s2 != nullptr && h2 < 0)) throw "Error in select";
    std::array<pollfd, 2> fds{};
    fds[0] = pollfd{h1, POLLIN, 0};
    fds[1] = pollfd{h2 == h1 ? -1 : h2, POLLIN, 0};

    // A blocking select waits in slices, so that a stop ends the wait (ThreadStopped).
    const timespec limit = type == NonBlockingSocket ? timespec{0, 1000}  // 1 microsecond
                                                     : timespec{0, kStopCheckMs * 1'000'000L};
    int rc;
    do {
        if (type == BlockingSocket) throw_if_stopping();
        rc = ::ppoll(fds.data(), fds.size(), &limit, nullptr);
    } while ((rc < 0 && errno == EINTR) || (rc == 0 && type == BlockingSocket));
    if (rc < 0) throw "Error in select";
    for (std::size_t i = 0; i < fds.size(); ++i) {
        const pollfd& p = fds[i];
        if (p.revents & POLLNVAL) throw "Error in select";
        // As with select(): end of stream and errors count as readable (a read will
        // not wait).
        waited_[i] = Waited{p.fd, (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0};
    }
}

bool SocketSelect::Readable(const Socket* s) const {
    if (s == nullptr) return false;
    const int h = s->handle();
    if (h < 0) return false;
    for (const Waited& w : waited_) {
        if (w.handle == h && w.readable) return true;
    }
    return false;
}

}  // namespace darkwell
