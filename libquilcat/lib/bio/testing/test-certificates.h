// Test helper: certificates made by `openssl req` / `openssl x509` in a
// temporary folder: a CA, server certificates signed by it (one naming the
// host in its CN, one only in its alternative names, with a wildcard), and
// a self-signed stranger with the same CN. Also the two halves of a
// certificate's pin: its signature as `openssl x509 -text` prints it, and
// the SHA-256 of its DER as `openssl dgst` gives it.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include "lib/platform/testing/child-process.h"

namespace cat::testing {

struct TestCertificates {
  std::string dir;
  std::string ca;          // CA certificate (the client's CA file)
  std::string cn_cert;     // CN=nas.test, signed by the CA
  std::string san_cert;    // CN=other.name, SAN nas.test and *.wild.test
  std::string self_cert;   // CN=nas.test, self-signed
  std::string key;         // the one key of the three server certificates

  // Makes everything under a fresh folder in `parent`. False on failure.
  bool Make(const std::string& parent) {
    std::string pattern = parent + "/certs-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return false;
    dir = pattern;
    ca = dir + "/ca.pem";
    cn_cert = dir + "/cn.pem";
    san_cert = dir + "/san.pem";
    self_cert = dir + "/self.pem";
    key = dir + "/server.key";
    std::ofstream(dir + "/san.ext") << "subjectAltName=DNS:nas.test,DNS:*.wild.test\n";
    std::ofstream(dir + "/none.ext") << "basicConstraints=CA:FALSE\n";
    const std::string d = "'" + dir + "'";
    const std::string script =
        "cd " + d + " && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
        "-subj '/CN=Larkspan Test CA' && "
        "openssl genrsa -out server.key 2048 && "
        "openssl req -new -key server.key -subj /CN=nas.test -out cn.csr && "
        "openssl x509 -req -in cn.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile none.ext -out cn.pem && "
        "openssl req -new -key server.key -subj /CN=other.name -out san.csr && "
        "openssl x509 -req -in san.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile san.ext -out san.pem && "
        "openssl req -x509 -key server.key -subj /CN=nas.test -days 2 -out self.pem && "
        "echo CERTS-OK";
    const std::string out = platform::testing::RunAndCapture(script);
    return out.find("CERTS-OK") != std::string::npos;
  }

  ~TestCertificates() {
    if (!dir.empty()) platform::testing::RunAndCapture("rm -rf '" + dir + "'");
  }
};

// The signature value of `cert_path` as "xx:xx:...", from openssl's text.
inline std::string SignatureOf(const std::string& cert_path) {
  const std::string text =
      platform::testing::RunAndCapture("openssl x509 -noout -text -in '" + cert_path + "'");
  const size_t at = text.rfind("Signature Value:");
  if (at == std::string::npos) return std::string();
  std::string out;
  for (size_t i = text.find('\n', at); i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\n') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':') break;
    out.push_back(c);
  }
  return out;
}

// SHA-256 of the DER encoding of `cert_path`, 64 lower-case hex digits.
inline std::string CertificateHashOf(const std::string& cert_path) {
  const std::string out = platform::testing::RunAndCapture(
      "openssl x509 -in '" + cert_path + "' -outform DER | openssl dgst -sha256 -r");
  return out.size() >= 64 ? out.substr(0, 64) : std::string();
}

}  // namespace cat::testing
