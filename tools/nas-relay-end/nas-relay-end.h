// Stand-in for the NAS's end of the connection relay, on libudt. It
// registers its server id with the relay service's echo servers (echo
// record code 2), learns the client's two public endpoints from their
// answers, and makes the UDT connection either by rendezvous with the
// client's first endpoint or by connecting to the client's listener on the
// second. Then it serves the relay frames (client/libpunch/relay-header.h):
// one TCP connection to the target per open frame, data both ways, a close
// frame when the target closes its connection, the client's close and
// close-all frames taken as they come.
//
// On demand (from any thread): a close frame for a session, a close-all
// frame, a header that fails its check, and pausing the reading of the UDT
// connection (so that the client's sends back up).
//
// Thread-safety: Start and Stop from one thread; the relay runs on a
// thread of its own; every other method from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/platform/datagram.h"

namespace nasrelay {

enum class ConnectMode {
  kRendezvous,  // rendezvous with the client's first exchange
  kConnect,     // connect to the client's listener (second exchange)
};

struct NasRelayOptions {
  std::string server_id;                                   // sent to the echo servers
  std::vector<platform::datagrams::Ipv4Endpoint> echo_servers;
  ConnectMode mode = ConnectMode::kRendezvous;
  std::string target_address = "127.0.0.1";                // where each session connects
  uint16_t target_port = 0;
  uint16_t udp_port = 0;                                   // registration port; 0: a free one
  // Rendezvous: our handshakes wait for the client's first (false: they
  // begin the moment the echo servers name the client, as a NAS may).
  bool wait_for_client_handshake = true;
};

// A control frame (any event but data) received from the client.
struct ControlFrame {
  uint16_t session = 0;
  uint8_t event = 0;
};

class NasRelayEnd {
 public:
  NasRelayEnd() = default;
  ~NasRelayEnd() { Stop(); }
  NasRelayEnd(const NasRelayEnd&) = delete;
  NasRelayEnd& operator=(const NasRelayEnd&) = delete;

  // Binds the registration socket and starts the thread. False when the
  // socket cannot be bound.
  [[nodiscard]] bool Start(const NasRelayOptions& options);
  void Stop();
  // The registration port (the NAS's "punch port").
  uint16_t udp_port() const { return udp_port_; }

  // Waits up to `timeout_ms` for the UDT connection / for its end.
  bool WaitConnected(int timeout_ms);
  bool WaitEnded(int timeout_ms);
  // Waits up to `timeout_ms` until a control frame satisfies `match`.
  bool WaitControlFrame(const std::function<bool(const ControlFrame&)>& match, int timeout_ms);
  std::vector<ControlFrame> ControlFrames();
  // Sessions with an open target connection.
  int OpenSessions();
  // The client's endpoint the UDT connection was made to, as the echo
  // servers saw it (zero until then).
  platform::datagrams::Ipv4Endpoint ClientEndpoint();
  // The last session id opened by the client, 0 when none.
  uint16_t LastOpenedSession();

  void CloseSession(uint16_t session);
  void SendCloseAll();
  void SendBadHeader();
  void SetReadingPaused(bool paused);

 private:
  void Run();
  bool Register(int* udt_socket);
  // Returns once a datagram of `client` waits first on the registration
  // socket (left there), or after a bounded wait without one.
  void WaitForClientHandshake(const platform::datagrams::Ipv4Endpoint& client);
  void Relay(int udt_socket);

  NasRelayOptions options_;
  platform::datagrams::Handle udp_fd_ = -1;
  uint16_t udp_port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> reading_paused_{false};

  std::mutex mu_;
  std::condition_variable cv_;
  bool connected_ = false;                   // guarded by mu_
  bool ended_ = false;                       // guarded by mu_
  std::vector<ControlFrame> control_;        // guarded by mu_
  enum class Command { kCloseSession, kCloseAll, kBadHeader };
  std::deque<std::pair<Command, uint16_t>> commands_;  // run on the relay thread; guarded by mu_
  int open_sessions_ = 0;                    // guarded by mu_
  uint16_t last_opened_ = 0;                 // guarded by mu_
  platform::datagrams::Ipv4Endpoint client_endpoint_;  // guarded by mu_
};

}  // namespace nasrelay
