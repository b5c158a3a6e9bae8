// The network link's TCP sockets on Winsock. See include/socket.h.
//
// Every socket is non-blocking underneath; a "blocking" socket (Shared::blocking)
// waits in the link's own waits, in select() slices of 50 ms that look whether the
// game is stopping, so that a stop ends any wait as on Linux. Winsock is started by
// the first socket of the process and cleaned up by the last (each start paired
// with one clean-up, whatever threads they happen on). Failed calls are reported
// with the system's text for WSAGetLastError().
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <string>

#include "core/clock.h"
#include "platform/win32/wide.h"
#include "socket.h"

namespace darkwell {

namespace {

constexpr int kReceiveBuffer = 1024;

// How often a wait of the link looks whether the game is stopping.
constexpr long kStopCheckMs = 50;

std::string socket_error(int code) { return error_text(static_cast<DWORD>(code)); }
std::string last_socket_error() { return socket_error(WSAGetLastError()); }

bool set_non_blocking(SOCKET s) {
    u_long on = 1;
    return ::ioctlsocket(s, FIONBIO, &on) == 0;
}

enum class Ready { read, write, connect };

// Waits until `s` is ready (readable; writable; a connect finished, either way).
// Ends with ThreadStopped when the game stops; throws the system's error text when
// the wait itself fails. select() on Windows takes a socket of any handle value.
void wait_ready(SOCKET s, Ready what) {
    for (;;) {
        throw_if_stopping();
        fd_set main_set, errors;
        FD_ZERO(&main_set);
        FD_ZERO(&errors);
        FD_SET(s, &main_set);
        FD_SET(s, &errors);  // a failed connect is told here, not as writable
        timeval limit{0, kStopCheckMs * 1000};
        const int rc = ::select(0, what == Ready::read ? &main_set : nullptr,
                                what == Ready::read ? nullptr : &main_set,
                                what == Ready::connect ? &errors : nullptr, &limit);
        if (rc > 0) return;
        if (rc == SOCKET_ERROR) throw last_socket_error();
    }
}

// Sends every byte of `data`, waiting for room when the socket takes only part of
// them, so that a stop ends the wait. Throws the system's error text (a peer that
// has gone: "connection reset"; a closed socket: "not a socket"), or ThreadStopped.
void send_all(SOCKET s, const char* data, std::size_t len) {
    std::size_t sent = 0;
    // At least one call, even for no bytes, so that a closed socket is reported too.
    for (;;) {
        const std::size_t chunk = len - sent > (1u << 30) ? (1u << 30) : len - sent;
        const int n = ::send(s, data + sent, static_cast<int>(chunk), 0);
        if (n != SOCKET_ERROR) {
            sent += static_cast<std::size_t>(n);
            if (sent == len) return;
            continue;
        }
        const int code = WSAGetLastError();
        if (code != WSAEWOULDBLOCK) throw socket_error(code);
        wait_ready(s, Ready::write);
    }
}

bool port_in_range(int port, int lowest) { return port >= lowest && port <= 65535; }

// A new IPv4 TCP socket that child processes do not inherit, non-blocking.
SOCKET new_socket() {
    SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        // Systems before Windows 7 SP1 refuse the flag: then the handle is marked.
        s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0);
        if (s != INVALID_SOCKET)
            SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    }
    if (s != INVALID_SOCKET && !set_non_blocking(s)) {
        ::closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

}  // namespace

std::atomic<int> Socket::nofSockets_{0};

void Socket::Start() {
    if (nofSockets_.fetch_add(1, std::memory_order_acq_rel) == 0) {
        WSADATA info;
        WSAStartup(MAKEWORD(2, 2), &info);
    }
}

void Socket::End() { WSACleanup(); }

Socket::Socket() {
    refCounter_ = new Shared;
    Start();
    const SOCKET s = new_socket();
    if (s == INVALID_SOCKET) {
        delete refCounter_;
        if (nofSockets_.fetch_sub(1, std::memory_order_acq_rel) == 1) End();
        throw "INVALID_SOCKET";
    }
    s_ = s;
}

Socket::Socket(SocketHandle handle) : s_(handle) {
    refCounter_ = new Shared;
    Start();
    set_non_blocking(handle);
}

Socket::Socket(const Socket& other) : s_(other.s_), refCounter_(other.refCounter_) {
    ++refCounter_->count;
    Start();
}

Socket& Socket::operator=(const Socket& other) {
    if (other.refCounter_ == refCounter_) return *this;
    ++other.refCounter_->count;
    release();
    refCounter_ = other.refCounter_;
    s_ = other.s_;
    return *this;
}

Socket::~Socket() {
    release();
    if (nofSockets_.fetch_sub(1, std::memory_order_acq_rel) == 1) End();
}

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
    ::closesocket(s_);
}

SocketHandle Socket::handle() const { return refCounter_->closed ? kNoSocket : s_; }

int Socket::use_count() const { return refCounter_->count; }

int Socket::live_count() { return nofSockets_.load(std::memory_order_relaxed); }

std::string Socket::ReceiveBytes() {
    std::string result;
    result.swap(refCounter_->pending);
    const SOCKET s = handle();
    char buf[kReceiveBuffer];
    for (;;) {
        u_long waiting = 0;
        if (::ioctlsocket(s, FIONREAD, &waiting) != 0 || waiting == 0) return result;
        if (waiting > kReceiveBuffer) waiting = kReceiveBuffer;
        const int n = ::recv(s, buf, static_cast<int>(waiting), 0);
        if (n <= 0) return result;
        result.append(buf, static_cast<std::size_t>(n));
    }
}

std::string Socket::ReceiveLine() {
    std::string result;
    result.swap(refCounter_->pending);
    const SOCKET s = handle();
    const bool blocking = s != INVALID_SOCKET && refCounter_->blocking;
    for (;;) {
        if (blocking) wait_ready(s, Ready::read);
        char c;
        const int n = ::recv(s, &c, 1, 0);
        if (n == 0) return result;  // the peer closed: what there is, maybe no '\n'
        if (n < 0) {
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
    refCounter_->blocking = type == BlockingSocket;
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<u_short>(port));
    // As on Linux, no other socket may take the same port while this one holds it.
    BOOL exclusive = TRUE;
    ::setsockopt(s_, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof exclusive);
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
    const SOCKET server = handle();
    if (server == INVALID_SOCKET) throw "Invalid Socket";
    if (refCounter_->blocking) wait_ready(server, Ready::read);
    const SOCKET s = ::accept(server, nullptr, nullptr);
    if (s == INVALID_SOCKET) {
        if (WSAGetLastError() == WSAEWOULDBLOCK) return nullptr;
        throw "Invalid Socket";
    }
    // A connection is blocking whatever its server was, as accept4() gives on Linux.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    try {
        return new Socket(s);
    } catch (...) {
        ::closesocket(s);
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
    if (rc != 0 || found == nullptr) throw socket_error(rc != 0 ? rc : WSAHOST_NOT_FOUND);
    sockaddr_in addr;
    std::memcpy(&addr, found->ai_addr, sizeof addr);
    ::freeaddrinfo(found);
    addr.sin_port = htons(static_cast<u_short>(port));
    std::memset(addr.sin_zero, 0, sizeof addr.sin_zero);

    // The socket is non-blocking: the connect is waited for here, where a stop ends it.
    if (::connect(s_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        const int code = WSAGetLastError();
        if (code != WSAEWOULDBLOCK && code != WSAEINPROGRESS) throw socket_error(code);
        wait_ready(s_, Ready::connect);
        int error = 0;
        int size = sizeof error;
        if (::getsockopt(s_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
            throw last_socket_error();
        if (error != 0) throw socket_error(error);
    }
}

SocketSelect::SocketSelect(const Socket* s1, const Socket* s2, TypeSocket type) {
    const SOCKET h1 = s1 != nullptr ? s1->handle() : INVALID_SOCKET;
    const SOCKET h2 = s2 != nullptr ? s2->handle() : INVALID_SOCKET;
    if (h1 == INVALID_SOCKET || (s2 != nullptr && h2 == INVALID_SOCKET)) throw "Error in select";
    waited_[0].handle = h1;
    waited_[1].handle = h2 == h1 ? INVALID_SOCKET : h2;

    fd_set readable;
    for (;;) {
        if (type == BlockingSocket) throw_if_stopping();
        FD_ZERO(&readable);
        for (const Waited& w : waited_)
            if (w.handle != INVALID_SOCKET) FD_SET(w.handle, &readable);
        timeval limit = type == NonBlockingSocket ? timeval{0, 1} : timeval{0, kStopCheckMs * 1000};
        const int rc = ::select(0, &readable, nullptr, nullptr, &limit);
        if (rc == SOCKET_ERROR) throw "Error in select";
        if (rc > 0 || type == NonBlockingSocket) break;
    }
    // select() counts end of stream and a reset connection as readable.
    for (Waited& w : waited_)
        w.readable = w.handle != INVALID_SOCKET && FD_ISSET(w.handle, &readable);
}

bool SocketSelect::Readable(const Socket* s) const {
    if (s == nullptr) return false;
    const SocketHandle h = s->handle();
    if (h == kNoSocket) return false;
    for (const Waited& w : waited_) {
        if (w.handle == h && w.readable) return true;
    }
    return false;
}

}  // namespace darkwell
