// A program for the route test: runs the windows' route search
// (ProCommonTestConnect, route form) from wherever it was placed, so the
// relay program's port file is looked up beside that place, as in an
// installation. Test-only.
//   route-test-probe RELAY_ENDPOINT SERVER_NAME
// Prints "rc=<code> ip=<ip> port=<port> mode=<c_mode> bh=<bh_id>".
#include <QCoreApplication>

#include <cstdio>

#include "lib/fernlink.h"
#include "libui/protocol-ui.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: route-test-probe RELAY_ENDPOINT SERVER_NAME\n");
    return 2;
  }
  FernlinkSettings settings;
  settings.global_endpoint = argv[1];
  settings.default_endpoint = argv[1];
  settings.allow_plain_http = true;  // the stand-in relay service speaks plain HTTP
  Fernlink::SetSettings(settings);
  ConnectionInfo info;
  info.server_name = ustring(argv[2]);
  ProxyInfo proxy;
  TunnelInfo tunnel;
  VersionInfo version;
  int32_t abort_flag = 0;
  const int rc = ProCommonTestConnect(&info, &proxy, &tunnel, &version, &abort_flag);
  std::printf("rc=%d ip=%s port=%d mode=%u bh=%s\n", rc, info.server_ip.c_str_utf8(), info.server_port,
              static_cast<unsigned>(info.c_mode), info.bh_id.c_str_utf8());
  return 0;
}
