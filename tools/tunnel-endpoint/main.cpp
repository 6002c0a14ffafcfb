// tunnel-endpoint: runs the stand-in tunnel endpoint on loopback until
// interrupted. Usage:
//   tunnel-endpoint [--listen 127.0.0.1] [--port N] [--cert F --key F]
//                   [--host tunnel-host-name]
// Prints "listening <port>" once ready.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libquiltunnelclient/quiltunnelclient.h"
#include "tools/tunnel-endpoint/tunnel-endpoint.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  tunnelendpoint::EndpointOptions options;
  options.tunnel_host = QUILTunnelDefaultHostName();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const char* value = argv[i + 1];
    if (flag == "--listen") options.listen_address = value;
    else if (flag == "--port") options.port = static_cast<uint16_t>(std::atoi(value));
    else if (flag == "--cert") options.cert_path = value;
    else if (flag == "--key") options.key_path = value;
    else if (flag == "--host") options.tunnel_host = value;
    else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  tunnelendpoint::TunnelEndpoint endpoint;
  if (!endpoint.Start(options)) {
    std::fprintf(stderr, "cannot listen on %s:%u\n", options.listen_address.c_str(), options.port);
    return 1;
  }
  // A client that goes away must not end the endpoint (TLS writes use write(2)).
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("listening %u\n", endpoint.port());
  std::fflush(stdout);
  while (!g_stop) pause();
  endpoint.Stop();
  return 0;
}
