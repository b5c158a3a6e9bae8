// TCP stream sockets for the game's network link: a reference-counted Socket that
// reads and writes bytes and newline-terminated lines, a listening SocketServer, a
// connecting SocketClient, and SocketSelect, which tells which of one or two
// sockets has data to read. IPv4 only.
//
// Failures are thrown: a `const char*` text everywhere, except the SocketClient
// constructor and the sends, which throw a std::string (for a failed system call,
// the C library's error text). Every failed system call is reported so.
//
// No wait of the link outlasts the game: a send waiting for room, a blocking
// receive, accept, connect or select looks every 50 ms whether the game is stopping
// (the clock's stop request) and then ends with ThreadStopped, so that the exit can
// join the thread that waits.
//
// Copies of a Socket share one connection: the last copy to go closes it. Close()
// closes it at once for every copy; after that no copy touches the old descriptor
// number again (the kernel may already have handed it to another connection).
//
// Not thread-safe: a Socket and its copies are made, used and destroyed on one thread.
//
// On Linux these are BSD sockets (src/net/socket.cpp); on Windows, Winsock
// (src/net/socket_winsock.cpp), started by the first socket of the process and
// cleaned up by the last, with the system's own error texts.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace darkwell {

// The system's handle of a socket: a descriptor on Linux, a SOCKET on Windows.
#ifdef _WIN32
using SocketHandle = std::uintptr_t;
inline constexpr SocketHandle kNoSocket = ~SocketHandle{0};  // INVALID_SOCKET
#else
using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;
#endif

enum TypeSocket { BlockingSocket = 0, NonBlockingSocket = 1 };

class Socket {
public:
    virtual ~Socket();
    Socket(const Socket& other);
    Socket& operator=(const Socket& other);

    // Closes the connection now, for this object and every copy of it.
    void Close();

    // Every byte that can be read without waiting (empty when nothing is waiting).
    std::string ReceiveBytes();
    // One line including its '\n'; what came before the peer closed; or "" when the
    // receive fails (bytes gathered so far are kept and come first next time).
    std::string ReceiveLine();

    // Sends `s` and a '\n'. Returns once every byte is out (waiting for room in the
    // socket's buffer when it is full, even on a non-blocking socket); throws the
    // system's error text when the connection refuses them (a peer that has gone
    // away: "Broken pipe"; a closed socket: "Bad file descriptor").
    void SendLine(std::string s);
    // Sends the bytes of `s`, as SendLine does.
    void SendBytes(const std::string& s);

    // The descriptor, or kNoSocket (-1 on Linux) once the connection has been closed.
    SocketHandle handle() const;
    // How many Socket objects share this connection.
    int use_count() const;
    // How many Socket objects are alive in the process.
    static int live_count();

protected:
    friend class SocketServer;
    friend class SocketSelect;

    // What all copies of one connection share: how many of them there are, whether
    // the descriptor is already closed, and bytes of a line whose receive broke off.
    struct Shared {
        int count = 1;
        bool closed = false;
        std::string pending;
        // Windows only: whether reads and accepts wait (the system cannot be asked;
        // there every socket is non-blocking underneath and the waits are the link's own).
        bool blocking = true;
    };

    Socket();                              // a new IPv4 TCP stream socket
    explicit Socket(SocketHandle handle);  // takes over an open descriptor

    SocketHandle s_ = kNoSocket;
    Shared* refCounter_ = nullptr;

private:
    static void Start();
    static void End();

    void release();

    static std::atomic<int> nofSockets_;
};

class SocketClient : public Socket {
public:
    // Connects to `host` (a name or dotted address) on `port` (1 to 65535; another
    // number is refused with a thrown text that names it); blocking.
    SocketClient(const std::string& host, int port);
};

class SocketServer : public Socket {
public:
    // Listens on every local address at `port` (0: the system picks one; above
    // 65535 or below 0 is refused: "Port outside 0 to 65535") with a backlog of
    // `connections`. A port in use throws "INVALID_SOCKET", a failed listen "Could
    // not listen", a failed switch to non-blocking "Could not make the socket
    // non-blocking".
    SocketServer(int port, int connections, TypeSocket type = BlockingSocket);

    // The next pending connection (the caller deletes it), or nullptr when the
    // server is non-blocking and nothing is pending.
    Socket* Accept();
};

// Waits until `s1` or `s2` (may be null) has something to read: at most one
// microsecond with NonBlockingSocket, for as long as it takes with BlockingSocket.
class SocketSelect {
public:
    SocketSelect(const Socket* s1, const Socket* s2, TypeSocket type);

    bool Readable(const Socket* s) const;

private:
    // One entry per distinct socket; an unused entry has kNoSocket.
    struct Waited {
        SocketHandle handle = kNoSocket;
        bool readable = false;
    };
    std::array<Waited, 2> waited_{};
};

}  // namespace darkwell
