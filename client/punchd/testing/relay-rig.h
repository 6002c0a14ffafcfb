// Test peers of larkspan-connect's relays on loopback: the stand-in NAS
// with the account alice (password "wonder"), its relay end registered with
// the stand-in echo servers, and the stand-in relay service that hands out
// the echo servers and the NAS's server information. Shared by the
// program's tests and its benchmark. Test-only.
#pragma once

#include <fstream>
#include <string>

#include "client/libpunch/testing/punch-rig.h"
#include "lib/testing/temp-dir.h"
#include "tools/nas-server/nas-server.h"

namespace punchdtest {

// The route finder reads a name without a dot as a relay id only; it is
// the NAS's server id at the relay service and at the NAS itself.
inline constexpr char kServerId[] = "localhost";

// One NAS relay end serves one relay: a rig per punch.
class RelayRig {
 public:
  bool Start(std::string* error) {
    std::ofstream(nas_dir_.path("accounts.conf")) << "alice plain:wonder\n";
    nas::ServerOptions nas_options;
    nas_options.data_dir = nas_dir_.path();
    nas_options.server_id = kServerId;
    nas_options.database_id = "db-85";
    if (nas_.Start(nas_options, error) != 0) return false;
    if (!peers_.Start(error)) return false;
    nasrelay::NasRelayOptions relay_end;
    relay_end.server_id = kServerId;
    relay_end.target_port = nas_.port();
    for (const std::string& address : peers_.echo_addresses) {
      platform::datagrams::Ipv4Endpoint e;
      (void)platform::datagrams::MakeEndpoint(address, peers_.echo.port(), &e);
      relay_end.echo_servers.push_back(e);
    }
    if (!peers_.nas.Start(relay_end)) {
      *error = "NAS relay end";
      return false;
    }
    const std::string config = R"({"echo_list": )" + peers_.echo.EchoListJson() +
                               R"(, "servers": {"localhost": {"errno": 0, "server": {"serverID": "localhost",
                                  "udp_punch_port": )" +
                               std::to_string(punch_port()) + R"(, "external": {"ip": "127.0.0.1"}},
                                  "service": {"port": 1}}}})";
    return peers_.relay.LoadText(config, {}, error);
  }
  std::string global() const { return peers_.relay.endpoint(); }
  uint16_t punch_port() const { return peers_.nas.udp_port(); }
  uint16_t nas_port() const { return nas_.port(); }
  const std::string& nas_cert() const { return nas_.cert_path(); }
  nasrelay::NasRelayEnd& relay_end() { return peers_.nas; }

 private:
  larkspan::testing::TempDir nas_dir_{"punchd-nas"};  // outlives nas_
  nas::NasServer nas_;
  libpunchtest::PunchPeers peers_;
};

}  // namespace punchdtest
