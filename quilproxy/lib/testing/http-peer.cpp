/*
 * Writes an nginx configuration into a private temporary folder, runs nginx on it as a child
 * process, and reads requests back from its access log. Start must come first, since it picks the
 * port and creates the folder the log goes to. The child is destroyed before the folder, so nginx
 * is gone when its files go.
 */
#include "quilproxy/lib/testing/http-peer.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace proxytest {

std::string NginxProgramPath() {
  if (const char* path = std::getenv("PATH")) {
    std::istringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
      const std::string candidate = folder + "/nginx";
      // An empty PATH entry would make the candidate "/nginx", so it is skipped.
      if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return access("/usr/sbin/nginx", X_OK) == 0 ? "/usr/sbin/nginx" : "";
}

bool HttpPeer::Start(int ceiling_ms) {
  const std::string program = NginxProgramPath();
  if (program.empty()) return false;
  port_ = PickFreePort();
  const std::string& d = dir_.path();
  std::filesystem::create_directories(d + "/logs");
  std::ofstream conf(d + "/nginx.conf");
  // One process, no user switch (as root too), every path in this folder.
  conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << d << "/nginx.pid;\n"
       << "error_log " << d << "/logs/error.log;\n"
       << "events { worker_connections 64; }\n"
       << "http {\n"
       << "  log_format line '$request|$status';\n"
       << "  access_log " << d << "/logs/access.log line;\n"
       << "  client_body_temp_path " << d << "/body;\n  proxy_temp_path " << d << "/proxy;\n"
       << "  fastcgi_temp_path " << d << "/fastcgi;\n  uwsgi_temp_path " << d << "/uwsgi;\n"
       << "  scgi_temp_path " << d << "/scgi;\n"
       << "  server { listen 127.0.0.1:" << port_ << "; location / { return 200 \"hello\\n\"; } }\n"
       << "}\n";
  // Flushes the text to disk before nginx reads it.
  conf.close();
  // -e covers messages nginx logs before it has read error_log from the configuration.
  if (!child_.Start({program, "-p", d, "-e", d + "/logs/error.log", "-c", d + "/nginx.conf"}, d + "/out.log")) {
    return false;
  }
  return WaitForListener(port_, ceiling_ms, &child_);
}

std::vector<std::string> HttpPeer::Requests() const {
  std::vector<std::string> lines;
  std::ifstream log(dir_.path("logs/access.log"));
  // Lines look like "GET / HTTP/1.1|200"; a log that cannot be opened gives an empty list.
  for (std::string line; std::getline(log, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace proxytest
