/*
 * Wraps the platform's socket calls, which return a negated error number on failure, and turns
 * their results into a bool or count, a log line and in some methods errno. Each operation works
 * on the descriptor held in select_key_, which the Open calls set and Close clears. A listening
 * channel goes through Open, Bind, Listen and then Accept, which fills a second channel; a
 * connecting one goes through Open and Connect. Neither Open replaces a key already held, so a
 * channel has to be closed before it is used again.
 */
#include "lib/eventloop/socket-channel.h"

#include <cerrno>

#include "lib/log.h"
#include "lib/platform/socket.h"

namespace EventLoop {
namespace {

constexpr const char* kComponent = "eventloop_debug";
namespace ps = platform::sockets;

// An invalid key has all bits set and narrows to -1, so an operation on a channel without a socket
// hands -1 to the platform call.
int FdOf(const Selector::SelectKey& key) { return static_cast<int>(key.GetNativeKey()); }

Selector::SelectKey KeyOf(ps::Handle h) {
  // IsValid rejects the all-ones value alone, so a negative result such as -9, cast directly,
  // would pass as a valid key.
  return h < 0 ? Selector::SelectKey() : Selector::SelectKey(static_cast<Selector::SelectKey::NativeKey>(h));
}

}  // namespace

bool SocketChannel::Open() {
  if (select_key_.IsValid()) {
    LK_LOG(Logger::L_WARNING, kComponent, "socket channel is already opened.\n");
    return false;
  }
  const ps::Handle h = ps::CreateTcp(ps::Family::kIPv4);
  if (h < 0) {
    const int code = -h;
    LK_LOG(Logger::L_ERR, kComponent, "Failed to create scoket. %d (code: %d, reason: %s)\n", h, code,
           platform::ErrorText(code).c_str());
    return false;
  }
  // Stored first because the two setters that follow work on select_key_. A failure in either is
  // logged by the setter, and Open still returns true.
  select_key_ = KeyOf(h);
  (void)SetNonBlocking(true);
  (void)SetReuseAddress();
  LK_LOG(Logger::L_DEBUG, kComponent, "Open socket success. fd: %d\n", h);
  return true;
}

// On success this channel's Close will close the handle. On refusal the handle is left open and
// remains the caller's to close.
bool SocketChannel::Open(SelectKey select_key) {
  if (select_key_.IsValid()) {
    LK_LOG(Logger::L_ERR, kComponent, "socket channel is already opened.\n");
    return false;
  }
  if (!select_key.IsValid()) {
    LK_LOG(Logger::L_ERR, kComponent, "Open socket with invalid fd.\n");
    return false;
  }
  select_key_ = select_key;
  LK_LOG(Logger::L_DEBUG, kComponent, "Open socket success. fd: %d\n", FdOf(select_key_));
  return true;
}

bool SocketChannel::Bind(const std::string& address, int port) {
  // Port 0 is allowed: by socket convention the system then picks a free port, which
  // GetLocalAddress can tell afterwards.
  LK_ASSERT(kComponent, port >= 0, "No nagtive port number %d", port);
  const int fd = FdOf(select_key_);
  if (const int rc = ps::BindIpv4(fd, address, port); rc != 0) {
    const int code = -rc;
    LK_LOG(Logger::L_ERR, kComponent, "Failed to bind fd %d with address %s:%d. (code: %d, reason: %s)\n", fd,
           address.c_str(), port, code, platform::ErrorText(code).c_str());
    return false;
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "Bind socket success. fd: %d, address: %s, port: %d\n", fd, address.c_str(),
         port);
  return true;
}

// Once the socket listens, a waiting connection makes it readable, so an owner watches it with
// OP_READ and answers with Accept.
bool SocketChannel::Listen(int backlog) {
  LK_ASSERT(kComponent, backlog > 0, "No nagtive backlog number %d", backlog);
  const int fd = FdOf(select_key_);
  if (const int rc = ps::Listen(fd, backlog); rc != 0) {
    const int code = -rc;
    LK_LOG(Logger::L_ERR, kComponent, "Failed to listen fd %d with backlog %d. (code: %d, reason: %s)\n", fd, backlog,
           code, platform::ErrorText(code).c_str());
    return false;
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "Listen socket success. fd: %d, backlog: %d\n", fd, backlog);
  return true;
}

bool SocketChannel::Connect(const std::string& address, int port) {
  LK_ASSERT(kComponent, port > 0, "No nagtive port number %d", port);
  const int fd = FdOf(select_key_);
  // Only dotted IPv4 text connects: "*" and other texts fail with EINVAL.
  const int rc = address.find(':') != std::string::npos || address == "*" ? -EINVAL
                                                                           : ps::ConnectStart(fd, address, port);
  if (rc == 0) {
    LK_LOG(Logger::L_DEBUG, kComponent, "Connect socket success, fd: %d, address: %s, port: %d.\n", fd,
           address.c_str(), port);
    return true;
  }
  // A pending connect returns false just like a failed one, but it is not logged and errno is not
  // assigned here. The socket turns writable when the attempt ends, so the owner watches OP_WRITE
  // to learn of it.
  if (rc > 0) return false;  // in progress
  errno = -rc;
  const int code = -rc;
  LK_LOG(Logger::L_ERR, kComponent, "Failed to connect to %s:%d on socket fd %d. (code: %d, reason: %s)\n",
         address.c_str(), port, fd, code, platform::ErrorText(code).c_str());
  return false;
}

bool SocketChannel::Accept(SocketChannel& client) {
  const int fd = FdOf(select_key_);
  const ps::Handle accepted = ps::Accept(fd);
  // Returning before client is touched lets it keep its old socket when the accept fails.
  if (accepted < 0) {
    const int code = -accepted;
    LK_LOG(Logger::L_ERR, kComponent, "Failed to accept on fd %d. (code: %d, reason: %s)\n", fd, code,
           platform::ErrorText(code).c_str());
    return false;
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "Accept socket success. fd: %d, client_fd: %d\n", fd, accepted);
  // Open refuses a channel that holds a key, so without this Close the accepted handle would end
  // up with no owner and stay open.
  client.Close();
  (void)client.Open(KeyOf(accepted));
  (void)client.SetNonBlocking(true);
  (void)client.SetReuseAddress();
  return true;
}

// No selector is told of the close. A registered channel also needs Unregister or Update, since
// its descriptor stays in the selector's table until the next rebuild.
bool SocketChannel::Close() {
  if (!select_key_.IsValid()) return false;
  (void)ps::Close(FdOf(select_key_));
  // Cleared whatever the system call returned, so a second Close returns false and cannot hit a
  // descriptor number that has been given out again in the meantime.
  select_key_ = SelectKey();
  return true;
}

// Use address and port only after a true result.
bool SocketChannel::GetLocalAddress(std::string& address, int& port) {
  const int fd = FdOf(select_key_);
  if (const int rc = ps::LocalAddress(fd, &address, &port); rc != 0) {
    const int code = -rc;
    LK_LOG(Logger::L_ERR, kComponent, "Failed to get socket address on fd %d. (code: %d, reason: %s)\n", fd, code,
           platform::ErrorText(code).c_str());
    return false;
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "Get socket local address success on fd %d, address:%s, port: %d\n", fd,
         address.c_str(), port);
  return true;
}

bool SocketChannel::GetPeerAddress(std::string& address, int& port) {
  const int fd = FdOf(select_key_);
  if (const int rc = ps::PeerAddress(fd, &address, &port); rc != 0) {
    const int code = -rc;
    LK_LOG(Logger::L_ERR, kComponent, "Failed to get socket address on fd %d. (code: %d, reason: %s)\n", fd, code,
           platform::ErrorText(code).c_str());
    return false;
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "Get socket peer address success on fd %d, address:%s, port: %d\n", fd,
         address.c_str(), port);
  return true;
}

// The mode belongs to the socket, not to this object, so other channels holding the same handle
// share it. CreateSocketPair relies on this when it sets the mode through temporary channels.
bool SocketChannel::SetNonBlocking(bool is_nonblocking) {
  const int fd = FdOf(select_key_);
  if (const int rc = ps::SetNonBlocking(fd, is_nonblocking); rc != 0) {
    const int code = -rc;
    LK_LOG(Logger::L_ERR, kComponent, "Failed to set fd nonblocking. (code: %d, reason: %s)\n", code,
           platform::ErrorText(code).c_str());
    return false;
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "Set socket %s success. fd: %d\n", is_nonblocking ? "nonblocking" : "blocking",
         fd);
  return true;
}

// Matters for a later Bind, so it has to come before it; Open() calls it while the socket is still
// unbound.
bool SocketChannel::SetReuseAddress() {
  const int fd = FdOf(select_key_);
  if (const int rc = ps::SetReuseAddress(fd); rc != 0) {
    const int code = -rc;
    LK_LOG(Logger::L_ERR, kComponent, "Failed to set reuseaddr on fd %d. (code: %d, reason: %s)\n", fd, code,
           platform::ErrorText(code).c_str());
    return false;
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "Set socket reuseaddr success. fd: %d\n", fd);
  return true;
}

int SocketChannel::Read(char* buffer, int size) {
  LK_ASSERT(kComponent, buffer != NULL, "Can't read to null buffer");
  // A receive of 0 bytes would return 0, which callers read as the peer having closed.
  LK_ASSERT(kComponent, size > 0, "No nagtive size %d", size);
  const long n = ps::Receive(FdOf(select_key_), buffer, static_cast<size_t>(size));
  if (n >= 0) return static_cast<int>(n);
  // On a non-blocking socket with nothing to read, -EAGAIN becomes -1 with errno EAGAIN, which
  // means try again later rather than a broken connection.
  errno = static_cast<int>(-n);  // the channel's contract: -1 and the error number
  return -1;
}

int SocketChannel::Write(const char* buffer, int size) {
  LK_ASSERT(kComponent, buffer != NULL, "Can't write from null buffer");
  LK_ASSERT(kComponent, size > 0, "No nagtive size %d", size);
  const long n = ps::Send(FdOf(select_key_), buffer, static_cast<size_t>(size));
  // The count may be smaller than size: if 60 of 100 bytes are taken, sending the other 40 is up
  // to the caller.
  if (n >= 0) return static_cast<int>(n);
  errno = static_cast<int>(-n);
  return -1;
}

// peer1 and peer2 must be two different channels, because the second adoption into the same one
// would be refused.
bool SocketChannel::CreateSocketPair(SocketChannel& peer1, SocketChannel& peer2) {
  // A connected pair straight from the system: unlike a loopback listener
  // and accept, nothing here can wait for a connection that never comes,
  // and no other local process can slip into the pair.
  // Adopting into a channel that already holds a socket would leak one end.
  if (peer1.GetSelectKey().IsValid() || peer2.GetSelectKey().IsValid()) {
    errno = EISCONN;
    return false;
  }
  ps::Handle first = ps::kInvalid;
  ps::Handle second = ps::kInvalid;
  if (const int rc = ps::MakeConnectedPair(&first, &second); rc != 0) {
    errno = -rc;
    return false;
  }
  // The destructors of a and b leave the sockets open, which is what lets the handles live on in
  // the peers.
  SocketChannel a(static_cast<Selector::SelectKey::NativeKey>(first));
  SocketChannel b(static_cast<Selector::SelectKey::NativeKey>(second));
  if (!a.SetNonBlocking(true) || !b.SetNonBlocking(true)) {
    // For the same reason both ends must be closed by hand here, or the pair would stay open
    // without an owner.
    a.Close();
    b.Close();
    return false;
  }
  (void)peer1.Open(a.GetSelectKey());
  (void)peer2.Open(b.GetSelectKey());
  return true;
}

}  // namespace EventLoop
