/*
 * Runs the TLS client and server sockets against real peers on the loopback interface and
 * tabulates what load() accepts and refuses. A fixture makes one set of certificates for its
 * tests; most of them start an `openssl` child process or a thread as the peer, connect, load()
 * the socket under test and compare error() with the expected code. Other tests hand a plain
 * BufferedIO connection over to TLS, write to a closed peer, and load an endpoint that is no
 * socket. The host-name rules are checked last without a connection, on certificates built in
 * memory. In each connection test the listener must be ready before the connect, and the TLS
 * object is unloaded before its socket is closed.
 */
#include "libquilcat/lib/bio/ssl-socket.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lib/platform/socket.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/tls-peer.h"
#include "libquilcat/lib/bio/buffered-io.h"
#include "libquilcat/lib/bio/testing/forged-chain.h"
#include "libquilcat/lib/bio/testing/test-certificates.h"
#include "libquilcat/lib/io/file.h"
#include "libquilcat/lib/io/socket.h"

namespace {

using cat::SslClientSocket;
using cat::SslSocket;
using cat::testing::CertificateHashOf;
using cat::testing::SignatureOf;
using cat::testing::TestCertificates;
using larkspan::testing::FirstSuiteOffered;
using larkspan::testing::LibrarySpeaks;
using larkspan::testing::TlsPeerConfig;
using larkspan::testing::TlsPeerPolicy;
using platform::testing::ChildProcess;
namespace sk = platform::sockets;

// Lets unique_ptr release OpenSSL objects, so early returns and failed assertions leak nothing.
struct X509Free { void operator()(X509* x) const { X509_free(x); } };
using X509Ptr = std::unique_ptr<X509, X509Free>;
struct PkeyFree { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Null when the file cannot be opened or holds no readable certificate. PEM_read_X509 stops after
// the first certificate, so of a chain file this gives the one at the top.
X509Ptr ReadCertificate(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return nullptr;
  X509Ptr cert(PEM_read_X509(f, nullptr, nullptr, nullptr));
  std::fclose(f);
  return cert;
}

// What an attacker who saw a pinned certificate makes of it: the same
// certificate with a key of their own (`key`, saved beside it in
// `key_path`) and, in place of a signature, the pinned signature bytes
// copied over. True when both files were written.
bool WriteForgery(const std::string& genuine_path, EVP_PKEY* key, const std::string& cert_path,
                  const std::string& key_path) {
  // The genuine certificate stays untouched, because its signature bytes are needed again after
  // the copy has been signed with the other key.
  X509Ptr genuine = ReadCertificate(genuine_path);
  if (!genuine) return false;
  // Names, validity and extensions come along with the duplicate, so the forgery differs from the
  // genuine certificate in its key but not in what it claims to be.
  X509Ptr forged(X509_dup(genuine.get()));
  if (!forged || X509_set_pubkey(forged.get(), key) != 1) return false;
  // Signing encodes the changed body afresh; the signature is then swapped.
  if (X509_sign(forged.get(), key, EVP_sha256()) == 0) return false;
  // X509_get0_signature hands out pointers into the certificates themselves, so nothing here is
  // freed, and writing through `own` changes `forged` in place.
  const ASN1_BIT_STRING* pinned = nullptr;
  X509_get0_signature(&pinned, nullptr, genuine.get());
  const ASN1_BIT_STRING* own = nullptr;
  X509_get0_signature(&own, nullptr, forged.get());
  // The bytes are copied into the forgery, which therefore does not depend on `genuine`
  // afterwards. The signature lies outside the signed body, so the body encoded by X509_sign stays
  // as it is.
  if (ASN1_BIT_STRING_set(const_cast<ASN1_BIT_STRING*>(own), pinned->data, pinned->length) != 1) return false;
  // Both files are opened before either is checked; the && chain then writes nothing through a
  // null handle, and each handle that did open is closed whatever the outcome.
  std::FILE* c = std::fopen(cert_path.c_str(), "wb");
  std::FILE* k = std::fopen(key_path.c_str(), "wb");
  const bool ok = c != nullptr && k != nullptr && PEM_write_X509(c, forged.get()) == 1 &&
                  PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  if (c != nullptr) std::fclose(c);
  if (k != nullptr) std::fclose(k);
  return ok;
}

// Fixture whose certificates are made once and shared by its tests, since generating keys is slow.
// Tests may add files to the certificate directory but must not change the shared ones.
class SslSocketTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The pointer is set before Make() runs, so that TearDownTestSuite frees the object also when
    // the assertion below ends this function early.
    certs_ = new TestCertificates;
    ASSERT_TRUE(certs_->Make(::testing::TempDir())) << "openssl could not make certificates";
  }
  static void TearDownTestSuite() {
    delete certs_;
    certs_ = nullptr;
  }

  // Starts `openssl s_server` on 127.0.0.1, port 0, serving its status
  // page for one connection, offering what `offer` says whatever the
  // machine's OpenSSL policy is (`config` must outlive the server);
  // returns the port, 0 on failure.
  static int StartServer(ChildProcess* server, const TlsPeerConfig& config, const std::string& cert,
                         const std::string& extra, const std::string& key = std::string()) {
    // A policy that could not be set up is reported as port 0, the same as a server that did not
    // start, so callers need the one check that the port is above 0.
    if (!config.ok()) return 0;
    // Port 0 lets the kernel choose a free port, so parallel runs do not collide. With -naccept 1
    // the server ends after one connection, hence each case starts its own. An empty `key` means
    // the fixture's shared key; certificates made with another key must pass theirs.
    const std::string command = config.ShellPrefix() + "openssl s_server -accept 127.0.0.1:0 -naccept 1 -www -cert '" +
                                cert + "' -key '" + (key.empty() ? certs_->key : key) + "' " + extra;
    if (!server->Start(command)) return 0;
    std::string line;
    // Waiting for this line does two jobs: it tells the chosen port, and it shows that the server
    // is listening, so the connect that follows is not refused.
    if (!server->WaitForLine("ACCEPT", &line)) return 0;
    return std::atoi(line.substr(line.rfind(':') + 1).c_str());
  }

  // Static because gtest makes a new fixture object for each test, while the certificates have to
  // outlast them all.
  static TestCertificates* certs_;
};

TestCertificates* SslSocketTest::certs_ = nullptr;

// Which halves of the pin a case sets and from which certificate. A pin counts only with both
// halves, so kSignatureOnly behaves as no pin, while kOtherHash and kServerCertUpperCase each get
// exactly one half wrong to show that both are compared.
enum class Pin { kNone, kServerCert, kOtherCert, kServerCertUpperCase, kSignatureOnly, kOtherHash };

// What a case's server offers. `suites` are TLS 1.2 suites of which the
// first that this machine's library has is offered alone, at TLS 1.2
// (empty: the library's defaults); `version` names the newest version
// the server speaks by its openssl flag, for cases of old versions.
struct PeerOffer {
  std::vector<std::string> suites;
  std::string version;   // "-tls1", "-tls1_1", or empty
  // The protocol range for the policy; read only when `version` is set.
  std::string min_protocol, max_protocol;

  // The peer's policy; false with `*why_not` when the library lacks what
  // the case needs.
  bool Resolve(TlsPeerPolicy* policy, std::string* why_not) const {
    *policy = TlsPeerPolicy();
    // Starts from a default policy, so an offer with neither field set passes through unchanged.
    // Were both set, the version branch below would overwrite the suite chosen here; the offers in
    // use set at most one.
    if (!suites.empty()) {
      const std::string suite = FirstSuiteOffered(suites);
      if (suite.empty()) {
        *why_not = "this OpenSSL has none of the suites the case offers";
        return false;
      }
      policy->cipher_string = suite;
      // The cap matters: a cipher string governs suites up to TLS 1.2 and not those of TLS 1.3.
      // Without it both sides would settle on TLS 1.3 and the cases meant to fail for lack of a
      // common suite would connect.
      policy->max_protocol = "TLSv1.2";
    }
    if (!version.empty()) {
      if (!LibrarySpeaks(version)) {
        *why_not = "this OpenSSL does not speak " + version;
        return false;
      }
      // Old versions sign with SHA-1, which security level 0 alone allows.
      policy->cipher_string = "DEFAULT:@SECLEVEL=0";
      // For kTls10AtMost both ends of the range become "TLSv1", so the server speaks TLS 1.0
      // alone; kTls11AtMost gives "TLSv1" to "TLSv1.1". Either way nothing overlaps the client's
      // minimum of TLS 1.2.
      policy->min_protocol = min_protocol;
      policy->max_protocol = max_protocol;
    }
    return true;
  }
};

// Leaves the peer at the default policy, for cases about certificates and not about the handshake.
const PeerOffer kAnything;
// Suites with forward secrecy that the client's list does not hold: a
// finite-field DHE suite where the library has one, else ECDHE ones the
// list leaves out.
const PeerOffer kOutsideTheList{{"DHE-RSA-CHACHA20-POLY1305", "DHE-RSA-AES128-GCM-SHA256",
                                 "ECDHE-RSA-CHACHA20-POLY1305", "ECDHE-RSA-CAMELLIA128-SHA256",
                                 "ECDHE-ARIA128-GCM-SHA256"},
                                "", "", ""};
// Static RSA key exchange: no forward secrecy.
const PeerOffer kNoForwardSecrecy{{"AES128-SHA", "AES128-GCM-SHA256", "AES256-SHA256", "CAMELLIA128-SHA"}, "", "", ""};
// The counterpart of the two offers above: the same cap at TLS 1.2, but a suite the client does
// offer. It shows that those cases fail because of their suites and not because of the version.
const PeerOffer kEcdheOnTls12{{"ECDHE-RSA-AES128-GCM-SHA256"}, "", "", ""};
const PeerOffer kTls11AtMost{{}, "-tls1_1", "TLSv1", "TLSv1.1"};
const PeerOffer kTls10AtMost{{}, "-tls1", "TLSv1", "TLSv1"};

// One table drives the decision order of load(): handshake, pin, chain and host name, unknown
// certificate. Cases that fail in the handshake expect error_syscall, as no certificate verdict is
// reached; those refused afterwards expect error_verify or error_change.
TEST_F(SslSocketTest, ClientVerifiesChainHostNameAndPin) {
  struct Case {
    const char* name;
    std::string cert;
    bool verify;
    std::string host;
    Pin pin;
    bool trust_on_first_use;
    PeerOffer offer;
    int want_error;   // error() after load, 0 for success
  };
  // Built inside the test because the paths exist only after SetUpTestSuite has run.
  const Case kCases[] = {
      {"CA and host name in CN", certs_->cn_cert, true, "nas.test", Pin::kNone, false, kAnything, 0},
      {"host name compared without case", certs_->cn_cert, true, "NAS.Test", Pin::kNone, false, kAnything, 0},
      {"host name only in SAN", certs_->san_cert, true, "nas.test", Pin::kNone, false, kAnything, 0},
      {"wildcard SAN one label deeper", certs_->san_cert, true, "box.wild.test", Pin::kNone, false, kAnything, 0},
      {"wildcard SAN does not match its base", certs_->san_cert, true, "wild.test", Pin::kNone, false,
       kAnything, SslSocket::error_verify},
      {"wildcard SAN not two labels deeper", certs_->san_cert, true, "a.box.wild.test", Pin::kNone,
       false, kAnything, SslSocket::error_verify},
      {"wrong host", certs_->cn_cert, true, "wrong.test", Pin::kNone, false, kAnything,
       SslSocket::error_verify},
      {"chain verified but no host name to check", certs_->cn_cert, true, "", Pin::kNone, false, kAnything,
       SslSocket::error_verify},
      {"certificate outside the CA", certs_->self_cert, true, "nas.test", Pin::kNone, false, kAnything,
       SslSocket::error_verify},
      {"pin accepted", certs_->self_cert, false, "", Pin::kServerCert, false, kAnything, 0},
      {"signature without the hash pins nothing", certs_->self_cert, false, "", Pin::kSignatureOnly,
       false, kAnything, SslSocket::error_verify},
      {"signature of the certificate, hash of another", certs_->self_cert, false, "", Pin::kOtherHash,
       false, kAnything, SslSocket::error_change},
      {"signature without the hash, trusted on first use", certs_->self_cert, false, "",
       Pin::kSignatureOnly, true, kAnything, 0},
      {"swapped certificate", certs_->self_cert, false, "", Pin::kOtherCert, false, kAnything,
       SslSocket::error_change},
      {"pin differing in letter case", certs_->self_cert, false, "", Pin::kServerCertUpperCase,
       false, kAnything, SslSocket::error_change},
      {"stored pin checked with verification on", certs_->cn_cert, true, "nas.test",
       Pin::kOtherCert, false, kAnything, SslSocket::error_change},
      {"unknown certificate refused unless asked", certs_->self_cert, false, "", Pin::kNone, false,
       kAnything, SslSocket::error_verify},
      {"trust on first use when asked", certs_->self_cert, false, "", Pin::kNone, true, kAnything, 0},
      {"server with ciphers outside the list", certs_->cn_cert, true, "nas.test", Pin::kNone, false,
       kOutsideTheList, SslSocket::error_syscall},
      {"TLS 1.2 server without forward secrecy (AES128-SHA)", certs_->cn_cert, true, "nas.test", Pin::kNone,
       false, kNoForwardSecrecy, SslSocket::error_syscall},
      {"TLS 1.2 server with ECDHE", certs_->cn_cert, true, "nas.test", Pin::kNone, false,
       kEcdheOnTls12, 0},
      {"server speaking TLS 1.1 at most", certs_->cn_cert, true, "nas.test", Pin::kNone, false,
       kTls11AtMost, SslSocket::error_syscall},
      {"server speaking TLS 1.0 at most, pinned", certs_->self_cert, false, "", Pin::kServerCert,
       false, kTls10AtMost, SslSocket::error_syscall},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Resolved anew for each case, as the answer depends on the OpenSSL library of the machine.
    TlsPeerPolicy policy;
    std::string why_not;
    if (!c.offer.Resolve(&policy, &why_not)) {
      // What the case needs of its peer is missing from the library
      // itself: there is no such server to refuse.
      std::printf("[  SKIPPED ] %s: %s\n", c.name, why_not.c_str());
      continue;
    }
    // Declared before the server so that it is destroyed after it; the child process relies on it
    // while running.
    const TlsPeerConfig config(policy);
    ChildProcess server;
    const int port = StartServer(&server, config, c.cert, "");
    ASSERT_GT(port, 0);
    const int fd = cat::Socket::connectIPv4("127.0.0.1", port, 10, nullptr);
    ASSERT_GE(fd, 0);
    cat::Socket socket(fd);

    SslClientSocket client;
    client.setVerify(c.verify);
    client.setVerifyCa(certs_->ca);
    // Switches OpenSSL's own verdict off during the handshake, so that a bad certificate is
    // reported by the checks after it, with its own error code.
    client.setVerifyCallback(nullptr);
    client.setVerifyHostname(c.host);
    // A certificate that is certainly not the one served: for cn_cert it is self_cert, for
    // self_cert or san_cert it is cn_cert.
    const std::string other = c.cert == certs_->cn_cert ? certs_->self_cert : certs_->cn_cert;
    std::string pin, hash;
    switch (c.pin) {
      case Pin::kNone: break;
      case Pin::kServerCert: pin = SignatureOf(c.cert); hash = CertificateHashOf(c.cert); break;
      case Pin::kOtherCert: pin = SignatureOf(other); hash = CertificateHashOf(other); break;
      case Pin::kServerCertUpperCase:
        pin = SignatureOf(c.cert);
        hash = CertificateHashOf(c.cert);
        // The hash stays correct, so the refusal can come only from the signature, which is
        // compared letter by letter: "ab:cd" does not match "AB:CD".
        std::transform(pin.begin(), pin.end(), pin.begin(), ::toupper);
        break;
      case Pin::kSignatureOnly: pin = SignatureOf(c.cert); break;
      case Pin::kOtherHash: pin = SignatureOf(c.cert); hash = CertificateHashOf(other); break;
    }
    // Both setters are called for every case; for Pin::kNone they pass empty strings, which means
    // no pin.
    client.setVerifySignature(pin);
    client.setVerifyCertificateHash(hash);
    client.setTrustOnFirstUse(c.trust_on_first_use);
    client.setTimeout(10);

    const int rc = client.load(socket);
    EXPECT_EQ(client.error(), c.want_error);
    EXPECT_EQ(rc, c.want_error == 0 ? 0 : -1);
    // The accepted path also proves that a caller can read back the pair to pin, which is what
    // trust on first use depends on, and that the connection carries data.
    if (rc == 0) {
      std::string signature;
      EXPECT_EQ(client.getPeerSSLSignature(&signature), 0);
      EXPECT_EQ(signature, SignatureOf(c.cert));
      std::string hash;
      EXPECT_EQ(client.getPeerCertificateHash(&hash), 0);
      EXPECT_EQ(hash, CertificateHashOf(c.cert));
      // The status page comes back, then the server's TLS close ends the
      // stream without an error.
      const std::string request = "GET / HTTP/1.0\r\n\r\n";
      ASSERT_EQ(client.write(request.data(), request.size()), static_cast<long>(request.size()));
      char page[65536];
      // The buffer is meant to be larger than the page, so read() goes on until the server closes
      // and not until the buffer is full. That is why isNoRead() can be expected below.
      const long got = client.read(page, sizeof(page));
      EXPECT_GT(got, 0);
      // 15 is the length of "HTTP/1.0 200 ok": 8 for the protocol, 3 for the status, 2 for the
      // word and 2 spaces.
      EXPECT_EQ(std::string(page, std::min<long>(got, 15)), "HTTP/1.0 200 ok");
      EXPECT_TRUE(client.isNoRead());
    } else {
      EXPECT_EQ(client.getSsl(), nullptr) << "a failed load frees the connection";
      // A failed handshake is left out here because no certificate was refused in it, so there is
      // none to report.
      if (c.want_error == SslSocket::error_verify || c.want_error == SslSocket::error_change) {
        EXPECT_EQ(client.refusedPeerCertificateHash(), CertificateHashOf(c.cert));
      }
    }
    client.unload();
    // load() leaves the socket open when it fails, so it is closed here on both paths.
    socket.close();
  }
}

// A pin names the whole certificate: the pinned signature copied into a
// certificate of another key is refused, and so is a chain whose
// presented issuer has a key chosen to make the copied ECDSA signature
// verify (a pin that trusted signatures would accept it).
TEST_F(SslSocketTest, PinnedSignatureInAForgedCertificateOrChainIsRefused) {
  PkeyPtr attacker(EVP_RSA_gen(2048));
  ASSERT_NE(attacker, nullptr);
  const std::string& dir = certs_->dir;
  const std::string forged_self = dir + "/forged-self.pem";
  const std::string forged_issued = dir + "/forged-cn.pem";
  const std::string attacker_key = dir + "/attacker.key";
  // Both calls write the same key to the same file, so attacker_key fits either forgery.
  ASSERT_TRUE(WriteForgery(certs_->self_cert, attacker.get(), forged_self, attacker_key));
  ASSERT_TRUE(WriteForgery(certs_->cn_cert, attacker.get(), forged_issued, attacker_key));
  // Preconditions of the test: if the signatures differed, the refusals below would prove nothing
  // about the hash.
  ASSERT_EQ(SignatureOf(forged_self), SignatureOf(certs_->self_cert));
  ASSERT_EQ(SignatureOf(forged_issued), SignatureOf(certs_->cn_cert));
  // ECDSA P-256 certificates, self-signed and issued by an ECDSA CA, and
  // their forged chains.
  const std::string script =
      "cd '" + dir + "' && "
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec-self.key "
      "-out ec-self.pem -days 2 -subj /CN=127.0.0.1 && "
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec-ca.key "
      "-out ec-ca.pem -days 2 -subj '/CN=Larkspan EC CA' && "
      "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec-cn.key "
      "-subj /CN=nas.test -out ec-cn.csr && "
      "openssl x509 -req -in ec-cn.csr -CA ec-ca.pem -CAkey ec-ca.key -CAcreateserial -days 2 "
      "-extfile none.ext -out ec-cn.pem && echo EC-OK";
  // The commands are joined by &&, so "EC-OK" is printed only if each succeeded. The script reads
  // none.ext without making it, so the shared certificate set must have put it in the directory.
  ASSERT_NE(platform::testing::RunAndCapture(script).find("EC-OK"), std::string::npos);
  const std::string ec_self = dir + "/ec-self.pem", ec_cn = dir + "/ec-cn.pem";
  ASSERT_TRUE(cat::testing::WriteEcdsaForgedChain(ec_self, dir + "/ec-self-forged.pem", dir + "/ec-self-forged.key"));
  ASSERT_TRUE(cat::testing::WriteEcdsaForgedChain(ec_cn, dir + "/ec-cn-forged.pem", dir + "/ec-cn-forged.key"));
  ASSERT_EQ(SignatureOf(dir + "/ec-self-forged.pem"), SignatureOf(ec_self));
  // The RSA-signed issued certificate, with an issuer whose chosen key
  // makes its signature verify over a leaf of another key.
  ASSERT_TRUE(cat::testing::WriteRsaForgedChain(certs_->cn_cert, dir + "/rsa-cn-forged.pem", dir + "/rsa-cn-forged.key"));
  ASSERT_EQ(SignatureOf(dir + "/rsa-cn-forged.pem"), SignatureOf(certs_->cn_cert));

  // `cert` and `key` are what the server presents, `pinned` is what the client expects. The
  // genuine rows name the same file for both; the forged rows name a different certificate with an
  // equal signature.
  struct Case {
    const char* name;
    std::string cert;
    std::string key;
    std::string pinned;   // the certificate whose pin is set
    std::string server_args;
    int want_error;
  };
  // Makes the server send the CA certificate as well, to show that a presented issuer changes
  // neither the acceptance of the genuine certificate nor the refusal of the forged one.
  const std::string with_ca = "-cert_chain '" + certs_->ca + "'";
  const Case kCases[] = {
      {"genuine self-signed", certs_->self_cert, certs_->key, certs_->self_cert, "", 0},
      {"forged self-signed", forged_self, attacker_key, certs_->self_cert, "", SslSocket::error_change},
      {"genuine, issuer presented", certs_->cn_cert, certs_->key, certs_->cn_cert, with_ca, 0},
      {"forged, genuine issuer presented", forged_issued, attacker_key, certs_->cn_cert, with_ca,
       SslSocket::error_change},
      {"issued, issuer not presented", certs_->cn_cert, certs_->key, certs_->cn_cert, "", 0},
      {"genuine ECDSA self-signed", ec_self, dir + "/ec-self.key", ec_self, "", 0},
      {"ECDSA self-signed, forged chain", dir + "/ec-self-forged.pem", dir + "/ec-self-forged.key", ec_self, "",
       SslSocket::error_change},
      {"genuine ECDSA issued", ec_cn, dir + "/ec-cn.key", ec_cn, "", 0},
      {"RSA issued, forged chain (issuer key chosen)", dir + "/rsa-cn-forged.pem", dir + "/rsa-cn-forged.key",
       certs_->cn_cert, "", SslSocket::error_change},
      {"ECDSA issued, forged chain", dir + "/ec-cn-forged.pem", dir + "/ec-cn-forged.key", ec_cn, "",
       SslSocket::error_change},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const TlsPeerConfig config;
    ChildProcess server;
    // -cert takes the whole chain file: the forged issuer is presented.
    const int port = StartServer(&server, config, c.cert, c.server_args, c.key);
    ASSERT_GT(port, 0);
    cat::Socket socket(cat::Socket::connectIPv4("127.0.0.1", port, 10, nullptr));
    ASSERT_TRUE(socket.isValid());
    SslClientSocket client;
    // With verification off and no CA loaded, the pin alone decides. Trust on first use keeps its
    // default of false, so a pin that went unrecognised would show as error_verify and not as
    // success.
    client.setVerify(false);
    client.setVerifyCallback(nullptr);
    client.setVerifySignature(SignatureOf(c.pinned));
    client.setVerifyCertificateHash(CertificateHashOf(c.pinned));
    client.setTimeout(10);
    EXPECT_EQ(client.load(socket), c.want_error == 0 ? 0 : -1);
    EXPECT_EQ(client.error(), c.want_error);
    if (c.want_error != 0) {
      // The refused signature equals the pinned one, since it was copied, while the hashes differ.
      // Together these three lines show that the hash was the half that caught the forgery.
      EXPECT_EQ(client.refusedPeerSignature(), SignatureOf(c.pinned));
      EXPECT_EQ(client.refusedPeerCertificateHash(), CertificateHashOf(c.cert));
      EXPECT_NE(client.refusedPeerCertificateHash(), CertificateHashOf(c.pinned));
    }
    client.unload();
    socket.close();
  }
}

// A client that sends the plain header and its TLS hello in one packet:
// the plain reader has both, and the hello must still reach the handshake.
TEST_F(SslSocketTest, BytesReadBeforeTheSwitchReachTheHandshake) {
  int port = 0;
  // Listening starts before the thread does, so its connect cannot come too early, and `port` is
  // already filled in when the thread reads it.
  const int listener = sk::ListenLoopback(sk::Family::kIPv4, &port);
  ASSERT_GE(listener, 0);
  const std::string header = "HEADER";
  std::string client_got;
  std::thread peer([&] {
    const int fd = cat::Socket::connectIPv4("127.0.0.1", port, 10, nullptr);
    if (fd < 0) return;
    // This side calls OpenSSL without a retry loop, so the descriptor must block; on a
    // non-blocking one the handshake would stop at the first wait.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    timeval limit{10, 0};
    // Bounds each receive to 10 seconds, so that a handshake that never completes ends the thread
    // and peer.join() returns.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(ctx);
    BIO* hello = BIO_new(BIO_s_mem());
    // Memory BIOs in place of the socket keep the hello from being sent by itself: OpenSSL writes
    // it into `hello`, finds its input empty and stops. SSL_set_bio takes ownership of both, so
    // SSL_free or a later replacement frees them.
    SSL_set_bio(ssl, BIO_new(BIO_s_mem()), hello);
    SSL_set_connect_state(ssl);
    (void)SSL_do_handshake(ssl);   // writes the hello, then wants the reply
    char* bytes = nullptr;
    const long length = BIO_get_mem_data(hello, &bytes);
    // `bytes` points into the memory of `hello`, so it is copied before SSL_set_fd replaces that
    // BIO.
    std::string packet = header + std::string(bytes, static_cast<size_t>(length));
    if (::send(fd, packet.data(), packet.size(), 0) == static_cast<ssize_t>(packet.size())) {
      // Moves the same SSL object onto the socket. Its handshake state is kept, so the next
      // SSL_do_handshake waits for the server's reply and does not send a second hello.
      SSL_set_fd(ssl, fd);
      char reply[4];
      if (SSL_do_handshake(ssl) == 1 && SSL_write(ssl, "ping", 4) == 4 && SSL_read(ssl, reply, 4) == 4) {
        client_got.assign(reply, 4);
      }
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    ::close(fd);
  });
  cat::Socket accepted(sk::Accept(listener));
  ASSERT_TRUE(accepted.isValid());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));   // let the whole packet arrive
  cat::BufferedIO plain;
  ASSERT_EQ(plain.load(accepted), 0);
  plain.setTimeout(5);
  char got[6];
  // Asks for exactly the 6 bytes of the header, so what arrived behind them stays in the plain
  // reader's buffer.
  ASSERT_EQ(plain.read(got, sizeof got), 6);
  EXPECT_EQ(std::string(got, 6), header);
  EXPECT_GT(plain.bufferedReadBytes(), 0u) << "the hello was read with the header";

  cat::SslServerSocket server;
  // Key and certificate must be in place before the hand-over, because the handshake runs inside
  // it.
  ASSERT_EQ(server.setPrivateKey(certs_->key), 0);
  ASSERT_EQ(server.setCertificate(certs_->cn_cert), 0);
  EXPECT_EQ(plain.handoverTo(server), 0);
  char ping[4] = {};
  // The ping can arrive only if the buffered hello was fed to the handshake; had it been dropped,
  // the server would wait for a hello that the peer does not send again.
  EXPECT_EQ(server.read(ping, sizeof ping), 4);
  EXPECT_EQ(std::string(ping, 4), "ping");
  EXPECT_EQ(server.write("pong", 4), 4);
  server.unload();
  accepted.close();
  // client_got is written by the thread, so it may be read only after the join.
  peer.join();
  EXPECT_EQ(client_got, "pong");
  sk::Close(listener);
}

TEST_F(SslSocketTest, HandoverFromPlainKeepsTheConnection) {
  const TlsPeerConfig config;
  ChildProcess server;
  const int port = StartServer(&server, config, certs_->cn_cert, "");
  ASSERT_GT(port, 0);
  cat::Socket socket(cat::Socket::connectIPv4("127.0.0.1", port, 10, nullptr));
  ASSERT_TRUE(socket.isValid());
  cat::BufferedIO plain;
  ASSERT_EQ(plain.load(socket), 0);
  // An unusual value, so that finding 7 in the TLS object afterwards shows that the time-out was
  // carried over with the connection.
  plain.setTimeout(7);
  SslClientSocket tls;
  tls.setVerify(true);
  tls.setVerifyCa(certs_->ca);
  tls.setVerifyHostname("nas.test");
  ASSERT_EQ(plain.handoverTo(tls), 0);
  // After the hand-over the plain object no longer has an endpoint; the connection is used through
  // `tls` alone, while the caller still owns and closes the socket.
  EXPECT_EQ(plain.endpoint(), nullptr);
  EXPECT_EQ(tls.timeout(), 7u);
  EXPECT_NE(tls.getSsl(), nullptr);
  tls.unload();
  socket.close();
}

// A peer that has hung up makes writes fail, with SIGPIPE at its default
// action (which would end the process) and nothing left pending.
TEST_F(SslSocketTest, WritesAfterThePeerHungUpFailWithoutSigpipe) {
  signal(SIGPIPE, SIG_DFL);
  int port = 0;
  const int listener = sk::ListenLoopback(sk::Family::kIPv4, &port);
  ASSERT_GE(listener, 0);
  // The peer completes a handshake and leaves at once, so the client holds an established TLS
  // connection whose other end is gone.
  std::thread peer([listener] {
    cat::SslServerSocket server;
    cat::Socket accepted(sk::Accept(listener));
    if (server.setPrivateKey(certs_->key) != 0 || server.setCertificate(certs_->cn_cert) != 0) return;
    server.setTimeout(10);
    if (server.load(accepted) == 0) server.unload();
    accepted.close();  // hung up
  });
  cat::Socket socket(cat::Socket::connectIPv4("127.0.0.1", port, 10, nullptr));
  ASSERT_TRUE(socket.isValid());
  cat::BufferedIO plain;
  ASSERT_EQ(plain.load(socket), 0);
  plain.setTimeout(7);
  SslClientSocket tls;
  tls.setVerify(true);
  tls.setVerifyCa(certs_->ca);
  tls.setVerifyHostname("nas.test");
  ASSERT_EQ(plain.handoverTo(tls), 0);
  // Waiting for the thread ensures that the peer's socket is closed before the first write.
  peer.join();
  const std::string bulk(64 << 10, 'x');
  bool failed = false;
  // The first writes may still succeed, because the kernel accepts data until it learns that the
  // peer has gone. Up to 50 writes of 65536 bytes, about 3.3 MB, give that time to surface; a
  // short count is taken as failure just like -1.
  for (int i = 0; i < 50 && !failed; ++i) {
    failed = tls.write(bulk.data(), bulk.size()) != static_cast<SslSocket::ssize_type>(bulk.size());
  }
  EXPECT_TRUE(failed) << "writes to a closed connection kept succeeding";
  // A SIGPIPE that was blocked during the write and not consumed would still be pending here and
  // could strike once unblocked elsewhere.
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  tls.unload();
  socket.close();
  sk::Close(listener);
}

// A file is an IOBase too, so the type system lets it through and load() has to refuse it at run
// time, before any handshake.
TEST_F(SslSocketTest, LoadRefusesAFileEndpoint) {
  cat::File file;
  SslClientSocket client;
  EXPECT_EQ(client.load(file), -1);
  EXPECT_EQ(client.error(), SslSocket::error_invalid_fd);
}

TEST_F(SslSocketTest, ServerSideOffersEcdhOnP256) {
  cat::SslServerSocket server;
  ASSERT_EQ(server.setPrivateKey(certs_->key), 0);
  ASSERT_EQ(server.setCertificate(certs_->cn_cert), 0);
  // A failed call must leave the certificate set before it in use: the handshakes below rely on
  // that.
  EXPECT_EQ(server.setCertificate(certs_->dir + "/missing.pem"), -1);
  int port = 0;
  const int listener = sk::ListenLoopback(sk::Family::kIPv4, &port);
  ASSERT_GE(listener, 0);
  // The client offers the library's own groups, P-256 among them, whatever
  // the machine's policy narrows them to.
  const TlsPeerConfig config;
  ASSERT_TRUE(config.ok());
  // One server object serves both versions in turn, which also shows that it can be loaded again
  // after unload().
  for (const char* version : {"-tls1_2", "-tls1_3"}) {
    SCOPED_TRACE(version);
    ChildProcess client;
    // The child may connect before Accept is called; the listener already exists, so the
    // connection waits in its queue. With input from /dev/null, s_client ends after the handshake
    // and does not wait for typing.
    ASSERT_TRUE(client.Start(config.ShellPrefix() + "openssl s_client " + version +
                             " -connect 127.0.0.1:" + std::to_string(port) + " </dev/null"));
    cat::Socket accepted(sk::Accept(listener));
    ASSERT_TRUE(accepted.isValid());
    server.setTimeout(10);
    EXPECT_EQ(server.load(accepted), 0);
    server.unload();
    accepted.close();
    // Read after the server side is closed, so that the client has reason to finish and its output
    // is complete.
    const std::string out = client.ReadAll();
    // This is s_client's report of the server's ephemeral key; prime256v1 is OpenSSL's name for
    // P-256.
    EXPECT_NE(out.find("Server Temp Key: ECDH, prime256v1, 256 bits"), std::string::npos) << out;
  }
  sk::Close(listener);
}

// Certificates made in memory for the host-name table: an EC key, the CN
// (when not empty) and the alternative names in OpenSSL's configuration
// form (when not empty), self-signed.
X509Ptr MakeCertificate(const std::string& cn, const std::string& alt_names, EVP_PKEY* key) {
  X509Ptr cert(X509_new());
  // The field counts from zero, so 2 means X.509 version 3, the version that allows the
  // alternative-name extension.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Valid from an hour ago to an hour ahead, which tolerates small clock differences.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  if (!cn.empty()) {
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1,
                               -1, 0);
  }
  // Copies the subject as it stands, so it has to follow the adding of the CN for issuer and
  // subject to be equal.
  X509_set_issuer_name(cert.get(), name);
  if (!alt_names.empty()) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, alt_names.c_str());
    if (ext == nullptr) return nullptr;
    // X509_add_ext stores a copy, so the original still has to be freed here.
    X509_add_ext(cert.get(), ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signing comes last because it covers the names, dates, key and extensions set above.
  if (X509_sign(cert.get(), key, EVP_sha256()) == 0) return nullptr;
  return cert;
}

// Needs no server: each row builds a certificate and asks CheckCertificateHost directly. For
// example "*.nas.example" accepts "a.nas.example", but not "nas.example", which lacks the label,
// nor "a.b.nas.example", which has one too many.
TEST(SslClientHostNameTest, FollowsOpensslRules) {
  struct Case {
    const char* cn;
    const char* alt_names;
    const char* host;
    bool match;
  };
  const Case kCases[] = {
      {"nas.example", "", "nas.example", true},
      {"nas.example", "", "NAS.Example", true},
      {"nas.example", "", "nas.example.org", false},
      {"nas.example", "", "", false},
      {"", "DNS:*.nas.example", "a.nas.example", true},
      {"", "DNS:*.nas.example", "nas.example", false},
      {"", "DNS:*.nas.example", "a.b.nas.example", false},
      {"", "DNS:a*.nas.example", "ab.nas.example", false},
      {"", "DNS:*.localhost", "localhost", false},
      {"", "DNS:*xlocalhost", "localhost", false},
      {"", "DNS:*xlocalhost", "xlocalhost", false},
      {"", "DNS:*", "anything", false},
      {"nas.example", "DNS:other.example", "nas.example", false},   // no CN beside SANs
      {"nas.example", "DNS:other.example", "other.example", true},
      {"", "IP:127.0.0.1", "127.0.0.1", true},
      {"", "IP:127.0.0.1", "127.0.0.2", false},
      {"127.0.0.1", "DNS:localhost", "127.0.0.1", false},           // an address is no DNS name
      {"", "IP:::1", "::1", true},
      {"", "DNS:localhost,IP:127.0.0.1", "localhost", true},
  };
  // One key serves every row, as the host check looks at names and addresses and not at the key.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  ASSERT_NE(key, nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("CN=") + c.cn + " SAN=" + c.alt_names + " host=" + c.host);
    X509Ptr cert = MakeCertificate(c.cn, c.alt_names, key.get());
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(SslClientSocket::CheckCertificateHost(cert.get(), c.host), c.match ? 0 : -1);
  }
  // A peer without a certificate must count as a mismatch, not crash the check.
  EXPECT_EQ(SslClientSocket::CheckCertificateHost(nullptr, "nas.example"), -1);
}

}  // namespace
