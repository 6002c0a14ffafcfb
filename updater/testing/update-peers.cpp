// Test peers of the updater. Test-only code: it writes the peers' files
// with the standard library and waits on their logs.
#include "updater/testing/update-peers.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "lib/testing/file-bytes.h"
#include "lib/testing/find-program.h"

#ifndef LARKSPAN_UPDATE_SERVER
#error "update-peers.cpp needs the stand-in's path (LARKSPAN_UPDATE_SERVER)"
#endif
#ifndef LARKSPAN_TEST_UPDATE_SIGNING_KEY
#error "update-peers.cpp needs the build's test signing key (LARKSPAN_TEST_UPDATE_SIGNING_KEY)"
#endif

namespace updatertest {
namespace {

// Upper limit, in milliseconds, on waiting for a peer to come up. It only ends a hang; a peer that
// is ready sooner is noticed sooner.
constexpr int kCeilingMs = 30000;

// Reads the file afresh on each call. A file that does not exist yet gives an empty list, not an
// error, so callers can poll a log before its writer has created it.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

// The files folder and a "{}" reply are in place before the server runs, so a test may call
// SetReply and AddFile before or after Start.
UpdateServerPeer::UpdateServerPeer() : dir_("update-server") {
  std::filesystem::create_directories(dir_.path("files"));
  SetReply("{}");
}

// Starts the server and polls its output for the line that names its ports. Until that line is
// read both ports are 0 and https() and http() give no usable address.
bool UpdateServerPeer::Start(const std::string& sign_key) {
  std::vector<std::string> argv = {LARKSPAN_UPDATE_SERVER, "--certs", dir_.path("certs"), "--files",
                                   dir_.path("files"),     "--reply", dir_.path("reply.json"), "--log",
                                   dir_.path("requests.log")};
  argv.insert(argv.end(), {"--sign-key", sign_key.empty() ? TestSigningKey() : sign_key});
  const std::string out = dir_.path("out.log");
  if (!child_.Start(argv, out)) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCeilingMs);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const std::string& line : Lines(out)) {
      unsigned https = 0, http = 0;
      // Both numbers must parse. A line "listening 40001 40002" sets the HTTPS port to 40001 and
      // the HTTP port to 40002; other output is passed over.
      if (std::sscanf(line.c_str(), "listening %u %u", &https, &http) == 2) {
        https_port_ = static_cast<uint16_t>(https);
        http_port_ = static_cast<uint16_t>(http);
        return true;
      }
    }
    // A server that has ended will not print its ports any more, so there is no point in sitting
    // out the ceiling.
    if (!child_.IsRunning()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Writes beside the reply file and renames over it. The rename is one step within a folder, so a
// server reading at that moment gets the old reply or the new one, not half of one.
void UpdateServerPeer::SetReply(const std::string& text) const {
  larkspan::testing::WriteFileBytes(dir_.path("reply.json.part"), text);
  std::filesystem::rename(dir_.path("reply.json.part"), dir_.path("reply.json"));
}

// Written straight under its final name, unlike the reply, so add a file before sending the
// request that asks for it.
void UpdateServerPeer::AddFile(const std::string& name, const std::string& bytes) const {
  larkspan::testing::WriteFileBytes(dir_.path("files/" + name), bytes);
}

std::vector<std::string> UpdateServerPeer::Requests() const { return Lines(dir_.path("requests.log")); }

// Compares from just after the first blank, which skips the scheme. The prefix "/files/" thus
// matches "https /files/a.bin range=..." and the same target over http.
std::vector<std::string> UpdateServerPeer::RequestsTo(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& line : Requests()) {
    const size_t blank = line.find(' ');
    if (blank != std::string::npos && line.compare(blank + 1, prefix.size(), prefix) == 0) out.push_back(line);
  }
  return out;
}

// Reads a second log beside the request log and takes the number after the last blank of each
// line: a line ending in " 4096" yields 4096.
std::vector<unsigned long long> UpdateServerPeer::BodyBytesSent() const {
  std::vector<unsigned long long> out;
  for (const std::string& line : Lines(dir_.path("requests.log.sent"))) {
    const size_t blank = line.rfind(' ');
    if (blank != std::string::npos) out.push_back(std::stoull(line.substr(blank + 1)));
  }
  return out;
}

std::string TestSigningKey() { return LARKSPAN_TEST_UPDATE_SIGNING_KEY; }
// The path of a file, not the key's text: UpdaterRoot copies from it.
std::string TestSigningPublicKey() { return LARKSPAN_TEST_UPDATE_SIGNING_PUB; }

std::string NginxProgram() {
  std::string program = larkspan::testing::FindOnPath("nginx");
  // An ordinary user's PATH often lacks /usr/sbin, where distributions install nginx.
  if (program.empty() && access("/usr/sbin/nginx", X_OK) == 0) program = "/usr/sbin/nginx";
  return program;
}

// Writes a configuration into the peer's own folder and runs nginx on it. Both locations map to
// the same files, so /files/a.bin and /norange/a.bin are one file; "max_ranges 0" makes the second
// ignore Range headers.
bool NginxPeer::Start(const std::string& files_folder, const std::string& certs_folder) {
  const std::string program = NginxProgram();
  if (program.empty()) return false;
  port_ = proxytest::PickFreePort();
  const std::string& d = dir_.path();
  // nginx creates its temp folders itself but not the folder of its logs.
  std::filesystem::create_directories(d + "/logs");
  std::ofstream conf(d + "/nginx.conf");
  // One process, no user switch (as root too), every path in this folder.
  conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << d << "/nginx.pid;\n"
       << "error_log " << d << "/logs/error.log;\n"
       << "events { worker_connections 64; }\n"
       << "http {\n"
       << "  log_format ranges '$request|$http_range|$status';\n"
       << "  access_log " << d << "/logs/access.log ranges;\n"
       << "  client_body_temp_path " << d << "/body;\n  proxy_temp_path " << d << "/proxy;\n"
       << "  fastcgi_temp_path " << d << "/fastcgi;\n  uwsgi_temp_path " << d << "/uwsgi;\n"
       << "  scgi_temp_path " << d << "/scgi;\n"
       << "  types { application/octet-stream bin; }\n  default_type application/octet-stream;\n"
       << "  server {\n"
       << "    listen 127.0.0.1:" << port_ << " ssl;\n"
       << "    ssl_certificate " << certs_folder << "/server.pem;\n"
       << "    ssl_certificate_key " << certs_folder << "/server.key;\n"
       << "    location /files/ { alias " << files_folder << "/; }\n"
       << "    location /norange/ { alias " << files_folder << "/; max_ranges 0; }\n"
       << "  }\n}\n";
  // Closing flushes the text, which must be on disk before nginx reads it.
  conf.close();
  // "-e" sets the error log used before the configuration is read; without it nginx would try its
  // built-in path first.
  if (!child_.Start({program, "-p", d, "-e", d + "/logs/error.log", "-c", d + "/nginx.conf"}, d + "/out.log")) {
    return false;
  }
  return proxytest::WaitForListener(port_, kCeilingMs, &child_);
}

std::vector<std::string> NginxPeer::AccessLog() const { return Lines(dir_.path("logs/access.log")); }

}  // namespace updatertest
