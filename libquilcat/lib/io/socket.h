// TCP socket endpoint, and the connect helpers with a time-out and an abort
// flag that the channel uses for every connection it opens.
//
// A cat::Socket does not own its handle (see io-base.h). The abort flag of
// the connect helpers is an int owned by the caller; any thread may set it
// non-zero, and the waits notice it within 800 ms.
#pragma once

#include <memory>

#include "libquilcat/lib/io/io-base.h"

namespace cat {

class Socket : public IOBase {
 public:
  static constexpr socket_type kInvalid = -1;

  Socket() = default;
  explicit Socket(socket_type fd) : _fd(fd) {}
  Socket(const Socket& other) = default;
  Socket& operator=(const Socket& other) = default;
  ~Socket() override = default;  // leaves the handle open

  // One receive call; its result as is (-1 on failure, 0 at end of stream).
  ssize_type read(void* buffer, size_t length) override;
  // One send call; its result as is.
  ssize_type write(const void* buffer, size_t length) override;
  int sync() override { return 0; }
  void close() override;
  // Waits for the requested directions and, always, an exception: a wait
  // result of 0 or less as is; 1 when ready in a requested direction with
  // no exception; else -1.
  int select(Mode mode, int seconds) override;
  int selectMs(Mode mode, int64_t ms) override;
  std::unique_ptr<IOBase> clone() const override;

  bool isValid() const { return _fd != kInvalid; }
  // Shuts both directions down; the handle stays open.
  void shutdown();
  void assign(socket_type fd) { _fd = fd; }
  // `blocking` false switches the non-blocking mode on. 0 or -1.
  int setBlocking(bool blocking);
  // Linger on close for `seconds`. 0 or -1.
  int setLinger(int seconds);
  // The calling thread's last socket error number.
  int error() const;
  socket_type fd() const { return _fd; }

  // New IPv4 (or IPv6 with mapped IPv4 allowed) TCP socket connected to
  // host:port within `timeout_seconds` (0: blocking connect, no limit).
  // Returns the handle, or -1 with the socket closed.
  static socket_type connectIPv4(const char* host, int port,
                                 int timeout_seconds, const int* abort);
  static socket_type connectIPv6(const char* host, int port,
                                 int timeout_seconds, const int* abort);
  // Local-domain sockets are not used on this platform: always -1.
  static socket_type connectDomainSocket(const char* path,
                                         int timeout_seconds,
                                         const int* abort);
  // Resolves `host` (any family) and connects `fd` to each address in
  // turn. 0 on success; a negative errno when resolving fails;
  // else -1. A set abort flag stops before the next address. With a
  // time-out the socket stays non-blocking after success.
  static int connect(socket_type fd, const char* host, int port,
                     int timeout_seconds, const int* abort);
  // Waits for a non-blocking connect in 800 ms slices for at most
  // `timeout_seconds` (0 fails at once): 0 connected, -1 otherwise.
  static int waitConnect(socket_type fd, int timeout_seconds,
                         const int* abort);
  static int _setBlocking(socket_type fd, bool blocking);
  static void _close(socket_type fd);

 private:
  socket_type _fd = kInvalid;
};

// A new IPv4 TCP socket with the given blocking mode and linger time, or
// null (nothing left open) when it cannot be created or set up.
std::unique_ptr<Socket> CreateSocket(bool blocking, int linger_seconds);

}  // namespace cat
