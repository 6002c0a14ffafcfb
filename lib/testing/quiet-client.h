// Test helper: a loopback client that connects and then sends only what it
// is told (nothing, or part of a request), as an attacker that wants to
// hold a server's port would; and whether the server has closed it. For
// the tests of the servers that must serve others meanwhile.
#pragma once

#include <string>

#include "lib/platform/socket.h"

namespace larkspan::testing {

class QuietClient {
 public:
  // Connects to 127.0.0.1 at `port`; connected() tells whether it did.
  explicit QuietClient(int port) : fd_(platform::sockets::ConnectBlocking("127.0.0.1", port)) {}
  ~QuietClient() { Close(); }
  QuietClient(const QuietClient&) = delete;
  QuietClient& operator=(const QuietClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  // Sends all of `bytes`.
  bool Write(const std::string& bytes) {
    return platform::sockets::Send(fd_, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
  }
  // Whether the server has ended or reset the connection (anything it
  // sent meanwhile is read and dropped). Never waits.
  bool ClosedByServer() {
    char byte = 0;
    while (platform::sockets::WaitReadable(fd_, 0) == 1) {
      if (platform::sockets::Receive(fd_, &byte, 1) <= 0) return true;
    }
    return false;
  }
  void Close() {
    if (fd_ >= 0) platform::sockets::Close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

}  // namespace larkspan::testing
