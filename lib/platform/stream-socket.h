// IPv4 stream sockets and connected socket pairs for the event loop's
// channels.
//
// The event loop wraps these calls in its socket and pipe channels and logs
// each failure with the error number and its text; this layer only makes
// the system calls and reports errno. Every socket is created close-on-exec
// so that programs the engine starts do not inherit it.
//
// A handle is a plain descriptor value: copying it neither duplicates nor
// closes the socket; only Close() does.
// Thread-safe: the functions touch no shared state (the error number is
// per thread).
#pragma once

#include <string>

namespace platform::stream {

using Handle = int;
inline constexpr Handle kInvalidHandle = -1;

// The calling thread's last error number (errno) and its text.
int LastError();
std::string ErrorText(int code);

// A new IPv4 stream socket (default protocol), blocking; kInvalidHandle on
// failure (see LastError()).
[[nodiscard]] Handle OpenIpv4();

// Switches non-blocking mode on or off. False on failure.
[[nodiscard]] bool SetNonBlocking(Handle h, bool is_nonblocking);

// Turns on SO_REUSEADDR (value 1). False on failure.
[[nodiscard]] bool SetReuseAddress(Handle h);

// Binds to `address` ("*" for every local address, else dotted-decimal
// IPv4) and the low 16 bits of `port`. False on failure; a text that is
// not an IPv4 address fails with EINVAL.
[[nodiscard]] bool BindIpv4(Handle h, const std::string& address, int port);

// listen(2). False on failure.
[[nodiscard]] bool Listen(Handle h, int backlog);

enum class ConnectResult {
  kConnected,   // the connection is up
  kInProgress,  // non-blocking connect under way (EINPROGRESS/EWOULDBLOCK)
  kFailed,      // see LastError(); an unparsable address gives EINVAL
};
[[nodiscard]] ConnectResult ConnectIpv4(Handle h, const std::string& address, int port);

// Accepts one connection; the new socket is close-on-exec and blocking.
// kInvalidHandle on failure (a non-blocking listener without a pending
// connection fails with EAGAIN).
[[nodiscard]] Handle Accept(Handle listener);

// Closes the descriptor. False when close(2) fails.
bool Close(Handle h);

// The socket's own (or its peer's) IPv4 address as dotted-decimal text and
// port in host order. False on failure (also for a socket that is not
// IPv4); the out-arguments are then unchanged.
[[nodiscard]] bool LocalAddress(Handle h, std::string* address, int* port);
[[nodiscard]] bool PeerAddress(Handle h, std::string* address, int* port);

// One recv(2)/send(2) of at most `size` bytes, result as the call gives it:
// the count, 0 when the peer has closed (recv), -1 on error. Sending never
// raises SIGPIPE; a closed peer is an error (EPIPE) like on other systems.
[[nodiscard]] int Receive(Handle h, char* buffer, int size);
[[nodiscard]] int Send(Handle h, const char* buffer, int size);

// Two connected stream sockets (socketpair(2), local domain), both
// close-on-exec and blocking. Never waits. False on failure, the handles
// are then unchanged.
[[nodiscard]] bool MakeConnectedPair(Handle* first, Handle* second);

// A copy of `h` as the lowest free descriptor not below `min_value`
// (fcntl F_DUPFD_CLOEXEC); kInvalidHandle on failure. Used to place a
// socket at a high descriptor number.
[[nodiscard]] Handle DuplicateAtLeast(Handle h, int min_value);

// Raises the soft limit of open descriptors to at least `count` (never
// above the hard limit). Returns the soft limit in force afterwards.
int RaiseOpenFileLimit(int count);

}  // namespace platform::stream
