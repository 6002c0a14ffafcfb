// Stream sockets: the Linux form of the Winsock calls, for every layer that
// speaks over TCP (the base library's cat::Socket and its connect helpers,
// the event loop's channels, the HTTP proxy client, the relay tunnel, the
// stand-ins in tools/ and the tests' loopback servers).
//
// The convention of lib/platform/error.h: every call returns 0 or a count
// (a descriptor for the calls that make one), else a negative errno; its
// text is platform::ErrorText.
// A handle is a plain descriptor value: copying it neither duplicates nor
// closes the socket; only Close() does. Every socket is close-on-exec so
// that programs the engine starts do not inherit it. No call raises
// SIGPIPE: a closed peer is -EPIPE. Every TCP socket made here for
// connecting (CreateTcp, ConnectBlocking) or accepted (Accept) has
// TCP_NODELAY on (a notification's socket, CreateTcpNonBlocking, is the
// one exception): writers hand over whole messages, and the last small
// segment of one must not wait for the peer's delayed acknowledgement.
//
// Thread-safe: the functions touch no shared state; a descriptor is used by
// one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/platform/error.h"

namespace platform::sockets {

using Handle = int;
inline constexpr Handle kInvalid = -1;

enum class Family { kIPv4, kIPv6 };

// True for a "try again" result: -EINTR, -EAGAIN/-EWOULDBLOCK.
bool IsRetryable(int code);
// True for a result that only means the call would block: -EAGAIN,
// -EWOULDBLOCK or -EINPROGRESS.
bool IsWouldBlock(int code);

// --- Making, shaping and closing sockets ---

// A new blocking TCP socket of `family`; IPv6 sockets get IPV6_V6ONLY off so
// that mapped IPv4 addresses connect too.
[[nodiscard]] Handle CreateTcp(Family family);
// A new non-blocking TCP socket of `family`, for a connection that writes
// one message and then ends its sending direction (a notification): it
// is made non-blocking in the same call, and TCP_NODELAY is left off,
// since nothing waits behind the only segment and the end of the stream
// pushes it out at once. IPv6 as CreateTcp.
[[nodiscard]] Handle CreateTcpNonBlocking(Family family);
// Closes `h`; a negative handle is left alone (0).
int Close(Handle h);
// Shuts both directions down.
int Shutdown(Handle h);
// Ends the sending direction only (the peer reads the end of the stream;
// this end still reads).
[[nodiscard]] int ShutdownSending(Handle h);

[[nodiscard]] int SetNonBlocking(Handle h, bool on);
[[nodiscard]] int SetLinger(Handle h, bool on, int seconds);
[[nodiscard]] int SetNoDelay(Handle h, bool on);
// SO_REUSEADDR on.
[[nodiscard]] int SetReuseAddress(Handle h);
// Keep-alive probes: the first after `idle_seconds`, then every
// `interval_seconds` (TCP_KEEPIDLE, TCP_KEEPINTVL); SetKeepAlive switches
// them on or off (SO_KEEPALIVE).
[[nodiscard]] int SetKeepAliveTiming(Handle h, int idle_seconds, int interval_seconds);
[[nodiscard]] int SetKeepAlive(Handle h, bool on);
// Reads the keep-alive settings back.
[[nodiscard]] int GetKeepAlive(Handle h, int* on, int* idle_seconds, int* interval_seconds);

// A copy of `h` as the lowest free descriptor not below `min_value`,
// close-on-exec. Used to place a socket at a high descriptor number.
[[nodiscard]] Handle DuplicateAtLeast(Handle h, int min_value);
// Raises the soft limit of open descriptors to at least `count` (never
// above the hard limit). Returns the soft limit in force afterwards.
int RaiseOpenFileLimit(int count);

// --- Names and addresses ---

// One resolved stream address (opaque sockaddr storage).
struct Address {
  unsigned char storage[128];
  unsigned length = 0;
};
// Resolves `host` with `port` as decimal service, any family, stream
// sockets, into `out` in the resolver's order. 0, or -EHOSTUNREACH when the
// name does not resolve (-ENOMEM, -EAGAIN for the resolver's own failures).
[[nodiscard]] int Resolve(const char* host, int port, Address* out, int max_out, int* count);
// Resolves `host` (an address or a host name) for IPv4 and writes the first
// address as dotted text into `*address`. 0, -EHOSTUNREACH when the name
// does not resolve, -EAFNOSUPPORT when it has no IPv4 address.
[[nodiscard]] int ResolveIPv4(const std::string& host, std::string* address);
// True when `address` is a literal loopback address (127.0.0.0/8 or ::1).
[[nodiscard]] bool IsLoopbackLiteral(const std::string& address);

// The socket's own (or its peer's) IPv4 address as dotted text and port in
// host order; -EAFNOSUPPORT for a socket that is not IPv4. The
// out-arguments are unchanged on failure.
[[nodiscard]] int LocalAddress(Handle h, std::string* address, int* port);
[[nodiscard]] int PeerAddress(Handle h, std::string* address, int* port);

// --- Connecting ---

// Starts a connect: 0 connected, 1 in progress (non-blocking socket), else
// a negative errno.
[[nodiscard]] int ConnectStart(Handle h, const Address& address);
// The same to an IPv4 or IPv6 literal; -EINVAL for any other text.
[[nodiscard]] int ConnectStart(Handle h, const std::string& literal, int port);
// The pending error of a socket whose connect was in progress (SO_ERROR):
// 0 when connected, else that error (or the failure to read it) negated.
[[nodiscard]] int PendingError(Handle h);
// A blocking TCP socket connected to `literal` (IPv4 or IPv6) and `port`.
[[nodiscard]] Handle ConnectBlocking(const std::string& literal, int port);

// --- Listening ---

// Binds to `address` ("*" for every local address, else dotted-decimal
// IPv4) and the low 16 bits of `port`; -EINVAL for another text.
[[nodiscard]] int BindIpv4(Handle h, const std::string& address, int port);
[[nodiscard]] int Listen(Handle h, int backlog);
// A listener on the loopback literal `address` ("127.0.0.1", "::1"; any
// other text is -EINVAL) and `port` (0 picks a free one), with the bound
// port in `*bound_port` when it is not null. For the stand-ins and tests.
[[nodiscard]] Handle ListenLoopback(const std::string& address, uint16_t port, uint16_t* bound_port);
// The same on 127.0.0.1 or ::1 with a port the kernel picks.
[[nodiscard]] Handle ListenLoopback(Family family, int* bound_port);
// One connection, close-on-exec and blocking; interrupted waits resume.
// A non-blocking listener without a pending connection gives -EAGAIN.
[[nodiscard]] Handle Accept(Handle listener);
// Two connected local stream sockets, both close-on-exec and blocking.
// The handles are unchanged on failure.
[[nodiscard]] int MakeConnectedPair(Handle* first, Handle* second);

// --- Waiting and moving bytes ---

// Waits at most `timeout_us` (negative: for ever). Sets the flags that
// hold; 1 when any is set, 0 on time-out (an interrupted wait counts as
// one). An exception is an error or hang-up condition (for a connect in
// progress: a pending SO_ERROR).
struct WaitResult {
  bool readable = false;
  bool writable = false;
  bool exception = false;
};
[[nodiscard]] int Wait(Handle h, bool want_read, bool want_write, int64_t timeout_us, WaitResult* result);
// Waits up to `timeout_us` for `h` to become readable (or writable): 1, or
// 0 when the time ran out. An interrupted wait resumes with what is left;
// an error or hang-up counts as ready, and the next call reports it.
[[nodiscard]] int WaitReadable(Handle h, int64_t timeout_us);
[[nodiscard]] int WaitWritable(Handle h, int64_t timeout_us);

// One recv / send: the count (0 at the end of the stream for receives).
// Interrupted calls are retried. Peek leaves the bytes queued.
[[nodiscard]] long Receive(Handle h, void* buffer, size_t length);
[[nodiscard]] long Send(Handle h, const void* buffer, size_t length);
[[nodiscard]] long Peek(Handle h, void* buffer, size_t length);

// Kernel copy of `length` bytes of `file` from `offset` to the socket.
// Loops until all are sent or a call fails; a non-blocking socket that
// fills up is waited for without a time-out. The bytes sent, or the error
// when nothing could be sent.
int64_t SendFile(Handle socket, int file, uint64_t offset, uint64_t length);

// Bytes the kernel has received on the connected TCP socket and bytes of
// ours the peer has acknowledged since the connection began (TLS records
// and headers included). The out-values are untouched on failure.
[[nodiscard]] int TrafficCounts(Handle h, uint64_t* received, uint64_t* sent);

// Whether `h` is in non-blocking mode: 1 or 0, or a negative errno.
[[nodiscard]] int IsNonBlocking(Handle h);
// The longest one blocking send on `h` waits for room, in microseconds (0:
// for ever). A send that waited that long returns the bytes it sent, or a
// would-block code when it sent none. 0 or a negative errno; `*timeout_us`
// is untouched on failure.
[[nodiscard]] int SetSendTimeout(Handle h, int64_t timeout_us);
[[nodiscard]] int GetSendTimeout(Handle h, int64_t* timeout_us);

}  // namespace platform::sockets
