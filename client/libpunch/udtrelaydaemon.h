// `LibPunch::UdtRelayDaemon` connects this computer to one NAS behind NAT
// and relays local TCP connections to it over one UDT connection.
//
// Start() runs two phases on the caller's thread:
//   - the punch phase: a local TCP listener on 127.0.0.1, the list of echo
//     servers from the relay service's global server (plain HTTP POST to
//     "/Serv.php"), two echo exchanges that learn the NAS's public UDP
//     endpoint while opening holes in the local NAT, and a UDT connection
//     made by rendezvous (preferred) or by accepting the NAS's connection;
//     all of it within one deadline (RELAYDAEMON_CONFIG::prestartMsTimeout);
//   - the relay loop: every connection to the local listener is one relay
//     session, carried in frames (relay-header.h) over the UDT connection,
//     until the NAS ends the relay, the UDT connection fails, Stop() or the
//     idle time-out.
// The callback runs once per Start, on the caller's thread, when the punch
// has succeeded or failed (never while stopping); on success its
// `tcpListenPort` is where local clients connect.
//
// Results: 0 is success, RELAYDAEMON_ERR_FAILED failure, with the reason
// as a RELAYDAEMON_CODE in the daemon's info. The library does not log.
//
// Threading: Start on one thread (a punch task's); Stop and GetInfo from
// any other. One daemon serves one Start. UDT must have been started
// (UDT::startup) by the program before Start; the daemon never cleans it
// up. libcurl's global set-up is the program's too.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/libpunch/relay-agent.h"
#include "lib/platform/poll.h"

namespace LibPunch {

enum SERVICE_ID : uint8_t {
  ID_NOP = 0,
  ID_BHM = 1,
  ID_BHM_HTTPS = 2,
  ID_HTTP = 3,
  ID_HTTPS = 4,
  ID_WEBDAV = 5,
  ID_WEBDAV_HTTPS = 6,
  ID_LARKSPAN = 7,
  ID_UNDEFINED = 255,
};

enum RELAYDAEMON_STATUS {
  RD_INIT = 0,
  RD_HP_FAILED = 1,
  RD_HP_PROCESS = 2,
  RD_HP_SUCCESS = 3,
  RD_STOPPING = 4,
  RD_STOPPED = 5,
};

enum RELAYDAEMON_CODE {
  ERR_SUCCESS = 0,                 // the punch has succeeded
  ERR_SHUTDOWN = 1,                // Stop was called before or during the punch
  ERR_SOCKET_UNAVAIABLE = 2,       // the TCP listener, a UDP port or socket, or a UDT socket cannot be made
  ERR_INVALID_SOCKET = 3,          // the TCP listener's port cannot be read
  ERR_HOLE_PUNCH_FAILED = 4,       // the UDT connection was not made
  ERR_MEMORY_EXHAUST = 5,          // (not set)
  ERR_GETPUNCH_TIMEOUT = 6,        // no echo reply that counts before the deadline
  ERR_GETPUNCH_RESPONSE = 7,       // the server id does not fit the echo record (over 127 bytes)
  ERR_GETPUNCHLIST_INIT = 8,       // the HTTP client or its request cannot be set up
  ERR_GETPUNCHLIST_FAILED = 9,     // the echo-list request failed
  ERR_GETPUNCHLIST_RESPONSE = 10,  // the echo-list reply is not the expected JSON
  ERR_PRESTART_TIMEOUT = 11,       // the punch deadline had passed before a step or wait began
  ERR_IDLE_TIMEOUT = 12,           // the relay ended for the idle time-out
  ERR_UNKNOWN = 255,               // initial value; a relay that ended for another reason
};

// The relay daemon's code space: the results of Start, Stop and the punch
// steps. 0 is success; the value never changes.
enum RelayDaemonError : int {
  RELAYDAEMON_ERR_FAILED = -1,  // the punch or the relay loop failed (the reason is the info's errCode),
                                // or Stop did not leave the daemon RD_STOPPED
};

// Settings of one daemon. The relay program uses the defaults.
struct RELAYDAEMON_CONFIG {
  int prestartMsTimeout = 30000;  // milliseconds for the whole punch phase
  int idleTimeout = -1;           // seconds without relay traffic that end the relay; -1: none
  bool listenWildCard = false;    // false: the local listener is on 127.0.0.1 only
  // Bytes from the NAS that may wait for one local connection; a session
  // whose local reader falls further behind is ended.
  int64_t maxLocalQueueBytes = 16 << 20;
  uint16_t firstSessionId = 1;    // the id of a relay's first session
};

struct RELAYDAEMON_OPTIONS {
  std::string globalServerUrl;    // "http://<global server>/Serv.php" (GlobalServerUrl())
  std::string fernlinkId;         // the NAS's server id at the relay service, at most 127 bytes
  SERVICE_ID serviceId = ID_LARKSPAN;  // sent in every relay frame
  std::string bhExternalIp;       // the NAS's external IPv4 address; empty: no pre-opening
  uint16_t udpPunchPort = 0;      // the NAS's UDP punch port; 0: no pre-opening
};

// State and result, handed to the callback by value.
struct RELAYDAEMON_INFO {
  int tcpListenPort = -1;         // the local TCP listener's port; -1: none
  int udtListenPort = -1;         // local UDP port of the second echo exchange; -1: none
  int idleTime = 0;               // seconds without relay traffic
  uint64_t totalBytesRead = 0;    // bytes received from the NAS
  uint64_t totalBytesWrite = 0;   // bytes sent to the NAS
  bool isStopping = false;        // Stop has been called
  SERVICE_ID serviceId = ID_NOP;  // reset, not set further
  std::string fernlinkId;         // reset, not set further
  RELAYDAEMON_CODE errCode = ERR_UNKNOWN;
  RELAYDAEMON_STATUS status = RD_INIT;
};

// One echo server: an IPv4 address text and a UDP port.
struct IpPortPair {
  std::string ip;
  uint16_t port = 0;
};
using IpPortList = std::vector<IpPortPair>;

using RelayDaemonCallback = void (*)(RELAYDAEMON_INFO info, void* data);

// "http://" + the global endpoint of the relay service's settings
// (FernlinkSettings::global_endpoint, lib/fernlink.h) + "/Serv.php".
std::string GlobalServerUrl();

// The exact request body of the echo-list request: four lines.
extern const char kEchoListRequestBody[];

// Largest echo-list reply read, in bytes.
inline constexpr size_t kMaxEchoListReplyBytes = 65536;
// Longest server id the echo record carries (the record's data area keeps
// a zero byte after it).
inline constexpr size_t kMaxServerIdBytes = 127;

class UdtRelayDaemon {
 public:
  UdtRelayDaemon();
  ~UdtRelayDaemon();
  UdtRelayDaemon(const UdtRelayDaemon&) = delete;
  UdtRelayDaemon& operator=(const UdtRelayDaemon&) = delete;

  // Settings; call before Start.
  void SetConfig(const RELAYDAEMON_CONFIG& config) {
    _relay_config = config;
    _session_id = config.firstSessionId;
  }
  const RELAYDAEMON_CONFIG& GetConfig() const { return _relay_config; }

  // The punch, then the relay; returns when the punch has failed
  // (RELAYDAEMON_ERR_FAILED) or the relay has ended (0, or
  // RELAYDAEMON_ERR_FAILED after a failed loop). `callback` may be null;
  // `data` is passed to it untouched.
  [[nodiscard]] int Start(RELAYDAEMON_OPTIONS options, RelayDaemonCallback callback, void* data);
  // From another thread: waits up to about 3 s for Start to begin, marks
  // the daemon stopping and waits until a begun Start has returned. 0 when
  // the daemon is then RD_STOPPED, else RELAYDAEMON_ERR_FAILED (also when
  // Start never began: a later Start then ends at once, without a
  // callback).
  [[nodiscard]] int Stop();
  // A copy of the state, from any thread.
  RELAYDAEMON_INFO GetInfo() const;

  // Steps of Start, public for the tests of their failure codes; each
  // returns 0 or RELAYDAEMON_ERR_FAILED with errCode set.
  [[nodiscard]] int GetPunchServerList(const std::string& url, IpPortList& list);
  // With `kept_socket`, the exchange's UDP socket is handed over in
  // `*kept_socket` on success rather than closed (the rendezvous goes on
  // over it); -1 there otherwise.
  [[nodiscard]] int GetRemoteServerAddress(sockaddr_in* remote, uint16_t localPort, const IpPortList& list,
                                           const std::string& id, bool firstCode, bool preOpen,
                                           int* kept_socket = nullptr);
  // Marks the start of the punch phase's deadline (PreStart does it too).
  void ResetDeadline() { _start_time = std::chrono::steady_clock::now(); }
  // False with ERR_SHUTDOWN when stopping, with ERR_PRESTART_TIMEOUT when
  // the deadline has passed.
  bool CheckPoint();
  // GetNextPreStartMsTimeout's answer once the deadline has passed.
  static constexpr int kNoTimeLeft = -1;
  // Milliseconds left until the deadline, kNoTimeLeft when none are left.
  int GetNextPreStartMsTimeout() const;
  bool IsStopping() const { return stopping_.load(std::memory_order_acquire); }

 private:
  void Init(RELAYDAEMON_STATUS status, RELAYDAEMON_CODE code);
  [[nodiscard]] int PreStart(const RELAYDAEMON_OPTIONS& options, RelayDaemonCallback callback, void* data);
  // 0 when the loop has ended.
  [[nodiscard]] int EventLoop(const RELAYDAEMON_OPTIONS& options);
  int PostStop(int flag);
  void SetCode(RELAYDAEMON_CODE code);
  void SetStatus(RELAYDAEMON_STATUS status);

  void AcceptLocal(const RELAYDAEMON_OPTIONS& options);
  // Each returns true when it did work (for the idle accounting).
  // Reads the local connection, a frame at a time, while its session may
  // queue more (the flow control below) and the pass's budget lasts,
  // handing every frame to UDT at once.
  bool HandleTcpRead(TcpPeerClient* peer);
  bool HandleTcpWrite(TcpPeerClient* peer);
  // Receives from the NAS until UDT has nothing more (or the pass's budget
  // is spent), queues each frame's payload on its session's connection and
  // writes the connections that got data right away.
  bool HandleUdtRead(UdtRelayClient* relay);
  // Sends the queued frames until UDT takes no more. False when the NAS
  // connection failed (the relay client is gone).
  bool HandleUdtWrite(UdtRelayClient* relay);
  // Bytes read and written on the NAS connection so far.
  uint64_t BytesMoved() const;

  // Touched only by the thread running Start.
  int _eid = -1;                                   // UDT epoll set of the punch phase
  // The relay loop's wait: the local listener and connections, and the
  // NAS connection's readiness (UdtReadiness). Made by a punch that
  // succeeded; outlives _u_agent, whose endpoints are watched in it.
  std::unique_ptr<platform::ReadinessSet> _ready;
  int _tcp_listen_socket = -1;
  int _udt_channel_socket = -1;
  uint16_t _session_id = 1;
  std::chrono::steady_clock::time_point _start_time{};
  RELAYDAEMON_CONFIG _relay_config;
  std::unique_ptr<UdtRelayAgent> _u_agent;

  // Published by Stop, read by the punch steps and the loop; release and
  // acquire order the status Stop wrote before it.
  std::atomic<bool> stopping_{false};

  mutable std::mutex info_mu_;
  std::condition_variable launcher_cv_;   // Start began / Start returned
  RELAYDAEMON_INFO _relay_info;           // guarded by info_mu_
  bool start_begun_ = false;              // guarded by info_mu_ (the "launcher gate")
  bool start_returned_ = false;           // guarded by info_mu_
};

}  // namespace LibPunch
