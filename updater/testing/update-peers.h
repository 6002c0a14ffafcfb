// Peers of the updater's tests and benchmark, on loopback only, each in a
// folder of its own and stopped by its destructor (or with the test
// program, however it ends):
//
//   UpdateServerPeer  the stand-in update server (tools/update-server):
//                     HTTPS and HTTP, its reply file, its files, its log;
//                     it signs with the build's test key unless told
//                     otherwise
//   NginxPeer         a private nginx over HTTPS with the stand-in's test
//                     certificate: a real Range peer; /files/ honours
//                     ranges, /norange/ answers every request whole
//
// Start() is false when the program is missing or does not come up; tests
// then skip, or fail under CI (lib/testing/peers.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/testing/temp-dir.h"
#include "quilproxy/lib/testing/proxy-peers.h"

namespace updatertest {

class UpdateServerPeer {
 public:
  UpdateServerPeer();
  // `sign_key`: a PEM private key for the reply's @sig:NAME@ and
  // @release-sig@; empty: the build's test key (TestSigningKey).
  bool Start(const std::string& sign_key = "");

  // "https://127.0.0.1:<port>" and "http://127.0.0.1:<port>".
  std::string https() const { return "https://127.0.0.1:" + std::to_string(https_port_); }
  std::string http() const { return "http://127.0.0.1:" + std::to_string(http_port_); }
  // The test CA's certificate, and the folder of ca.pem, server.pem and
  // server.key (nginx serves with them).
  std::string caPath() const { return dir_.path("certs/ca.pem"); }
  std::string certsFolder() const { return dir_.path("certs"); }
  std::string filesFolder() const { return dir_.path("files"); }

  // The reply served at /query (placeholders as tools/update-server says).
  void SetReply(const std::string& text) const;
  // Puts a file under /files/NAME.
  void AddFile(const std::string& name, const std::string& bytes) const;
  // Every request line so far ("<https|http> <target> range=<...>").
  std::vector<std::string> Requests() const;
  // The requests whose target starts with `prefix`.
  std::vector<std::string> RequestsTo(const std::string& prefix) const;
  // The body bytes the server sent to each oversized or dripped request
  // whose body has ended, in the order they ended.
  std::vector<unsigned long long> BodyBytesSent() const;

 private:
  larkspan::testing::TempDir dir_;
  proxytest::ChildProcess child_;
  uint16_t https_port_ = 0;
  uint16_t http_port_ = 0;
};

class NginxPeer {
 public:
  // Serves `files_folder` at /files/ and /norange/ over HTTPS with the
  // certificate and key in `certs_folder`.
  bool Start(const std::string& files_folder, const std::string& certs_folder);
  std::string https() const { return "https://127.0.0.1:" + std::to_string(port_); }
  // The access log so far: one "<request line>|<Range header or ->|<status>" per request.
  std::vector<std::string> AccessLog() const;

 private:
  larkspan::testing::TempDir dir_{"nginx"};
  proxytest::ChildProcess child_;
  uint16_t port_ = 0;
};

// The nginx program: on the PATH, else /usr/sbin/nginx; empty when neither.
std::string NginxProgram();

// The build's test key pair that signs the tests' updates: the private
// half (PEM), and the public half, which a test installation ships as its
// signing key.
std::string TestSigningKey();
std::string TestSigningPublicKey();

}  // namespace updatertest
