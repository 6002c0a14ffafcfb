// find-route: runs the connection finder on one input and prints the
// route it chose. Usage:
//   find-route [--global HOST:PORT] [--default HOST:PORT] [--ca FILE]
//              [--plain-http] [--punchd-port N] [--no-fernlink]
//              [--proxy HOST:PORT] ADDRESS-OR-RELAY-ID
// Exit code 0 with the route on standard output, 1 with the finder's error
// code and text on standard error, 2 for a bad command line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/autoconn.h"
#include "lib/conn-finder.h"
#include "lib/fernlink.h"

int main(int argc, char** argv) {
  FernlinkSettings settings = Fernlink::GetSettings();
  ConnectionFinder finder;
  std::string input;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "option %s needs a value\n", flag.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (flag == "--global") settings.global_endpoint = value();
    else if (flag == "--default") settings.default_endpoint = value();
    else if (flag == "--ca") settings.ca_file = value();
    else if (flag == "--plain-http") settings.allow_plain_http = true;
    else if (flag == "--punchd-port") finder.SetPunchdPort(std::atoi(value()));
    else if (flag == "--no-fernlink") finder.SetPolicy(ConnectionFinder::POLICY_NO_FERNLINK);
    else if (flag == "--proxy") {
      std::string host;
      unsigned port = 0;
      if (GetNameAndPort(value(), host, port) != 0 || host.empty() || port == 0 || port > 65535) {
        std::fprintf(stderr, "bad proxy address\n");
        return 2;
      }
      ProxyInfo proxy;
      proxy.use_proxy = true;
      proxy.proxy_ip = host;
      proxy.proxy_port = static_cast<uint16_t>(port);
      finder.SetProxy(proxy);
    } else if (!flag.empty() && flag[0] == '-') {
      std::fprintf(stderr, "unknown option %s\n", flag.c_str());
      return 2;
    } else if (input.empty()) {
      input = flag;
    } else {
      std::fprintf(stderr, "only one address or relay id\n");
      return 2;
    }
  }
  if (input.empty()) {
    std::fprintf(stderr, "usage: find-route [options] ADDRESS-OR-RELAY-ID\n");
    return 2;
  }
  Fernlink::SetSettings(settings);
  AutoConnectResult route;
  if (finder.FindConnection(input, route) != 0) {
    std::fprintf(stderr, "no route: %d %s\n", static_cast<int>(finder.GetLastError()),
                 finder.GetLastErrorMessage().c_str());
    return 1;
  }
  std::printf("%s\n", route.ToString().c_str());
  if (!finder.GetServerId().empty()) std::printf("relay server id: %s\n", finder.GetServerId().c_str());
  if (finder.GetProxy().use_proxy)
    std::printf("proxy: %s:%u\n", finder.GetProxy().proxy_ip.c_str(), static_cast<unsigned>(finder.GetProxy().proxy_port));
  if (finder.GetTunnel().use_tunnel)
    std::printf("tunnel: %s:%u\n", finder.GetTunnel().tunnel_ip.c_str(),
                static_cast<unsigned>(finder.GetTunnel().tunnel_port));
  return 0;
}
