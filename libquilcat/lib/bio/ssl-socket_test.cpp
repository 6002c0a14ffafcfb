#include "libquilcat/lib/bio/ssl-socket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <thread>

#include "lib/platform/socket.h"
#include "lib/platform/testing/child-process.h"
#include "libquilcat/lib/bio/buffered-io.h"
#include "libquilcat/lib/bio/testing/test-certificates.h"
#include "libquilcat/lib/io/file.h"
#include "libquilcat/lib/io/socket.h"

namespace {

using cat::SslClientSocket;
using cat::SslSocket;
using cat::testing::SignatureOf;
using cat::testing::TestCertificates;
using platform::testing::ChildProcess;
namespace sk = platform::sockets;

class SslSocketTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    certs_ = new TestCertificates;
    ASSERT_TRUE(certs_->Make(::testing::TempDir())) << "openssl could not make certificates";
  }
  static void TearDownTestSuite() {
    delete certs_;
    certs_ = nullptr;
  }

  // Starts `openssl s_server` on 127.0.0.1, port 0, serving its status
  // page for one connection; returns the port, 0 on failure.
  static int StartServer(ChildProcess* server, const std::string& cert, const std::string& extra) {
    const std::string command = "openssl s_server -accept 127.0.0.1:0 -naccept 1 -www -cert '" +
                                cert + "' -key '" + certs_->key + "' " + extra;
    if (!server->Start(command)) return 0;
    std::string line;
    if (!server->WaitForLine("ACCEPT", &line)) return 0;
    return std::atoi(line.substr(line.rfind(':') + 1).c_str());
  }

  static TestCertificates* certs_;
};

TestCertificates* SslSocketTest::certs_ = nullptr;

enum class Pin { kNone, kServerCert, kOtherCert, kServerCertUpperCase };

TEST_F(SslSocketTest, ClientVerifiesChainHostNameAndPin) {
  struct Case {
    const char* name;
    std::string cert;
    bool verify;
    std::string host;
    Pin pin;
    bool trust_on_first_use;
    std::string server_args;
    int want_error;   // error() after load, 0 for success
  };
  const Case kCases[] = {
      {"CA and host name in CN", certs_->cn_cert, true, "nas.test", Pin::kNone, false, "", 0},
      {"host name compared without case", certs_->cn_cert, true, "NAS.Test", Pin::kNone, false, "", 0},
      {"host name only in SAN", certs_->san_cert, true, "nas.test", Pin::kNone, false, "", 0},
      {"wildcard SAN one label deeper", certs_->san_cert, true, "box.wild.test", Pin::kNone, false, "", 0},
      {"wildcard SAN matches its base", certs_->san_cert, true, "wild.test", Pin::kNone, false, "", 0},
      {"wildcard SAN not two labels deeper", certs_->san_cert, true, "a.box.wild.test", Pin::kNone,
       false, "", SslSocket::error_verify},
      {"wrong host", certs_->cn_cert, true, "wrong.test", Pin::kNone, false, "",
       SslSocket::error_verify},
      {"chain verified, no host check", certs_->cn_cert, true, "", Pin::kNone, false, "", 0},
      {"certificate outside the CA", certs_->self_cert, true, "nas.test", Pin::kNone, false, "",
       SslSocket::error_verify},
      {"pin accepted", certs_->self_cert, false, "", Pin::kServerCert, false, "", 0},
      {"swapped certificate", certs_->self_cert, false, "", Pin::kOtherCert, false, "",
       SslSocket::error_change},
      {"pin differing in letter case", certs_->self_cert, false, "", Pin::kServerCertUpperCase,
       false, "", SslSocket::error_change},
      {"stored pin checked with verification on", certs_->cn_cert, true, "nas.test",
       Pin::kOtherCert, false, "", SslSocket::error_change},
      {"unknown certificate refused unless asked", certs_->self_cert, false, "", Pin::kNone, false,
       "", SslSocket::error_verify},
      {"trust on first use when asked", certs_->self_cert, false, "", Pin::kNone, true, "", 0},
      {"server with ciphers outside the list", certs_->cn_cert, true, "nas.test", Pin::kNone, false,
       "-no_tls1_3 -cipher DHE-RSA-CHACHA20-POLY1305", SslSocket::error_syscall},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ChildProcess server;
    const int port = StartServer(&server, c.cert, c.server_args);
    ASSERT_GT(port, 0);
    const int fd = cat::Socket::connectIPv4("127.0.0.1", port, 10, nullptr);
    ASSERT_GE(fd, 0);
    cat::Socket socket(fd);

    SslClientSocket client;
    client.setVerify(c.verify);
    client.setVerifyCa(certs_->ca);
    client.setVerifyCallback(nullptr);
    client.setVerifyHostname(c.host);
    std::string pin;
    if (c.pin == Pin::kServerCert) pin = SignatureOf(c.cert);
    if (c.pin == Pin::kOtherCert) {
      pin = SignatureOf(c.cert == certs_->cn_cert ? certs_->self_cert : certs_->cn_cert);
    }
    if (c.pin == Pin::kServerCertUpperCase) {
      pin = SignatureOf(c.cert);
      std::transform(pin.begin(), pin.end(), pin.begin(), ::toupper);
    }
    client.setVerifySignature(pin);
    client.setTrustOnFirstUse(c.trust_on_first_use);
    client.setTimeout(10);

    const int rc = client.load(socket);
    EXPECT_EQ(client.error(), c.want_error);
    EXPECT_EQ(rc, c.want_error == 0 ? 0 : -1);
    if (rc == 0) {
      std::string signature;
      EXPECT_EQ(client.getPeerSSLSignature(&signature), 0);
      EXPECT_EQ(signature, SignatureOf(c.cert));
      // The status page comes back, then the server's TLS close ends the
      // stream without an error.
      const std::string request = "GET / HTTP/1.0\r\n\r\n";
      ASSERT_EQ(client.write(request.data(), request.size()), static_cast<long>(request.size()));
      char page[65536];
      const long got = client.read(page, sizeof(page));
      EXPECT_GT(got, 0);
      EXPECT_EQ(std::string(page, std::min<long>(got, 15)), "HTTP/1.0 200 ok");
      EXPECT_TRUE(client.isNoRead());
    } else {
      EXPECT_EQ(client.getSsl(), nullptr) << "a failed load frees the connection";
    }
    client.unload();
    socket.close();
  }
}

TEST_F(SslSocketTest, HandoverFromPlainKeepsTheConnection) {
  ChildProcess server;
  const int port = StartServer(&server, certs_->cn_cert, "");
  ASSERT_GT(port, 0);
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
  EXPECT_EQ(plain.endpoint(), nullptr);
  EXPECT_EQ(tls.timeout(), 7u);
  EXPECT_NE(tls.getSsl(), nullptr);
  tls.unload();
  socket.close();
}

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
  EXPECT_EQ(server.setCertificate(certs_->dir + "/missing.pem"), -1);
  int port = 0;
  const int listener = sk::ListenLoopback(sk::Family::kIPv4, &port);
  ASSERT_NE(listener, sk::kInvalid);
  for (const char* version : {"-tls1_2", "-tls1_3"}) {
    SCOPED_TRACE(version);
    ChildProcess client;
    ASSERT_TRUE(client.Start(std::string("openssl s_client ") + version +
                             " -connect 127.0.0.1:" + std::to_string(port) + " </dev/null"));
    cat::Socket accepted(sk::Accept(listener));
    ASSERT_TRUE(accepted.isValid());
    server.setTimeout(10);
    EXPECT_EQ(server.load(accepted), 0);
    server.unload();
    accepted.close();
    const std::string out = client.ReadAll();
    EXPECT_NE(out.find("Server Temp Key: ECDH, prime256v1, 256 bits"), std::string::npos) << out;
  }
  sk::Close(listener);
}

TEST(SslClientNameMatchTest, WildcardsReachOneLabel) {
  struct Case { const char* name; const char* host; bool match; };
  const Case kCases[] = {
      {"nas.example", "nas.example", true},  {"NAS.example", "nas.EXAMPLE", true},
      {"nas.example", "nas.example.org", false}, {"*.example", "a.example", true},
      {"*.example", "example", true},        {"*.example", "a.b.example", false},
      {"*", "anything", false},              {"", "", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " vs " + c.host);
    EXPECT_EQ(SslClientSocket::MatchCertificateName(c.name, c.host), c.match);
  }
}

}  // namespace
