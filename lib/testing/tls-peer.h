// Test helper: an OpenSSL configuration of a TLS test peer's own. A peer
// program (openssl s_server, s_client, nginx, squid, curl) reads the
// machine's policy by default (/etc/ssl/openssl.cnf and what it includes,
// or $OPENSSL_CONF), which may forbid finite-field Diffie-Hellman, narrow
// the groups or raise the oldest version; a case that needs its peer to
// offer or refuse something in particular would then pass or fail with the
// machine. The peer gets a file of the test's own as $OPENSSL_CONF, which
// says exactly what it offers; the program under test keeps the machine's
// policy. Even then the library itself may lack a suite (a build without
// finite-field DHE): FirstSuiteOffered picks, of a case's candidates, one
// the library has.
//
// Safe on any thread; each object writes one file under $TMPDIR, removed
// with the object.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/platform/testing/child-process.h"

namespace larkspan::testing {

// What a peer offers. An empty field leaves the library's own default
// (not the machine's): every version the library speaks, its DEFAULT
// suites, its groups.
struct TlsPeerPolicy {
  std::string cipher_string;  // TLS 1.2 and older suites ("DEFAULT:@SECLEVEL=0", "AES128-SHA")
  std::string ciphersuites;   // TLS 1.3 suites, "TLS_AES_128_GCM_SHA256:..."
  std::string groups;         // "P-256:X25519"
  std::string min_protocol;   // "TLSv1", "TLSv1.2", ...
  std::string max_protocol;   // "TLSv1.1", "TLSv1.2", ...
};

class TlsPeerConfig {
 public:
  explicit TlsPeerConfig(const TlsPeerPolicy& policy = TlsPeerPolicy()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tls-peer-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return;
    close(fd);
    std::ofstream out(pattern, std::ios::trunc);
    // The peer's own file replaces the machine's whole configuration, so
    // nothing the machine's file sets (or includes) reaches the peer.
    out << "openssl_conf = tls_peer_init\n\n"
        << "[tls_peer_init]\nssl_conf = tls_peer_ssl\n\n"
        << "[tls_peer_ssl]\nsystem_default = tls_peer_defaults\n\n"
        << "[tls_peer_defaults]\n";
    // With no MinProtocol the library would keep its own floor; "None"
    // lets a case's peer speak the old versions it is asked to.
    out << "MinProtocol = " << (policy.min_protocol.empty() ? "None" : policy.min_protocol) << "\n";
    if (!policy.max_protocol.empty()) out << "MaxProtocol = " << policy.max_protocol << "\n";
    out << "CipherString = " << (policy.cipher_string.empty() ? "DEFAULT" : policy.cipher_string) << "\n";
    if (!policy.ciphersuites.empty()) out << "Ciphersuites = " << policy.ciphersuites << "\n";
    if (!policy.groups.empty()) out << "Groups = " << policy.groups << "\n";
    out.close();
    if (out) path_ = pattern;
  }
  ~TlsPeerConfig() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  TlsPeerConfig(const TlsPeerConfig&) = delete;
  TlsPeerConfig& operator=(const TlsPeerConfig&) = delete;

  // False when the file could not be written.
  bool ok() const { return !path_.empty(); }
  // The file, for $OPENSSL_CONF (an environment of its own, a QProcess's).
  const std::string& path() const { return path_; }
  // "env OPENSSL_CONF='<file>' ", to put before a peer's shell command.
  std::string ShellPrefix() const { return "env OPENSSL_CONF='" + path_ + "' "; }

 private:
  std::string path_;
};

// The first of `candidates` (TLS 1.2 suite names) that this machine's
// OpenSSL has at all, asked with a configuration that forbids nothing;
// empty when it has none of them.
inline std::string FirstSuiteOffered(const std::vector<std::string>& candidates) {
  TlsPeerConfig open({"ALL:@SECLEVEL=0", "", "", "", ""});
  if (!open.ok()) return "";
  for (const std::string& name : candidates) {
    int status = -1;
    const std::string out = platform::testing::RunAndCapture(
        open.ShellPrefix() + "openssl ciphers -s -tls1_2 '" + name + ":@SECLEVEL=0' 2>/dev/null", &status);
    std::istringstream suites(out);
    std::string suite;
    while (std::getline(suites, suite, ':')) {
      while (!suite.empty() && (suite.back() == '\n' || suite.back() == '\r')) suite.pop_back();
      if (status == 0 && suite == name) return name;
    }
  }
  return "";
}

// Whether this machine's OpenSSL speaks the version of `version_flag`
// ("-tls1", "-tls1_1", ...) at all: a library built without it has no
// suite for it, whatever a configuration allows.
inline bool LibrarySpeaks(const std::string& version_flag) {
  TlsPeerConfig open({"ALL:@SECLEVEL=0", "", "", "", ""});
  if (!open.ok()) return false;
  int status = -1;
  const std::string out = platform::testing::RunAndCapture(
      open.ShellPrefix() + "openssl ciphers -s " + version_flag + " 'ALL:@SECLEVEL=0' 2>/dev/null", &status);
  return status == 0 && out.find_first_not_of(" \r\n") != std::string::npos;
}

}  // namespace larkspan::testing
