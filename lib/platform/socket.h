// BSD stream sockets for the base library's cat::Socket and its connect
// helpers, and the kernel file-to-socket copy: the Linux form of the
// Winsock calls (a handle is an int, -1 is invalid, errors are errno
// values reported by LastSocketError()). Every socket is close-on-exec.
// Thread-safe: the functions touch no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::sockets {

using Handle = int;
inline constexpr Handle kInvalid = -1;

enum class Family { kIPv4, kIPv6 };

// The calling thread's last socket error number, and its text.
int LastSocketError();
std::string SocketErrorText(int code);
// True when the last error means "try again" (EINTR, EAGAIN/EWOULDBLOCK).
bool LastErrorIsRetryable();

// A new TCP socket of `family`; IPv6 sockets get IPV6_V6ONLY off so that
// mapped IPv4 addresses connect too. kInvalid on failure.
[[nodiscard]] Handle CreateTcp(Family family);
void Close(Handle h);
// Both directions. 0 or -1.
int Shutdown(Handle h);

[[nodiscard]] int SetNonBlocking(Handle h, bool on);
[[nodiscard]] int SetLinger(Handle h, bool on, int seconds);
[[nodiscard]] int SetNoDelay(Handle h, bool on);
// SO_KEEPALIVE on, first probe after `idle_seconds`, then every
// `interval_seconds`. Returns 0, -1 when the timing could not be set, -2
// when SO_KEEPALIVE could not be set.
[[nodiscard]] int SetKeepAlive(Handle h, int idle_seconds, int interval_seconds);

// Reads the keep-alive settings back: 0, or -1.
[[nodiscard]] int GetKeepAlive(Handle h, int* on, int* idle_seconds, int* interval_seconds);

// One resolved stream address (opaque sockaddr storage).
struct Address {
  unsigned char storage[128];
  unsigned length = 0;
};
// Resolves `host` with `port` as decimal service, any family, stream
// sockets, into `out` in the resolver's order. 0, or the resolver's
// non-zero code.
[[nodiscard]] int Resolve(const char* host, int port, Address* out, int max_out, int* count);

// Starts a connect: 0 connected, 1 in progress (non-blocking socket),
// -1 failed.
[[nodiscard]] int ConnectStart(Handle h, const Address& address);

// Waits at most `timeout_us` (negative: for ever). Sets the flags that hold.
// Returns 1 when any flag is set, 0 on time-out, -1 on failure. An
// exception is an error or hang-up condition (for a connect in progress:
// a pending SO_ERROR).
struct WaitResult { bool readable = false; bool writable = false; bool exception = false; };
[[nodiscard]] int Wait(Handle h, bool want_read, bool want_write, int64_t timeout_us, WaitResult* result);

// The pending error of a socket (SO_ERROR), -1 when it cannot be read.
int PendingError(Handle h);

// One recv / send (MSG_NOSIGNAL: a closed peer gives EPIPE, not SIGPIPE).
long Receive(Handle h, void* buffer, size_t length);
long Send(Handle h, const void* buffer, size_t length);

// Kernel copy of `length` bytes of `file` from `offset` to the socket.
// Loops until all are sent or a call fails; a non-blocking socket that
// fills up is waited for without a time-out. Bytes sent, or -1 when nothing
// could be sent.
int64_t SendFile(Handle socket, int file, uint64_t offset, uint64_t length);

// Listening TCP socket on 127.0.0.1 (or ::1) with port 0 chosen by the
// kernel; `*port` receives it. For the tests and stand-ins. kInvalid on
// failure.
[[nodiscard]] Handle ListenLoopback(Family family, int* port);
[[nodiscard]] Handle Accept(Handle listener);

}  // namespace platform::sockets
