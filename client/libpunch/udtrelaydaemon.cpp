// The punch phase, the relay loop and the daemon's life cycle.
#include "client/libpunch/udtrelaydaemon.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <json/json.h>
#include <udt/udt.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "client/libpunch/command.h"
#include "client/libpunch/punch-socket.h"
#include "client/libpunch/udt-readiness.h"
#include "lib/fernlink.h"
#include "lib/platform/datagram.h"
#include "lib/platform/socket.h"

namespace LibPunch {

const char kEchoListRequestBody[] = "{\n\"version\":\"1\",\n\"command\":\"get_echo_list\"\n}\n";

namespace {

namespace dg = platform::datagrams;
namespace ss = platform::sockets;

// Longest single wait of the punch phase, so that Stop is seen quickly.
constexpr int kStopPollMs = 100;
// Bytes one pass may write to one local connection, read from one, and
// receive from the NAS: enough to keep UDT's buffers busy, little enough
// that one busy connection does not hold the others' turn for long.
constexpr int kTcpWriteBudgetBytes = 64 * 1024;
constexpr int kTcpReadBudgetBytes = 64 * 1024;
constexpr int kUdtReadBudgetBytes = 256 * 1024;
constexpr int kLoopWaitMs = 1000;
constexpr int kPreOpenTtl = 3;
constexpr int kDefaultTtl = 64;
constexpr int kPreOpenTries = 3;

struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

struct ReplyCollector {
  std::string body;
  bool too_long = false;
};

size_t CollectReply(char* data, size_t size, size_t count, void* user) {
  auto* reply = static_cast<ReplyCollector*>(user);
  const size_t n = size * count;
  if (reply->body.size() + n > kMaxEchoListReplyBytes) {
    reply->too_long = true;
    return 0;  // ends the transfer
  }
  reply->body.append(data, n);
  return n;
}

int AbortOnStop(void* daemon, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<UdtRelayDaemon*>(daemon)->IsStopping() ? 1 : 0;
}

void CloseUdt(int* u) {
  if (*u >= 0) UDT::close(*u);
  *u = -1;
}

}  // namespace

std::string GlobalServerUrl() { return "http://" + Fernlink::GetSettings().global_endpoint + "/Serv.php"; }

UdtRelayDaemon::UdtRelayDaemon() { Init(RD_INIT, ERR_UNKNOWN); }

UdtRelayDaemon::~UdtRelayDaemon() {
  _u_agent.reset();
  _ready.reset();
  if (_tcp_listen_socket >= 0) (void)Socket::close_socket(_tcp_listen_socket);
  CloseUdt(&_udt_channel_socket);
  if (_eid >= 0) UDT::epoll_release(_eid);
}

void UdtRelayDaemon::Init(RELAYDAEMON_STATUS status, RELAYDAEMON_CODE code) {
  _eid = -1;
  _tcp_listen_socket = -1;
  _udt_channel_socket = -1;
  _session_id = _relay_config.firstSessionId;
  _u_agent.reset();
  std::lock_guard<std::mutex> lock(info_mu_);
  _relay_info.isStopping = false;
  _relay_info.tcpListenPort = -1;
  _relay_info.udtListenPort = -1;
  _relay_info.fernlinkId.clear();
  _relay_info.idleTime = 0;
  _relay_info.totalBytesRead = 0;
  _relay_info.totalBytesWrite = 0;
  _relay_info.serviceId = ID_NOP;
  _relay_info.status = status;
  _relay_info.errCode = code;
}

RELAYDAEMON_INFO UdtRelayDaemon::GetInfo() const {
  std::lock_guard<std::mutex> lock(info_mu_);
  return _relay_info;
}

void UdtRelayDaemon::SetCode(RELAYDAEMON_CODE code) {
  std::lock_guard<std::mutex> lock(info_mu_);
  _relay_info.errCode = code;
}

void UdtRelayDaemon::SetStatus(RELAYDAEMON_STATUS status) {
  std::lock_guard<std::mutex> lock(info_mu_);
  _relay_info.status = status;
}

int UdtRelayDaemon::Start(RELAYDAEMON_OPTIONS options, RelayDaemonCallback callback, void* data) {
  {
    std::lock_guard<std::mutex> lock(info_mu_);
    start_begun_ = true;
    start_returned_ = false;
  }
  launcher_cv_.notify_all();
  int result = PreStart(options, callback, data);
  if (result == 0) result = EventLoop(options);
  (void)PostStop(result);
  {
    std::lock_guard<std::mutex> lock(info_mu_);
    start_returned_ = true;
  }
  launcher_cv_.notify_all();
  return result;
}

int UdtRelayDaemon::Stop() {
  std::unique_lock<std::mutex> lock(info_mu_);
  // Up to four looks at the gate, a second apart: a Start about to begin
  // on the task's thread is waited for.
  for (int attempt = 0; attempt < 4 && !start_begun_; ++attempt) {
    if (attempt == 3) break;
    launcher_cv_.wait_for(lock, std::chrono::milliseconds(1000), [this] { return start_begun_; });
  }
  if (start_begun_ && start_returned_) {
    // The relay has ended by itself: its final state stays.
    stopping_.store(true, std::memory_order_release);
    return _relay_info.status == RD_STOPPED ? 0 : RELAYDAEMON_ERR_FAILED;
  }
  _relay_info.status = RD_STOPPING;
  _relay_info.isStopping = true;
  stopping_.store(true, std::memory_order_release);
  if (start_begun_) launcher_cv_.wait(lock, [this] { return start_returned_; });
  return _relay_info.status == RD_STOPPED ? 0 : RELAYDAEMON_ERR_FAILED;
}

bool UdtRelayDaemon::CheckPoint() {
  if (IsStopping()) {
    SetCode(ERR_SHUTDOWN);
    return false;
  }
  if (GetNextPreStartMsTimeout() < 0) {
    SetCode(ERR_PRESTART_TIMEOUT);
    return false;
  }
  return true;
}

int UdtRelayDaemon::GetNextPreStartMsTimeout() const {
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - _start_time).count();
  const int64_t left = static_cast<int64_t>(_relay_config.prestartMsTimeout) - elapsed;
  return left <= 0 ? kNoTimeLeft : static_cast<int>(left);
}

int UdtRelayDaemon::PreStart(const RELAYDAEMON_OPTIONS& options, RelayDaemonCallback callback, void* data) {
  ResetDeadline();
  {
    std::lock_guard<std::mutex> lock(info_mu_);
    _relay_info.tcpListenPort = -1;
    _relay_info.udtListenPort = -1;
    _relay_info.errCode = ERR_UNKNOWN;
    if (!stopping_.load(std::memory_order_acquire)) _relay_info.status = RD_HP_PROCESS;
  }
  if (IsStopping()) {
    std::lock_guard<std::mutex> lock(info_mu_);
    _relay_info.errCode = ERR_SHUTDOWN;
    _relay_info.status = RD_HP_FAILED;
    return RELAYDAEMON_ERR_FAILED;
  }

  int rendezvous = -1, listener = -1;
  int tcp_port = -1, p2 = -1;
  auto fail = [&](RELAYDAEMON_CODE code) {
    if (code != ERR_UNKNOWN) SetCode(code);
    if (_eid >= 0) {
      if (rendezvous >= 0) UDT::epoll_remove_usock(_eid, rendezvous);
      if (listener >= 0) UDT::epoll_remove_usock(_eid, listener);
    }
    CloseUdt(&rendezvous);
    CloseUdt(&listener);
    RELAYDAEMON_INFO copy;
    {
      std::lock_guard<std::mutex> lock(info_mu_);
      if (_relay_info.status != RD_STOPPING) _relay_info.status = RD_HP_FAILED;
      copy = _relay_info;
    }
    if (callback != nullptr && !IsStopping()) callback(copy, data);
    return RELAYDAEMON_ERR_FAILED;
  };

  if (!CheckPoint()) return fail(ERR_UNKNOWN);
  // The record carries the id with a zero byte after it; a longer id would
  // ask the echo servers for another NAS.
  if (options.fernlinkId.size() > kMaxServerIdBytes) return fail(ERR_GETPUNCH_RESPONSE);

  _tcp_listen_socket = Socket::create_tcp_listen_socket(0, _relay_config.listenWildCard ? "" : "127.0.0.1");
  if (_tcp_listen_socket < 0) return fail(ERR_SOCKET_UNAVAIABLE);
  tcp_port = Socket::get_socket_port(_tcp_listen_socket);
  if (tcp_port < 0) return fail(ERR_INVALID_SOCKET);

  IpPortList list;
  if (GetPunchServerList(options.globalServerUrl, list) != 0) return fail(ERR_UNKNOWN);

  // First exchange: its port carries the rendezvous connection.
  const int p1 = Socket::get_unused_udp_port();
  if (p1 < 0) return fail(ERR_SOCKET_UNAVAIABLE);
  sockaddr_in remote;
  std::memset(&remote, 0, sizeof remote);
  bool pre_open = false;
  if (!options.bhExternalIp.empty() && options.udpPunchPort != 0) {
    remote.sin_family = AF_INET;
    remote.sin_port = htons(options.udpPunchPort);
    pre_open = inet_pton(AF_INET, options.bhExternalIp.c_str(), &remote.sin_addr) == 1;
  }
  // The rendezvous socket is in the epoll set before its connect begins,
  // and its state is looked at on every pass besides: the NAS may start its
  // handshakes the moment the echo servers name P1 to it, and a connection
  // UDT 4.11 completes before the socket joins an epoll set is never
  // reported there (the punch then waited out its deadline with a
  // connected socket; the NAS end used to wait 500 ms to dodge this). The
  // exchange's own socket goes on under the rendezvous, so P1 is never
  // without a socket in between.
  _eid = UDT::epoll_create();
  if (_eid < 0) return fail(ERR_SOCKET_UNAVAIABLE);
  const int out_err = kEventsWriteError, in_err = kEventsReadError;
  int p1_socket = -1;
  if (GetRemoteServerAddress(&remote, static_cast<uint16_t>(p1), list, options.fernlinkId, true, pre_open,
                             &p1_socket) != 0)
    return fail(ERR_UNKNOWN);
  rendezvous = Socket::create_udt_channel_socket_over(p1_socket);
  if (rendezvous < 0) return fail(ERR_SOCKET_UNAVAIABLE);
  UDT::epoll_add_usock(_eid, rendezvous, &out_err);
  if (UDT::connect(rendezvous, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == UDT::ERROR)
    return fail(ERR_HOLE_PUNCH_FAILED);

  // Second exchange: its port listens for the NAS's own connection.
  p2 = Socket::get_unused_udp_port();
  if (p2 < 0) return fail(ERR_SOCKET_UNAVAIABLE);
  sockaddr_in unused;
  std::memset(&unused, 0, sizeof unused);
  if (GetRemoteServerAddress(&unused, static_cast<uint16_t>(p2), list, options.fernlinkId, true, false) != 0)
    return fail(ERR_UNKNOWN);
  listener = Socket::create_udt_listen_socket(static_cast<uint16_t>(p2));
  if (listener < 0) return fail(ERR_SOCKET_UNAVAIABLE);
  UDT::epoll_add_usock(_eid, listener, &in_err);
  bool rendezvous_watched = true;
  for (;;) {
    if (IsStopping()) return fail(ERR_SHUTDOWN);
    const int left = GetNextPreStartMsTimeout();
    if (left < 0) return fail(ERR_HOLE_PUNCH_FAILED);
    std::set<UDTSOCKET> readable, writable;
    UDT::epoll_wait(_eid, &readable, &writable, std::min(left, kStopPollMs));
    // Reported or not (see above); a broken connect is reported too, and
    // only a connected socket counts.
    const bool rv_ready = rendezvous_watched || writable.count(rendezvous) > 0 || readable.count(rendezvous) > 0;
    if (rv_ready && UDT::getsockstate(rendezvous) == CONNECTED) {
      _udt_channel_socket = rendezvous;
      UDT::epoll_remove_usock(_eid, rendezvous);
      rendezvous = -1;
      UDT::epoll_remove_usock(_eid, listener);
      CloseUdt(&listener);
      break;
    }
    if (rv_ready && rendezvous_watched && UDT::getsockstate(rendezvous) != CONNECTING) {
      UDT::epoll_remove_usock(_eid, rendezvous);
      rendezvous_watched = false;
    }
    {
      // Tried on every pass too: a connection that came before the
      // listener joined the set is not reported either.
      sockaddr_in peer;
      int len = sizeof peer;
      const UDTSOCKET accepted = UDT::accept(listener, reinterpret_cast<sockaddr*>(&peer), &len);
      if (accepted == UDT::INVALID_SOCK) {
        if (UDT::getlasterror_code() == CUDTException::EASYNCRCV) continue;
        return fail(ERR_HOLE_PUNCH_FAILED);
      }
      _udt_channel_socket = accepted;
      UDT::epoll_remove_usock(_eid, listener);
      UDT::epoll_remove_usock(_eid, rendezvous);
      CloseUdt(&listener);
      CloseUdt(&rendezvous);
      break;
    }
  }

  _ready = std::make_unique<platform::ReadinessSet>();
  if (!_ready->IsOpen() || _ready->Watch(_tcp_listen_socket, true, false) != 0) return fail(ERR_SOCKET_UNAVAIABLE);
  auto relay = std::make_unique<UdtRelayClient>(_udt_channel_socket);
  UdtRelayClient* relay_ptr = relay.get();
  _u_agent = std::make_unique<UdtRelayAgent>();
  relay_ptr->SetEvent(kEventsReadError);
  _u_agent->InsertUdtRelayClient(std::move(relay));

  RELAYDAEMON_INFO copy;
  {
    std::lock_guard<std::mutex> lock(info_mu_);
    _relay_info.errCode = ERR_SUCCESS;
    if (_relay_info.status != RD_STOPPING) _relay_info.status = RD_HP_SUCCESS;
    _relay_info.tcpListenPort = tcp_port;
    _relay_info.udtListenPort = p2;
    copy = _relay_info;
  }
  if (callback != nullptr && !IsStopping()) callback(copy, data);
  return 0;
}

int UdtRelayDaemon::GetPunchServerList(const std::string& url, IpPortList& list) {
  if (!CheckPoint()) return RELAYDAEMON_ERR_FAILED;
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) {
    SetCode(ERR_GETPUNCHLIST_INIT);
    return RELAYDAEMON_ERR_FAILED;
  }
  ReplyCollector reply;
  CURL* c = curl.get();
  if (curl_easy_setopt(c, CURLOPT_URL, url.c_str()) != CURLE_OK ||
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, kEchoListRequestBody) != CURLE_OK ||
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(sizeof kEchoListRequestBody - 1)) != CURLE_OK ||
      curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http") != CURLE_OK) {
    SetCode(ERR_GETPUNCHLIST_INIT);
    return RELAYDAEMON_ERR_FAILED;
  }
  const int left = GetNextPreStartMsTimeout();
  if (left < 0) {
    SetCode(ERR_PRESTART_TIMEOUT);
    return RELAYDAEMON_ERR_FAILED;
  }
  // Milliseconds: whole seconds would turn the last second into 0, which
  // curl reads as "no limit".
  const long limit_ms = std::max(1, left);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, CollectReply);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, limit_ms);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, limit_ms);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, AbortOnStop);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    SetCode(IsStopping() ? ERR_SHUTDOWN : ERR_GETPUNCHLIST_FAILED);
    return RELAYDAEMON_ERR_FAILED;
  }
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  const bool parsed = reader->parse(reply.body.data(), reply.body.data() + reply.body.size(), &root, &errors);
  // isMember and operator[] are asked only of an object, which jsoncpp
  // requires.
  if (!parsed || !root.isObject() || !root["errno"].isInt() || root["errno"].asInt() != 0 ||
      !root["sites"].isArray() || !root["port"].isInt() || root["port"].asInt() < 1 ||
      root["port"].asInt() > 65535) {
    SetCode(ERR_GETPUNCHLIST_RESPONSE);
    return RELAYDAEMON_ERR_FAILED;
  }
  const auto port = static_cast<uint16_t>(root["port"].asInt());
  for (const Json::Value& site : root["sites"])
    if (site.isString()) list.push_back({site.asString(), port});
  return 0;
}

int UdtRelayDaemon::GetRemoteServerAddress(sockaddr_in* remote, uint16_t localPort, const IpPortList& list,
                                           const std::string& id, bool firstCode, bool preOpen, int* kept_socket) {
  if (kept_socket != nullptr) *kept_socket = -1;
  if (!CheckPoint()) return RELAYDAEMON_ERR_FAILED;
  if (id.size() > kMaxServerIdBytes) {
    SetCode(ERR_GETPUNCH_RESPONSE);
    return RELAYDAEMON_ERR_FAILED;
  }
  const COMMAND_CODE code = firstCode ? CMD_GET_PEER_ADDRESS : CMD_GET_PEER_ADDRESS_ALT;
  command_t request;
  if (!CommandHandler::set(request, code, id.data(), static_cast<int>(id.size()), CMD_OPTION_PROTECTED)) {
    SetCode(ERR_GETPUNCH_RESPONSE);
    return RELAYDAEMON_ERR_FAILED;
  }
  const int fd = Socket::create_udp_socket(localPort, true);
  if (fd < 0) {
    SetCode(ERR_SOCKET_UNAVAIABLE);
    return RELAYDAEMON_ERR_FAILED;
  }
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) (void)Socket::close_socket(fd);
    }
  } closer{fd};

  if (preOpen && remote != nullptr) {
    // A short time-to-live opens the local NAT's mapping toward the NAS
    // without the datagram reaching it.
    (void)Socket::set_ip_ttl(fd, kPreOpenTtl);
    dg::Ipv4Endpoint to{remote->sin_addr.s_addr, ntohs(remote->sin_port)};
    for (int i = 0; i < kPreOpenTries; ++i)
      if (dg::SendTo(fd, "", 0, to) >= 0) break;
    (void)Socket::set_ip_ttl(fd, kDefaultTtl);
  }

  std::vector<dg::Ipv4Endpoint> servers;
  for (const IpPortPair& server : list) {
    dg::Ipv4Endpoint to;
    if (dg::MakeEndpoint(server.ip, server.port, &to) != 0) continue;
    servers.push_back(to);
    (void)dg::SendTo(fd, &request, sizeof request, to);
  }

  for (;;) {
    if (IsStopping()) {
      SetCode(ERR_SHUTDOWN);
      return RELAYDAEMON_ERR_FAILED;
    }
    const int left = GetNextPreStartMsTimeout();
    if (left < 0) {
      SetCode(ERR_GETPUNCH_TIMEOUT);
      return RELAYDAEMON_ERR_FAILED;
    }
    const int ready = ss::WaitReadable(fd, static_cast<int64_t>(std::min(left, kStopPollMs)) * 1000);
    if (ready <= 0) continue;
    command_t reply;
    dg::Ipv4Endpoint from;
    const long n = dg::ReceiveFrom(fd, &reply, sizeof reply, &from);
    if (n == -EINTR || n == -EAGAIN) continue;
    if (n < 0) {
      SetCode(ERR_GETPUNCH_TIMEOUT);
      return RELAYDAEMON_ERR_FAILED;
    }
    // Only a listed echo server's answer counts: the record's key travels
    // inside it and proves nothing about the sender.
    if (std::find(servers.begin(), servers.end(), from) == servers.end()) continue;
    if (n != kCommandRecordBytes || !CommandHandler::get(reply) || reply.code != code) continue;
    if (remote != nullptr) {
      std::memset(remote, 0, sizeof *remote);
      remote->sin_family = AF_INET;
      std::memcpy(&remote->sin_addr.s_addr, reply.data, 4);
      std::memcpy(&remote->sin_port, reply.data + 4, 2);
    }
    if (kept_socket != nullptr) {
      *kept_socket = closer.fd;
      closer.fd = -1;
    }
    return 0;
  }
}

int UdtRelayDaemon::PostStop(int flag) {
  if (_tcp_listen_socket >= 0) {
    if (_ready) _ready->Forget(_tcp_listen_socket);
    (void)Socket::close_socket(_tcp_listen_socket);
    _tcp_listen_socket = -1;
  }
  {
    std::lock_guard<std::mutex> lock(info_mu_);
    _relay_info.tcpListenPort = -1;
  }
  if (_u_agent) {
    _u_agent->RemoveUdtRelayClient(_udt_channel_socket);
    _u_agent.reset();
    _udt_channel_socket = -1;
    std::lock_guard<std::mutex> lock(info_mu_);
    _relay_info.udtListenPort = -1;
  } else {
    CloseUdt(&_udt_channel_socket);
  }
  _ready.reset();
  if (_eid >= 0) {
    UDT::epoll_release(_eid);
    _eid = -1;
  }
  RELAYDAEMON_INFO info = GetInfo();
  const bool stopping = IsStopping();
  if (!stopping && _relay_config.idleTimeout != -1 && info.idleTime > _relay_config.idleTimeout) {
    Init(RD_STOPPED, ERR_IDLE_TIMEOUT);
  } else if (!stopping && flag != 0) {
    // a failed punch keeps RD_HP_FAILED and its code
  } else {
    Init(RD_STOPPED, ERR_UNKNOWN);
    // Stop has been called: that stays visible after the reset.
    std::lock_guard<std::mutex> lock(info_mu_);
    _relay_info.isStopping = stopping;
  }
  return 0;
}

void UdtRelayDaemon::AcceptLocal(const RELAYDAEMON_OPTIONS& options) {
  const int sock = ss::Accept(_tcp_listen_socket);
  if (sock < 0) return;
  UdtRelayClient* relay = _u_agent ? _u_agent->GetUdtRelayClient(_udt_channel_socket) : nullptr;
  const int session = relay != nullptr ? relay->NextFreeSessionId(&_session_id) : UdtRelayClient::kNoFreeSession;
  if (ss::SetNonBlocking(sock, true) != 0 || relay == nullptr || session < 0) {
    (void)ss::Close(sock);
    return;
  }
  auto peer = std::make_unique<TcpPeerClient>(sock, _ready.get(), session, options.serviceId);
  TcpPeerClient* peer_ptr = peer.get();
  peer_ptr->SetEvent(kEventsReadError);
  _u_agent->InsertTcpPeerClient(relay, std::move(peer));
  if (!relay->QueueEmptyFrame(session, options.serviceId, RELAY_EVENT_OPEN)) {
    _u_agent->RemoveTcpPeerClient(sock);
    return;
  }
  relay->IncSessionBuffer(peer_ptr);
}

bool UdtRelayDaemon::HandleTcpRead(TcpPeerClient* peer) {
  if (peer == nullptr) return false;
  const int sock = peer->GetSockFd();
  int budget = kTcpReadBudgetBytes;
  while (budget > 0) {
    // Gone, or its session holds as many queued frames as it may: reading
    // waits until they have been sent.
    peer = _u_agent->GetTcpPeerClient(sock);
    UdtRelayClient* relay = _u_agent->GetUdtRelayClientByTcpFd(sock);
    if (peer == nullptr || relay == nullptr || (peer->GetEvent() & UDT_EPOLL_IN) == 0) break;
    // One receive for as many frames as the session may still queue; they
    // go to UDT together, in one send of several packets, which UDT
    // carries at its full rate (one frame per send is a short packet at a
    // time, each acknowledged on its own, and UDT's rate control then
    // measures the link at the pace of this loop).
    const int frames = UdtRelayClient::kMaxQueuedFrames + 1 - relay->QueuedFrames(peer->GetSessionId());
    char data[(UdtRelayClient::kMaxQueuedFrames + 1) * kMaxRelayPayloadBytes];
    const int asked = std::max(1, frames) * kMaxRelayPayloadBytes;
    const long n = Socket::my_recv(sock, data, asked);
    if (n == 0) {
      _u_agent->RemoveTcpPeerClient(sock);
      break;
    }
    if (n < 0) {
      if (!ss::IsRetryable(static_cast<int>(n))) _u_agent->RemoveTcpPeerClient(sock);
      break;
    }
    for (long at = 0; at < n; at += kMaxRelayPayloadBytes) {
      const int size = static_cast<int>(std::min<long>(kMaxRelayPayloadBytes, n - at));
      char frame[kMaxRelayFrameBytes];
      if (!UdpRelayHeaderHandler::set(frame, static_cast<uint16_t>(peer->GetSessionId()),
                                      static_cast<uint8_t>(peer->GetServiceId()), RELAY_EVENT_DATA,
                                      static_cast<uint16_t>(size)))
        return true;
      std::memcpy(frame + kRelayHeaderBytes, data + at, static_cast<size_t>(size));
      relay->BufferEnqueue(std::make_unique<BinaryBuffer>(frame, size + kRelayHeaderBytes, peer->GetSessionId()));
      relay->IncSessionBuffer(peer);
    }
    relay->SetEvent(kEventsReadWriteError);
    if (!HandleUdtWrite(relay)) break;
    budget -= static_cast<int>(n);
    // A short read drained what the connection had.
    if (n < asked) break;
  }
  return true;
}

bool UdtRelayDaemon::HandleTcpWrite(TcpPeerClient* peer) {
  if (peer == nullptr) return false;
  const int sock = peer->GetSockFd();
  // Several queued buffers may go in one pass: the NAS side hands over up
  // to a receive buffer of frames per pass, and a local connection that
  // took one frame per pass would fall behind for ever.
  int budget = kTcpWriteBudgetBytes;
  while (BinaryBuffer* buffer = peer->GetBuffer()) {
    const long n = Socket::my_send(sock, buffer->Bytes(), buffer->size);
    if (n < 0) {
      if (ss::IsRetryable(static_cast<int>(n))) {
        peer->SetEvent(peer->GetEvent() | UDT_EPOLL_OUT);
        return true;
      }
      _u_agent->RemoveTcpPeerClient(sock);
      return true;
    }
    if (n < buffer->size) {
      peer->BufferConsume(static_cast<int>(n));
      peer->SetEvent(peer->GetEvent() | UDT_EPOLL_OUT);
      return true;
    }
    peer->BufferDequeue();
    budget -= static_cast<int>(n);
    if (budget <= 0) {
      // The rest in a later pass, once the others have had theirs.
      if (!peer->BufferQueueEmpty()) peer->SetEvent(peer->GetEvent() | UDT_EPOLL_OUT);
      return true;
    }
  }
  if (peer->BufferQueueEmpty()) {
    if (peer->IsClosing()) {
      _u_agent->RemoveTcpPeerClient(sock);
      return true;
    }
    peer->SetEvent(peer->GetEvent() & ~UDT_EPOLL_OUT);
  }
  return true;
}

bool UdtRelayDaemon::HandleUdtRead(UdtRelayClient* relay) {
  if (relay == nullptr) return false;
  const int sock = relay->GetSockFd();
  std::vector<int> fed;  // local connections that got data in this pass
  int budget = kUdtReadBudgetBytes;
  for (;;) {
    const int n = relay->ring().Read(sock);
    if (n < 0) {
      _u_agent->RemoveUdtRelayClient(sock);
      return true;
    }
    if (n > 0) {
      std::lock_guard<std::mutex> lock(info_mu_);
      _relay_info.totalBytesRead += static_cast<uint64_t>(n);
    }
    bool popped = false;
    udp_relay_header_t header;
    while (const char* payload = relay->ring().Pop(&header)) {
      popped = true;
      TcpPeerClient* peer = relay->GetTcpPeerClientBySessionId(header.sessionId);
      if (header.event == RELAY_EVENT_CLOSE_ALL) {
        _u_agent->RemoveUdtRelayClient(sock);
        return true;
      }
      if (header.event == RELAY_EVENT_DATA) {
        if (peer == nullptr || peer->IsClosing()) continue;
        if (peer->QueuedBytes() + header.size > _relay_config.maxLocalQueueBytes) {
          _u_agent->RemoveTcpPeerClient(peer);
          continue;
        }
        peer->BufferEnqueue(std::make_unique<BinaryBuffer>(payload, header.size, 0));
        if (fed.empty() || fed.back() != peer->GetSockFd()) fed.push_back(peer->GetSockFd());
        continue;
      }
      // A close right behind the session's last data frames: those are
      // written to the local connection first.
      if (peer != nullptr && !peer->BufferQueueEmpty()) {
        peer->SetClosing();
        peer->SetEvent((peer->GetEvent() & ~UDT_EPOLL_IN) | UDT_EPOLL_OUT);
        continue;
      }
      _u_agent->RemoveTcpPeerClient(peer);
    }
    budget -= n;
    if ((n == 0 && !popped) || budget <= 0) break;
  }
  // Written at once; what a connection does not take now waits for its
  // writability.
  std::sort(fed.begin(), fed.end());
  fed.erase(std::unique(fed.begin(), fed.end()), fed.end());
  for (const int fd : fed) (void)HandleTcpWrite(_u_agent->GetTcpPeerClient(fd));
  return true;
}

bool UdtRelayDaemon::HandleUdtWrite(UdtRelayClient* relay) {
  if (relay == nullptr) return false;
  const int64_t sent = relay->SendQueued();
  if (sent == UdtRelayClient::kBrokenConnection) {
    _u_agent->RemoveUdtRelayClient(relay->GetSockFd());
    return false;
  }
  if (sent > 0) {
    std::lock_guard<std::mutex> lock(info_mu_);
    _relay_info.totalBytesWrite += static_cast<uint64_t>(sent);
  }
  return true;
}

uint64_t UdtRelayDaemon::BytesMoved() const {
  std::lock_guard<std::mutex> lock(info_mu_);
  return _relay_info.totalBytesRead + _relay_info.totalBytesWrite;
}

int UdtRelayDaemon::EventLoop(const RELAYDAEMON_OPTIONS& options) {
  // One wait for both sides: the local sockets in _ready, and the NAS
  // connection through its readiness counter, so that bytes move as soon
  // as either side can take or give them.
  UdtReadiness udt_ready;
  if (udt_ready.Start(_udt_channel_socket) != 0 || _ready->Watch(udt_ready.fd(), true, false) != 0)
    return RELAYDAEMON_ERR_FAILED;
  std::vector<platform::ReadyFd> ready;
  auto mark = std::chrono::steady_clock::now();
  for (;;) {
    UdtRelayClient* relay = _u_agent ? _u_agent->GetUdtRelayClient(_udt_channel_socket) : nullptr;
    if (relay == nullptr) break;
    // Writing waits while frames wait for room in UDT's buffer. Reading is
    // always asked for: a receive buffer that paused at its mark has had
    // every frame popped in the pass (HandleUdtRead pops after each read),
    // so its next read starts it again; waiting for it to unpause by
    // itself, as a pass that ended on its budget left it, held the NAS's
    // bytes until the loop's one-second wait ran out.
    const int udt_events = relay->GetEvent();
    udt_ready.Ask((udt_events & UDT_EPOLL_IN) != 0, (udt_events & UDT_EPOLL_OUT) != 0);
    if (_ready->Wait(kLoopWaitMs, &ready) < 0) break;
    if (IsStopping()) break;
    {
      std::lock_guard<std::mutex> lock(info_mu_);
      if (_relay_config.idleTimeout != -1 && _relay_info.idleTime > _relay_config.idleTimeout) break;
    }
    if (_u_agent->GetUdtRelayClient(_udt_channel_socket) == nullptr) break;

    bool worked = false;
    for (const platform::ReadyFd& r : ready) {
      if (r.fd == udt_ready.fd()) {
        udt_ready.Take();
      } else if (r.fd == _tcp_listen_socket) {
        AcceptLocal(options);
      } else {
        if (r.readable) worked = HandleTcpRead(_u_agent->GetTcpPeerClient(r.fd)) || worked;
        if (r.writable) worked = HandleTcpWrite(_u_agent->GetTcpPeerClient(r.fd)) || worked;
      }
    }
    // The NAS connection is read, and its queue sent, on every pass,
    // reported or not: the local side's bytes and UDT's own events often
    // come in the same pass, and a try with nothing to do costs one call
    // that answers at once. Only bytes moved count as work.
    const uint64_t before = BytesMoved();
    relay = _u_agent->GetUdtRelayClient(_udt_channel_socket);
    if (relay != nullptr) (void)HandleUdtRead(relay);
    relay = _u_agent->GetUdtRelayClient(_udt_channel_socket);
    if (relay != nullptr && !relay->BufferQueueEmpty()) (void)HandleUdtWrite(relay);
    worked = BytesMoved() != before || worked;

    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(info_mu_);
    if (!worked) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - mark).count();
      if (seconds > 0) {
        _relay_info.idleTime += static_cast<int>(seconds);
        mark = now;
      }
    } else {
      mark = now;
      _relay_info.idleTime = 0;
    }
  }
  _ready->Forget(udt_ready.fd());
  udt_ready.Stop();
  return 0;
}

}  // namespace LibPunch
