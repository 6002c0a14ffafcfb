// Stand-in NAS relay end.
#include "tools/nas-relay-end/nas-relay-end.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <udt/udt.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "client/libpunch/command.h"
#include "client/libpunch/punch-socket.h"
#include "client/libpunch/relay-header.h"
#include "client/libpunch/udt-readiness.h"
#include "lib/platform/poll.h"
#include "lib/platform/socket.h"

namespace nasrelay {
namespace {

namespace dg = platform::datagrams;
namespace ss = platform::sockets;
using LibPunch::kRelayHeaderBytes;

constexpr int kRegisterIntervalMs = 200;
constexpr int kConnectTimeoutMs = 30000;
// The stand-in stops reading its targets while this much waits for UDT.
constexpr size_t kMaxUdtQueueBytes = 4 << 20;
constexpr uint8_t kServiceId = 7;
// How soon the relay loop sees a command of another thread, or the stop.
constexpr int kCommandPollMs = 20;
// How long a rendezvous waits for the client's first handshake.
constexpr int kHearClientMs = 3000;

std::string Frame(uint16_t session, uint8_t event, const char* payload, int size) {
  std::string frame(kRelayHeaderBytes + size, '\0');
  (void)LibPunch::UdpRelayHeaderHandler::set(frame.data(), session, kServiceId, event, static_cast<uint16_t>(size));
  if (size > 0) std::memcpy(frame.data() + kRelayHeaderBytes, payload, static_cast<size_t>(size));
  return frame;
}

struct Session {
  int fd = -1;
  std::deque<std::string> out;  // toward the target
  size_t out_offset = 0;
  bool closing = false;         // the client closed: end once `out` is written
};

}  // namespace

bool NasRelayEnd::Start(const NasRelayOptions& options) {
  Stop();
  options_ = options;
  udp_fd_ = dg::CreateUdp("*", options.udp_port, true);
  if (udp_fd_ < 0) return false;
  udp_port_ = static_cast<uint16_t>(dg::LocalPort(udp_fd_));
  stopping_ = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    connected_ = ended_ = false;
    control_.clear();
    commands_.clear();
    open_sessions_ = 0;
  }
  thread_ = std::thread([this] { Run(); });
  return true;
}

void NasRelayEnd::Stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  thread_.join();
  ss::Close(udp_fd_);
  udp_fd_ = -1;
}

bool NasRelayEnd::WaitConnected(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return connected_; });
}

bool NasRelayEnd::WaitEnded(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return ended_; });
}

bool NasRelayEnd::WaitControlFrame(const std::function<bool(const ControlFrame&)>& match, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    for (const ControlFrame& f : control_)
      if (match(f)) return true;
    return false;
  });
}

std::vector<ControlFrame> NasRelayEnd::ControlFrames() {
  std::lock_guard<std::mutex> lock(mu_);
  return control_;
}

int NasRelayEnd::OpenSessions() {
  std::lock_guard<std::mutex> lock(mu_);
  return open_sessions_;
}

platform::datagrams::Ipv4Endpoint NasRelayEnd::ClientEndpoint() {
  std::lock_guard<std::mutex> lock(mu_);
  return client_endpoint_;
}

uint16_t NasRelayEnd::LastOpenedSession() {
  std::lock_guard<std::mutex> lock(mu_);
  return last_opened_;
}

void NasRelayEnd::CloseSession(uint16_t session) {
  std::lock_guard<std::mutex> lock(mu_);
  commands_.push_back({Command::kCloseSession, session});
}

void NasRelayEnd::SendCloseAll() {
  std::lock_guard<std::mutex> lock(mu_);
  commands_.push_back({Command::kCloseAll, 0});
}

void NasRelayEnd::SendBadHeader() {
  std::lock_guard<std::mutex> lock(mu_);
  commands_.push_back({Command::kBadHeader, 0});
}

void NasRelayEnd::SetReadingPaused(bool paused) { reading_paused_ = paused; }

void NasRelayEnd::Run() {
  int udt = -1;
  if (Register(&udt)) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      connected_ = true;
    }
    cv_.notify_all();
    Relay(udt);
  }
  std::lock_guard<std::mutex> lock(mu_);
  ended_ = true;
  cv_.notify_all();
}

void NasRelayEnd::WaitForClientHandshake(const dg::Ipv4Endpoint& client) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHearClientMs);
  while (!stopping_ && std::chrono::steady_clock::now() < until) {
    if (ss::WaitReadable(udp_fd_, 20 * 1000) <= 0) continue;
    char datagram[2048];
    dg::Ipv4Endpoint from;
    if (dg::PeekFrom(udp_fd_, datagram, sizeof datagram, &from) < 0) continue;
    if (from == client) return;  // left queued: UDT reads it first
    // Late echo replies and other strays.
    (void)dg::ReceiveFrom(udp_fd_, datagram, sizeof datagram, &from);
  }
}

// Registers until the echo servers name the client's endpoint for the
// chosen mode, then makes the UDT connection.
bool NasRelayEnd::Register(int* udt_socket) {
  LibPunch::command_t record;
  if (!LibPunch::CommandHandler::set(record, LibPunch::CMD_GET_PEER_ADDRESS_ALT, options_.server_id.data(),
                                     static_cast<int>(options_.server_id.size()), LibPunch::CMD_OPTION_PROTECTED))
    return false;
  std::vector<dg::Ipv4Endpoint> client_endpoints;
  const size_t wanted = options_.mode == ConnectMode::kRendezvous ? 1 : 2;
  auto last_sent = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  while (!stopping_ && client_endpoints.size() < wanted) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_sent >= std::chrono::milliseconds(kRegisterIntervalMs)) {
      for (const dg::Ipv4Endpoint& e : options_.echo_servers) (void)dg::SendTo(udp_fd_, &record, sizeof record, e);
      last_sent = now;
    }
    if (ss::WaitReadable(udp_fd_, 50 * 1000) <= 0) continue;
    LibPunch::command_t reply;
    dg::Ipv4Endpoint from;
    const long n = dg::ReceiveFrom(udp_fd_, &reply, sizeof reply, &from);
    if (n != LibPunch::kCommandRecordBytes || !LibPunch::CommandHandler::get(reply) ||
        reply.code != LibPunch::CMD_GET_PEER_ADDRESS_ALT)
      continue;
    dg::Ipv4Endpoint client;
    std::memcpy(&client.address_be, reply.data, 4);
    uint16_t port_be;
    std::memcpy(&port_be, reply.data + 4, 2);
    client.port = ntohs(port_be);
    bool seen = false;
    for (const dg::Ipv4Endpoint& e : client_endpoints) seen = seen || e == client;
    if (!seen) client_endpoints.push_back(client);
  }
  if (stopping_) return false;
  const dg::Ipv4Endpoint target = client_endpoints[wanted - 1];
  {
    std::lock_guard<std::mutex> lock(mu_);
    client_endpoint_ = target;
  }
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = target.address_be;
  sa.sin_port = htons(target.port);

  int u = -1;
  if (options_.mode == ConnectMode::kRendezvous) {
    // Our handshakes begin once the client's first one has come in: by
    // then a NAT in front of the client has a mapping toward us. Sent
    // earlier, they made a masquerading router keep the client's public
    // port for a flow of its own and map the client's later packets to
    // another port, which our handshakes never reach. The client's
    // handshake stays queued for UDT; a client that cannot reach us first
    // is met after kHearClientMs anyway.
    if (options_.wait_for_client_handshake) WaitForClientHandshake(target);
    // The rendezvous goes out of the port the echo servers saw, over the
    // registration socket itself, so the port is never without a socket.
    u = LibPunch::Socket::create_udt_channel_socket_over(udp_fd_);
    udp_fd_ = -1;
  } else {
    u = LibPunch::Socket::create_udt_socket(false);
  }
  if (u < 0) return false;
  if (UDT::connect(u, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == UDT::ERROR) {
    UDT::close(u);
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
  while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
    const UDTSTATUS state = UDT::getsockstate(u);
    if (state == CONNECTED) {
      // Reads never wait: the relay loop tries one on every pass (below).
      const bool no = false;
      if (UDT::setsockopt(u, 0, UDT_RCVSYN, &no, sizeof no) == UDT::ERROR) break;
      *udt_socket = u;
      return true;
    }
    if (state != CONNECTING && state != OPENED && state != INIT) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  UDT::close(u);
  return false;
}

void NasRelayEnd::Relay(int udt) {
  // One wait for the targets' sockets and the UDT connection (through its
  // readiness counter): bytes move as soon as either side can take them.
  platform::ReadinessSet ready;
  LibPunch::UdtReadiness udt_ready;
  if (!ready.IsOpen() || udt_ready.Start(udt) != 0 || ready.Watch(udt_ready.fd(), true, false) != 0) {
    UDT::close(udt);
    return;
  }
  LibPunch::RelayRingBuffer ring;
  std::deque<std::string> udt_out;
  size_t udt_out_offset = 0, udt_out_bytes = 0;
  std::map<uint16_t, Session> sessions;
  std::map<int, uint16_t> by_fd;
  std::map<int, int> masks;  // target socket -> 1 read, 2 write, as watched

  auto queue_udt = [&](std::string frame) {
    udt_out_bytes += frame.size();
    udt_out.push_back(std::move(frame));
  };
  auto watch = [&](int fd, bool read, bool write) {
    const int mask = (read ? 1 : 0) | (write ? 2 : 0);
    const auto it = masks.find(fd);
    if (it != masks.end() && it->second == mask) return;
    if (mask == 0) {
      ready.Forget(fd);
    } else {
      (void)ready.Watch(fd, read, write);
    }
    masks[fd] = mask;
  };
  auto close_session = [&](uint16_t sid, bool tell_client) {
    const auto it = sessions.find(sid);
    if (it == sessions.end()) return;
    ready.Forget(it->second.fd);
    ss::Close(it->second.fd);
    by_fd.erase(it->second.fd);
    masks.erase(it->second.fd);
    sessions.erase(it);
    if (tell_client) queue_udt(Frame(sid, LibPunch::RELAY_EVENT_CLOSE, nullptr, 0));
    std::lock_guard<std::mutex> lock(mu_);
    --open_sessions_;
  };
  auto record = [&](uint16_t sid, uint8_t event) {
    std::lock_guard<std::mutex> lock(mu_);
    control_.push_back({sid, event});
    cv_.notify_all();
  };
  // Writes what waits for a target; false when its connection failed.
  auto write_target = [&](Session& s) {
    while (!s.out.empty()) {
      const std::string& front = s.out.front();
      const long n = ss::Send(s.fd, front.data() + s.out_offset, front.size() - s.out_offset);
      if (n < 0) return ss::IsRetryable(static_cast<int>(n));
      s.out_offset += static_cast<size_t>(n);
      if (s.out_offset < front.size()) return true;
      s.out.pop_front();
      s.out_offset = 0;
    }
    return true;
  };

  bool done = false;
  std::vector<platform::ReadyFd> events;
  while (!stopping_ && !done) {
    {
      std::deque<std::pair<Command, uint16_t>> commands;
      {
        std::lock_guard<std::mutex> lock(mu_);
        commands.swap(commands_);
      }
      for (const auto& [command, sid] : commands) {
        if (command == Command::kCloseSession) {
          close_session(sid, true);
        } else if (command == Command::kCloseAll) {
          queue_udt(Frame(0, LibPunch::RELAY_EVENT_CLOSE_ALL, nullptr, 0));
        } else {
          std::string bad = Frame(1, LibPunch::RELAY_EVENT_DATA, "x", 1);
          bad[4] = static_cast<char>(bad[4] ^ 0x5a);  // the check no longer matches
          queue_udt(bad);
        }
      }
    }
    // Targets are read only while the UDT queue has room.
    const bool may_read_targets = udt_out_bytes < kMaxUdtQueueBytes;
    for (auto& [sid, s] : sessions) watch(s.fd, may_read_targets && !s.closing, !s.out.empty());
    // The receive buffer is never left paused with frames in it: every
    // pass pops what it reads.
    udt_ready.Ask(!reading_paused_, !udt_out.empty());
    // Commands from other threads are looked at within a wait.
    if (ready.Wait(kCommandPollMs, &events) < 0) break;
    // A connection the client has closed may still hold its last frames.
    const bool broken = UDT::getsockstate(udt) != CONNECTED;
    bool udt_reported = false;
    for (const platform::ReadyFd& e : events) {
      if (e.fd == udt_ready.fd()) {
        udt_ready.Take();
        udt_reported = true;
      }
    }
    // The connection is read on every pass, reported or not, until UDT has
    // nothing more (UDT 4.11 can lose the readable flag for good).
    if (!reading_paused_) {
      for (;;) {
        const int n = ring.Read(udt);
        if (n < 0) {
          done = true;
          break;
        }
        bool popped = false;
        LibPunch::udp_relay_header_t h;
        while (const char* payload = ring.Pop(&h)) {
          popped = true;
          if (h.event == LibPunch::RELAY_EVENT_DATA) {
            const auto it = sessions.find(h.sessionId);
            if (it != sessions.end()) it->second.out.emplace_back(payload, h.size);
            continue;
          }
          record(h.sessionId, h.event);
          if (h.event == LibPunch::RELAY_EVENT_OPEN) {
            close_session(h.sessionId, false);
            const int fd = ss::ConnectBlocking(options_.target_address, options_.target_port);
            if (fd < 0 || ss::SetNonBlocking(fd, true) != 0) {
              ss::Close(fd);
              queue_udt(Frame(h.sessionId, LibPunch::RELAY_EVENT_CLOSE, nullptr, 0));
              continue;
            }
            sessions[h.sessionId].fd = fd;
            by_fd[fd] = h.sessionId;
            watch(fd, true, false);
            std::lock_guard<std::mutex> lock(mu_);
            ++open_sessions_;
            last_opened_ = h.sessionId;
          } else if (h.event == LibPunch::RELAY_EVENT_CLOSE_ALL) {
            done = true;
            break;
          } else {
            // Data queued for the target goes out before its connection closes.
            const auto it = sessions.find(h.sessionId);
            if (it != sessions.end() && !it->second.out.empty()) {
              it->second.closing = true;
            } else {
              close_session(h.sessionId, false);
            }
          }
        }
        if (done || (n == 0 && !popped)) break;
      }
      if (done) break;
    }
    if (broken && !done && ring.BufferedBytes() == 0 && !udt_reported) {
      // Nothing more will come; one more read tells the end from a pause.
      if (ring.Read(udt) <= 0) break;
    }
    for (const platform::ReadyFd& e : events) {
      const auto it = by_fd.find(e.fd);
      if (it == by_fd.end() || !e.readable || !may_read_targets) continue;
      char buf[LibPunch::kMaxRelayPayloadBytes];
      const long n = ss::Receive(e.fd, buf, sizeof buf);
      if (n > 0) {
        queue_udt(Frame(it->second, LibPunch::RELAY_EVENT_DATA, buf, static_cast<int>(n)));
      } else if (n == 0 || !ss::IsRetryable(static_cast<int>(n))) {
        close_session(it->second, true);
      }
    }
    // Every target with bytes waiting is written now; what it does not take
    // waits for its writability.
    std::vector<uint16_t> failed, finished;
    for (auto& [sid, s] : sessions) {
      if (s.out.empty()) continue;
      if (!write_target(s)) {
        failed.push_back(sid);
      } else if (s.closing && s.out.empty()) {
        finished.push_back(sid);
      }
    }
    for (const uint16_t sid : failed) close_session(sid, true);
    for (const uint16_t sid : finished) close_session(sid, false);
    // Frames to the client go out several to a send (they follow one
    // another on the stream with no separator), until UDT takes no more.
    char gathered[64 * 1024];
    while (!udt_out.empty()) {
      int length = 0;
      size_t offset = udt_out_offset;
      for (const std::string& frame : udt_out) {
        const size_t part = frame.size() - offset;
        if (length > 0 && length + part > sizeof gathered) break;
        const size_t take = std::min(part, sizeof gathered - static_cast<size_t>(length));
        std::memcpy(gathered + length, frame.data() + offset, take);
        length += static_cast<int>(take);
        offset = 0;
        if (static_cast<size_t>(length) == sizeof gathered) break;
      }
      const int n = UDT::send(udt, gathered, length, 0);
      if (n == UDT::ERROR) {
        if (UDT::getlasterror_code() != CUDTException::EASYNCSND) done = true;
        break;
      }
      size_t left = static_cast<size_t>(n);
      while (left > 0) {
        const size_t rest = udt_out.front().size() - udt_out_offset;
        if (left < rest) {
          udt_out_offset += left;
          break;
        }
        left -= rest;
        udt_out_bytes -= udt_out.front().size();
        udt_out.pop_front();
        udt_out_offset = 0;
      }
      if (n < length) break;
    }
  }
  for (auto& [sid, s] : sessions) {
    ready.Forget(s.fd);
    ss::Close(s.fd);
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    open_sessions_ = 0;
  }
  ready.Forget(udt_ready.fd());
  udt_ready.Stop();
  UDT::close(udt);
}

}  // namespace nasrelay
