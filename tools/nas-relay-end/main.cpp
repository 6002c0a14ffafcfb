// nas-relay-end: the stand-in NAS end of the connection relay, until
// interrupted. Usage:
//   nas-relay-end --id SERVER_ID --echo ADDRESS:PORT [--echo ...]
//                 --target-port N [--target ADDRESS] [--mode rendezvous|connect]
//                 [--udp-port N]
// Prints "punch-port <port>" once registered, "connected" once the UDT
// connection is up.
#include <udt/udt.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "tools/nas-relay-end/nas-relay-end.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  nasrelay::NasRelayOptions options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const std::string value = argv[i + 1];
    if (flag == "--id") {
      options.server_id = value;
    } else if (flag == "--echo") {
      const size_t colon = value.rfind(':');
      platform::datagrams::Ipv4Endpoint e;
      if (colon == std::string::npos ||
          platform::datagrams::MakeEndpoint(value.substr(0, colon),
                                            static_cast<uint16_t>(std::atoi(value.c_str() + colon + 1)), &e) != 0) {
        std::fprintf(stderr, "bad echo server %s\n", value.c_str());
        return 2;
      }
      options.echo_servers.push_back(e);
    } else if (flag == "--target") {
      options.target_address = value;
    } else if (flag == "--target-port") {
      options.target_port = static_cast<uint16_t>(std::atoi(value.c_str()));
    } else if (flag == "--udp-port") {
      options.udp_port = static_cast<uint16_t>(std::atoi(value.c_str()));
    } else if (flag == "--mode") {
      options.mode = value == "connect" ? nasrelay::ConnectMode::kConnect : nasrelay::ConnectMode::kRendezvous;
    } else {
      std::fprintf(stderr, "unknown option %s\n", flag.c_str());
      return 2;
    }
  }
  if (options.server_id.empty() || options.echo_servers.empty() || options.target_port == 0) {
    std::fprintf(stderr, "usage: nas-relay-end --id ID --echo A:P --target-port N [--mode rendezvous|connect]\n");
    return 2;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGPIPE, SIG_IGN);
  UDT::startup();
  nasrelay::NasRelayEnd end;
  if (!end.Start(options)) {
    std::fprintf(stderr, "cannot bind the punch port\n");
    return 1;
  }
  std::printf("punch-port %u\n", end.udp_port());
  std::fflush(stdout);
  bool said = false;
  while (!g_stop) {
    if (!said && end.WaitConnected(100)) {
      std::printf("connected\n");
      std::fflush(stdout);
      said = true;
    } else if (said && end.WaitEnded(100)) {
      break;
    }
  }
  end.Stop();
  UDT::cleanup();
  return 0;
}
