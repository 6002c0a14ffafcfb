// relay-service: runs the stand-in relay service on loopback until
// interrupted. Usage:
//   relay-service --config FILE [--listen 127.0.0.1] [--port N] [--tls]
//                 [--cert F --key F] [--allow ADDRESS]...
// Prints "listening <port>" once ready; in TLS mode with a self-signed
// certificate the PEM follows on standard output.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "tools/relay-service/relay-service.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  relayservice::ServiceOptions options;
  std::string config_path;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--tls") {
      options.use_tls = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "option %s needs a value\n", argv[i]);
      return 2;
    }
    const char* value = argv[++i];
    if (flag == "--config") config_path = value;
    else if (flag == "--listen") options.listen_address = value;
    else if (flag == "--port") options.port = static_cast<uint16_t>(std::atoi(value));
    else if (flag == "--cert") options.cert_path = value;
    else if (flag == "--key") options.key_path = value;
    else if (flag == "--allow") options.extra_addresses.push_back(value);
    else {
      std::fprintf(stderr, "unknown option %s\n", flag.c_str());
      return 2;
    }
  }
  if (config_path.empty()) {
    std::fprintf(stderr, "usage: relay-service --config FILE [--listen A] [--port N] [--tls]\n");
    return 2;
  }
  std::ifstream in(config_path);
  std::stringstream text;
  text << in.rdbuf();
  relayservice::RelayService service;
  std::string error;
  if (!in || !service.LoadText(text.str(), options.extra_addresses, &error)) {
    std::fprintf(stderr, "cannot load %s: %s\n", config_path.c_str(), error.c_str());
    return 1;
  }
  if (!service.Start(options)) {
    std::fprintf(stderr, "cannot listen on %s:%u\n", options.listen_address.c_str(), options.port);
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("listening %u\n%s", service.port(), service.certificate_pem().c_str());
  std::fflush(stdout);
  while (!g_stop) pause();
  service.Stop();
  return 0;
}
