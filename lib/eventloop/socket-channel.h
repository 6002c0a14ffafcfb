// SocketChannel: an event channel over one IPv4 stream socket, with the
// usual socket operations, each logged under "eventloop_debug".
//
// Results are bool unless said otherwise; every failure is logged with the
// platform's last error number and its text, and returns false. Fatal
// preconditions (negative port, backlog of 0, null buffer, size of 0 or
// less) log at L_EMERG and abort.
//
// Ownership: the destructor does not close the socket, only Close() does.
// Temporary channels wrap a handle to work on it and hand it over.
//
// Thread contract: one thread at a time; no locks.
#pragma once

#include <string>

#include "lib/eventloop/event-channel.h"

namespace EventLoop {

class SocketChannel : public EventChannel {
 public:
  SocketChannel() = default;
  // Wraps an existing socket handle (not duplicated, not closed).
  explicit SocketChannel(Selector::SelectKey::NativeKey native_key) : select_key_(native_key) {}
  ~SocketChannel() override = default;

  SelectKey GetSelectKey() override { return select_key_; }

  // A new IPv4 stream socket, non-blocking and address-reusing. Refused
  // (warning) when the channel already holds a socket.
  [[nodiscard]] bool Open();
  // Adopts `select_key`, keeping its blocking mode. Refused when the channel
  // holds a socket or the key is invalid.
  [[nodiscard]] bool Open(SelectKey select_key);

  // "*" binds every local address; otherwise a dotted-decimal IPv4 address.
  // The low 16 bits of `port` (must be >= 0) are used.
  [[nodiscard]] bool Bind(const std::string& address, int port);
  // `backlog` must be > 0.
  [[nodiscard]] bool Listen(int backlog);
  // `port` must be > 0. True once connected; false without a message while
  // a non-blocking connect is still in progress.
  [[nodiscard]] bool Connect(const std::string& address, int port);
  // Accepts one connection into `client` (whose old socket is closed),
  // which is then non-blocking and address-reusing.
  [[nodiscard]] bool Accept(SocketChannel& client);
  // Closes the socket; true when the channel held one.
  bool Close();

  [[nodiscard]] bool GetLocalAddress(std::string& address, int& port);
  [[nodiscard]] bool GetPeerAddress(std::string& address, int& port);
  [[nodiscard]] bool SetNonBlocking(bool is_nonblocking);
  [[nodiscard]] bool SetReuseAddress();

  // One receive / send of at most `size` bytes, result as the system call
  // gives it: the count, 0 when the peer has closed (read), -1 on error.
  [[nodiscard]] int Read(char* buffer, int size);
  [[nodiscard]] int Write(const char* buffer, int size);

  // Two connected stream sockets, both non-blocking, into `peer1` and
  // `peer2`, which must hold no socket yet. Never blocks. False (both
  // untouched, the reason in errno) on failure.
  [[nodiscard]] static bool CreateSocketPair(SocketChannel& peer1, SocketChannel& peer2);

 private:
  SelectKey select_key_;  // invalid while the channel holds no socket
};

}  // namespace EventLoop
