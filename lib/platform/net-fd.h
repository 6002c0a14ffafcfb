// Plain TCP sockets as bare descriptors, for the code that speaks to a peer
// over a connected socket without the buffered socket classes: the HTTP proxy
// client, the relay tunnel handshake and the stand-ins in tools/.
// Linux form of the Winsock calls: a descriptor is an int, kNetInvalid is -1,
// errors are errno values. Every function is thread-safe; a descriptor is used
// by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

using NetFd = int;
inline constexpr NetFd kNetInvalid = -1;

// Result of a wait: the descriptor is ready, the wait ran out, or it failed.
enum class NetWait { kReady, kTimedOut, kError };

// Resolves `host` (an address or a host name) for IPv4 stream sockets and
// writes the first address as dotted text into `*address`. Returns 0, -1 when
// resolution failed, -2 when it gave no IPv4 address.
[[nodiscard]] int NetResolveIPv4(const std::string& host, std::string* address);

// A new IPv4 TCP socket, or kNetInvalid (errno set).
[[nodiscard]] NetFd NetSocketTcp4();

// Socket options; each returns 0 or -1 (errno set).
[[nodiscard]] int NetSetNonBlocking(NetFd fd, bool on);
[[nodiscard]] int NetSetLinger(NetFd fd, bool on, int seconds);
[[nodiscard]] int NetSetNoDelay(NetFd fd, bool on);

// Starts a connect of `fd` to the IPv4 `address` (dotted text) and `port`.
// Returns 0 when connected at once, 1 when the connect is in progress (a
// non-blocking socket), -1 on failure (errno set).
[[nodiscard]] int NetConnectStart(NetFd fd, const std::string& address, uint16_t port);

// The pending error of a socket whose connect was in progress (SO_ERROR):
// 0 when connected, else the errno value; -1 when it cannot be read.
[[nodiscard]] int NetPendingError(NetFd fd);

// Waits up to `timeout_us` microseconds for `fd` to become readable or
// writable. A wait interrupted by a signal is resumed with what is left.
[[nodiscard]] NetWait NetWaitReadable(NetFd fd, int64_t timeout_us);
[[nodiscard]] NetWait NetWaitWritable(NetFd fd, int64_t timeout_us);

// send / recv without SIGPIPE; the results of the system calls (count, 0 at
// end of stream for receives, -1 with errno). NetPeek leaves the bytes queued.
[[nodiscard]] long NetSend(NetFd fd, const void* data, size_t size);
[[nodiscard]] long NetRecv(NetFd fd, void* buffer, size_t size);
[[nodiscard]] long NetPeek(NetFd fd, void* buffer, size_t size);

// True when the last call failed only because it would block.
[[nodiscard]] bool NetWouldBlock(int error_number);

// The last socket error of this thread and its text.
[[nodiscard]] int NetLastError();
[[nodiscard]] std::string NetErrorText(int error_number);

// Shuts both directions down; returns 0 or -1 (errno set).
[[nodiscard]] int NetShutdownBoth(NetFd fd);

// Closes `fd` when it is valid.
void NetClose(NetFd fd);

// Loopback listener for the stand-ins and tests: binds `address` ("127.0.0.1"
// or "::1") on `port` (0 picks a free one), listens, and returns the
// descriptor with the bound port in `*bound_port`; kNetInvalid on failure.
[[nodiscard]] NetFd NetListenLoopback(const std::string& address, uint16_t port,
                                      uint16_t* bound_port);

// Accepts one connection (blocking); kNetInvalid on failure.
[[nodiscard]] NetFd NetAccept(NetFd listener);

// Connects a blocking TCP socket to `address` (IPv4 or IPv6 literal) and
// `port`; kNetInvalid on failure.
[[nodiscard]] NetFd NetConnectBlocking(const std::string& address, uint16_t port);

// True when `address` is a literal loopback address (127.0.0.0/8 or ::1).
[[nodiscard]] bool NetIsLoopbackLiteral(const std::string& address);

// Bytes the kernel has received on the connected TCP socket `fd` and bytes
// of ours the peer has acknowledged, since the connection began (TLS
// records and headers included). 0, or -1 (errno set) when they cannot be
// read; the out-values are untouched then.
[[nodiscard]] int NetTrafficCounts(NetFd fd, uint64_t* received, uint64_t* sent);

}  // namespace platform
