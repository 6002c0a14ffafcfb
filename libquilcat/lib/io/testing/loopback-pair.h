// Test helper: a connected TCP pair on 127.0.0.1 (client side made by the
// connect helper under test, server side accepted), plus a raw peer that
// reads or writes whole buffers.
#pragma once

#include <errno.h>
#include <poll.h>

#include <string>

#include "lib/platform/socket.h"
#include "libquilcat/lib/io/socket.h"

namespace cat::testing {

struct LoopbackPair {
  LoopbackPair() {
    namespace sk = platform::sockets;
    listener = sk::ListenLoopback(sk::Family::kIPv4, &port);
    if (listener < 0) return;
    client = Socket::connectIPv4("127.0.0.1", port, 5, nullptr);
    if (client >= 0) server = sk::Accept(listener);
  }
  ~LoopbackPair() {
    platform::sockets::Close(client);
    platform::sockets::Close(server);
    platform::sockets::Close(listener);
  }
  bool ok() const { return client >= 0 && server >= 0; }
  void CloseServer() {
    platform::sockets::Close(server);
    server = -1;
  }

  int listener = -1;
  int port = 0;
  int client = -1;   // non-blocking after the timed connect
  int server = -1;   // blocking
};

// Writes all of `data` to a blocking descriptor. False on failure.
inline bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const long rc = platform::sockets::Send(fd, data.data() + sent, data.size() - sent);
    if (rc <= 0) return false;
    sent += static_cast<size_t>(rc);
  }
  return true;
}

// Reads exactly `n` bytes from a blocking descriptor ("" on failure).
inline std::string ReceiveAll(int fd, size_t n) {
  std::string out(n, '\0');
  size_t got = 0;
  while (got < n) {
    const long rc = platform::sockets::Receive(fd, out.data() + got, n - got);
    if (rc < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      // A non-blocking socket whose bytes have not arrived yet: wait for
      // them under a ceiling that only turns a hang into a failure.
      struct pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0) return std::string();
      continue;
    }
    if (rc <= 0) return std::string();
    got += static_cast<size_t>(rc);
  }
  return out;
}

// Deterministic bytes for content checks.
inline std::string Pattern(size_t n, unsigned seed = 1) {
  std::string out(n, '\0');
  unsigned x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<char>(x >> 16);
  }
  return out;
}

}  // namespace cat::testing
