// For tests: a recording socket between a client and a server on
// loopback. It accepts one connection on its own port, connects it to
// `target_port` on 127.0.0.1, relays every byte unchanged both ways and
// counts, per direction, the TLS application-data records that pass (from
// the 5-byte record headers: type, version, length), so a test can show
// how many records a message took. A count is final for a message once
// its peer has answered it (everything before the answer has passed).
// `plain_to_server` bytes towards the server are relayed before any
// counting: a plain header that asks for TLS.
// Threading: its own threads relay; the counts may be read from any
// thread. The destructor waits until both directions have ended (both
// peers closed their ends).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "lib/platform/socket.h"
#include "libquilcat/lib/io/socket.h"

namespace larkspan::testing {

class RecordingRelay {
 public:
  RecordingRelay(const RecordingRelay&) = delete;
  RecordingRelay& operator=(const RecordingRelay&) = delete;
  explicit RecordingRelay(int target_port, size_t plain_to_server = 0) {
    to_server_.plain_left = plain_to_server;
    listener_ = platform::sockets::ListenLoopback(platform::sockets::Family::kIPv4, &port_);
    accepter_ = std::thread([this, target_port] {
      const int client = platform::sockets::Accept(listener_);
      const int server = cat::Socket::connectIPv4("127.0.0.1", target_port, 5, nullptr);
      if (client < 0 || server < 0) return;
      (void)platform::sockets::SetNonBlocking(client, false);
      (void)platform::sockets::SetNonBlocking(server, false);
      up_ = std::thread([this, client, server] { Relay(client, server, &to_server_); });
      Relay(server, client, &to_client_);
      up_.join();
      platform::sockets::Close(client);
      platform::sockets::Close(server);
    });
  }
  ~RecordingRelay() {
    accepter_.join();
    platform::sockets::Close(listener_);
  }
  int port() const { return port_; }
  // Application-data records seen so far towards the server / the client.
  int RecordsToServer() const { return to_server_.records.load(); }
  int RecordsToClient() const { return to_client_.records.load(); }

 private:
  struct Direction {
    std::atomic<int> records{0};
    size_t header_at = 0;   // bytes of the current header seen
    uint8_t header[5] = {};
    size_t body_left = 0;   // bytes of the current record still to come
    size_t plain_left = 0;  // bytes before TLS, not counted
  };
  static void Relay(int from, int to, Direction* d) {
    char buffer[65536];
    for (;;) {
      const long n = platform::sockets::Receive(from, buffer, sizeof buffer);
      if (n <= 0) break;
      for (long i = 0; i < n;) {
        if (d->plain_left > 0) {
          const size_t take = std::min<size_t>(d->plain_left, static_cast<size_t>(n - i));
          d->plain_left -= take;
          i += static_cast<long>(take);
          continue;
        }
        if (d->body_left > 0) {
          const size_t take = std::min<size_t>(d->body_left, static_cast<size_t>(n - i));
          d->body_left -= take;
          i += static_cast<long>(take);
          continue;
        }
        d->header[d->header_at++] = static_cast<uint8_t>(buffer[i++]);
        if (d->header_at == 5) {
          d->header_at = 0;
          d->body_left = (size_t{d->header[3]} << 8) | d->header[4];
          if (d->header[0] == 23) d->records.fetch_add(1);
        }
      }
      for (long put = 0; put < n;) {
        const long m = platform::sockets::Send(to, buffer + put, static_cast<size_t>(n - put));
        if (m <= 0) return;
        put += m;
      }
    }
    (void)platform::sockets::Shutdown(to);
  }

  int listener_ = -1;
  int port_ = 0;
  Direction to_server_, to_client_;
  std::thread accepter_, up_;
};

}  // namespace larkspan::testing
