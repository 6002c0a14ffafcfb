// Stand-in NAS relay end.
#include "tools/nas-relay-end/nas-relay-end.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <udt/udt.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "client/libpunch/command.h"
#include "client/libpunch/punch-socket.h"
#include "client/libpunch/relay-header.h"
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
    // UDT 4.11 can leave the client's end of a rendezvous unconnected for
    // good (while this end counts itself connected) when our first
    // handshakes arrive before the client's UDT socket holds its port; the
    // client makes that socket right after its echo reply.
    std::this_thread::sleep_for(std::chrono::milliseconds(options_.rendezvous_delay_ms));
    // The rendezvous goes out of the port the echo servers saw.
    ss::Close(udp_fd_);
    udp_fd_ = -1;
    u = LibPunch::Socket::create_udt_channel_socket(udp_port_);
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
  const int eid = UDT::epoll_create();
  int udt_events = UDT_EPOLL_IN | UDT_EPOLL_ERR;
  UDT::epoll_add_usock(eid, udt, &udt_events);
  LibPunch::RelayRingBuffer ring;
  std::deque<std::string> udt_out;
  size_t udt_out_offset = 0, udt_out_bytes = 0;
  std::map<uint16_t, Session> sessions;
  std::map<int, uint16_t> by_fd;
  std::map<int, int> masks;  // target socket -> events it is watched for

  auto queue_udt = [&](std::string frame) {
    udt_out_bytes += frame.size();
    udt_out.push_back(std::move(frame));
  };
  auto watch = [&](int fd, bool read, bool write) {
    int ev = UDT_EPOLL_ERR | (read ? UDT_EPOLL_IN : 0) | (write ? UDT_EPOLL_OUT : 0);
    const auto it = masks.find(fd);
    if (it != masks.end() && it->second == ev) return;
    if (it != masks.end()) UDT::epoll_remove_ssock(eid, fd);
    UDT::epoll_add_ssock(eid, fd, &ev);
    masks[fd] = ev;
  };
  auto close_session = [&](uint16_t sid, bool tell_client) {
    const auto it = sessions.find(sid);
    if (it == sessions.end()) return;
    UDT::epoll_remove_ssock(eid, it->second.fd);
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

  bool done = false;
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
    const int want = UDT_EPOLL_ERR | (reading_paused_ ? 0 : UDT_EPOLL_IN) | (udt_out.empty() ? 0 : UDT_EPOLL_OUT);
    if (want != udt_events) {
      UDT::epoll_remove_usock(eid, udt);
      udt_events = want;
      UDT::epoll_add_usock(eid, udt, &udt_events);
    }
    // Targets are read only while the UDT queue has room.
    const bool may_read_targets = udt_out_bytes < kMaxUdtQueueBytes;
    for (auto& [sid, s] : sessions) watch(s.fd, may_read_targets && !s.closing, !s.out.empty());
    std::set<UDTSOCKET> ur, uw;
    std::set<SYSSOCKET> sr, sw;
    if (UDT::epoll_wait(eid, &ur, &uw, 20, &sr, &sw) < 0 &&
        UDT::getlasterror_code() != CUDTException::ETIMEOUT)
      break;
    // A connection the client has closed may still hold its last frames.
    const bool broken = UDT::getsockstate(udt) != CONNECTED;
    // UDT 4.11 can lose the readable flag for good (a recv that empties
    // the buffer clears it just after new data set it): the connection is
    // read on every pass, reported or not.
    if (!reading_paused_) {
      if (ring.Read(udt) < 0) break;
      LibPunch::udp_relay_header_t h;
      while (const char* payload = ring.Pop(&h)) {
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
    }
    if (broken && !done && ring.BufferedBytes() == 0 && ur.count(udt) == 0) {
      // Nothing more will come; one more read tells the end from a pause.
      if (ring.Read(udt) <= 0) break;
    }
    for (const SYSSOCKET fd : sr) {
      const auto it = by_fd.find(fd);
      if (it == by_fd.end() || !may_read_targets) continue;
      char buf[LibPunch::kMaxRelayPayloadBytes];
      const long n = ss::Receive(fd, buf, sizeof buf);
      if (n > 0) {
        queue_udt(Frame(it->second, LibPunch::RELAY_EVENT_DATA, buf, static_cast<int>(n)));
      } else if (n == 0 || !ss::IsRetryable(static_cast<int>(n))) {
        close_session(it->second, true);
      }
    }
    for (const SYSSOCKET fd : sw) {
      const auto it = by_fd.find(fd);
      if (it == by_fd.end()) continue;
      Session& s = sessions[it->second];
      bool failed = false;
      while (!s.out.empty()) {
        const std::string& front = s.out.front();
        const long n = ss::Send(fd, front.data() + s.out_offset, front.size() - s.out_offset);
        if (n < 0) {
          failed = !ss::IsRetryable(static_cast<int>(n));
          break;
        }
        s.out_offset += static_cast<size_t>(n);
        if (s.out_offset < front.size()) break;
        s.out.pop_front();
        s.out_offset = 0;
      }
      if (failed) {
        close_session(it->second, true);
      } else if (s.closing && s.out.empty()) {
        close_session(it->second, false);
      }
    }
    while (!udt_out.empty()) {
      const std::string& front = udt_out.front();
      const int n = UDT::send(udt, front.data() + udt_out_offset, static_cast<int>(front.size() - udt_out_offset), 0);
      if (n == UDT::ERROR) {
        if (UDT::getlasterror_code() != CUDTException::EASYNCSND) done = true;
        break;
      }
      udt_out_offset += static_cast<size_t>(n);
      if (udt_out_offset < front.size()) break;
      udt_out_bytes -= front.size();
      udt_out.pop_front();
      udt_out_offset = 0;
    }
  }
  for (auto& [sid, s] : sessions) ss::Close(s.fd);
  {
    std::lock_guard<std::mutex> lock(mu_);
    open_sessions_ = 0;
  }
  UDT::epoll_release(eid);
  UDT::close(udt);
}

}  // namespace nasrelay
