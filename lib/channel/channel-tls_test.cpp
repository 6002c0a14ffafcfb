// The channel's TLS against real peers: `openssl s_server` for the
// client's verdicts, and a channel of our own in the server role. Every
// peer gets an OpenSSL configuration of its own (lib/testing/tls-peer.h),
// and the channel under test keeps the machine's: these cases run again
// under CI's two policy files (label "tls").
#include "lib/channel/channel.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "lib/channel/testing/channel-pair.h"
#include "lib/channel/testing/recording-relay.h"
#include "lib/platform/socket.h"
#include "lib/platform/testing/child-process.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/testing/tls-peer.h"
#include "libquilcat/lib/bio/testing/test-certificates.h"
#include "libquilcat/lib/io/socket.h"
#include "libquilcat/lib/io/testing/loopback-pair.h"

namespace {

using larkspan::testing::ChannelPair;
using larkspan::testing::RecordingRelay;
using larkspan::testing::TlsPeerConfig;
using larkspan::testing::TlsPeerPolicy;
using platform::testing::ChildProcess;
namespace sk = platform::sockets;

constexpr size_t kCapacity = 81920;

// In a death test's child, which may change its environment: a channel's
// TLS handshake, verifying "nas.test", with the server at `port` under the
// system OpenSSL configuration `conf`. Its result; `open` says whether the
// channel stayed open. The child exits with 2 when no connection is made.
int HandshakeUnderSystemPolicy(const std::string& conf, int port, bool* open) {
  setenv("OPENSSL_CONF", conf.c_str(), 1);
  Channel channel(kCapacity);
  if (channel.Open("127.0.0.1", port) != 0) _exit(2);
  channel.SetAllowUntrust(false);
  channel.SetSSLHostname("nas.test");
  const int rc = channel.ConvertToSSLChannel(false);
  *open = !channel.IsClosed();
  return rc;
}

class ChannelTlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    certs_ = new cat::testing::TestCertificates;
    ASSERT_TRUE(certs_->Make(::testing::TempDir()));
    Channel::SetVerifyCAPath(ustring(certs_->ca));
    Channel::SetCERTPath(certs_->cn_cert);
    Channel::SetPriKeyPath(certs_->key);
  }
  static void TearDownTestSuite() {
    delete certs_;
    certs_ = nullptr;
  }
  // `openssl s_server` on 127.0.0.1 for `connections` connections, one after another, offering what
  // `config` says (it must outlive the server); its port, 0 on failure.
  static int StartServer(ChildProcess* server, const std::string& cert, const TlsPeerConfig& config,
                         int connections = 1) {
    if (!config.ok() || !server->Start(config.ShellPrefix() + "openssl s_server -accept 127.0.0.1:0 -naccept " +
                                       std::to_string(connections) + " -www -cert '" + cert + "' -key '" +
                                       certs_->key + "'")) {
      return 0;
    }
    std::string line;
    if (!server->WaitForLine("ACCEPT", &line)) return 0;
    return std::atoi(line.substr(line.rfind(':') + 1).c_str());
  }
  static cat::testing::TestCertificates* certs_;
};

cat::testing::TestCertificates* ChannelTlsTest::certs_ = nullptr;

TEST_F(ChannelTlsTest, ConversionResultsAgainstOpensslServer) {
  enum class Pin { kNone, kServed, kOther, kSignatureOnly };
  struct Case {
    const char* name;
    std::string cert;
    bool allow_untrust;
    std::string host;
    Pin pin;
    bool trust_on_first_use;
    int want;
  };
  const Case kCases[] = {
      {"CA and host name", certs_->cn_cert, false, "nas.test", Pin::kNone, false, 0},
      {"SAN host name", certs_->san_cert, false, "nas.test", Pin::kNone, false, 0},
      {"wrong host", certs_->cn_cert, false, "other.test", Pin::kNone, false, ERR_SSL_VERIFY_FAIL},
      {"pin accepted", certs_->self_cert, true, "", Pin::kServed, false, 0},
      {"swapped certificate", certs_->self_cert, true, "", Pin::kOther, false, ERR_SSL_CHANGE},
      {"a signature without its hash is no pin", certs_->self_cert, true, "", Pin::kSignatureOnly, false,
       ERR_SSL_VERIFY_FAIL},
      {"unknown certificate by default", certs_->self_cert, true, "", Pin::kNone, false,
       ERR_SSL_VERIFY_FAIL},
      {"trust on first use asked for", certs_->self_cert, true, "", Pin::kNone, true, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const TlsPeerConfig config;
    ChildProcess server;
    const int port = StartServer(&server, c.cert, config);
    ASSERT_GT(port, 0);
    Channel channel(kCapacity);
    ASSERT_EQ(channel.Open("127.0.0.1", port), 0);
    channel.SetAllowUntrust(c.allow_untrust);
    channel.SetSSLHostname(c.host);
    const std::string pinned = c.pin == Pin::kOther ? certs_->cn_cert : c.cert;
    if (c.pin != Pin::kNone) channel.SetSSLSignature(cat::testing::SignatureOf(pinned));
    if (c.pin == Pin::kServed || c.pin == Pin::kOther) {
      channel.SetSSLCertificateHash(cat::testing::CertificateHashOf(pinned));
    }
    channel.SetTrustOnFirstUse(c.trust_on_first_use);
    EXPECT_EQ(channel.ConvertToSSLChannel(false), c.want);
    EXPECT_FALSE(channel.IsClosed()) << "a failed conversion keeps the plain channel";
    if (c.want != 0) {
      ustring hash;
      EXPECT_EQ(channel.GetPeerSSLCertificateHash(&hash), 0);
      EXPECT_EQ(hash.str(), cat::testing::CertificateHashOf(c.cert)) << "the refused certificate, to ask about";
    }
    if (c.want == 0) {
      ustring signature;
      EXPECT_EQ(channel.GetPeerSSLSignature(&signature), 0);
      EXPECT_EQ(signature.str(), cat::testing::SignatureOf(c.cert));
      ustring hash;
      EXPECT_EQ(channel.GetPeerSSLCertificateHash(&hash), 0);
      EXPECT_EQ(hash.str(), cat::testing::CertificateHashOf(c.cert));
      EXPECT_EQ(channel.ConvertToSSLChannel(false), 0) << "already TLS";
      const std::string request = "GET / HTTP/1.0\r\n\r\n";
      ASSERT_EQ(channel.Write(request.data(), request.size()), 0);
      char head[15];
      ASSERT_EQ(channel.Read(head, sizeof(head)), 0);
      EXPECT_EQ(std::string(head, sizeof(head)), "HTTP/1.0 200 ok");
    }
    channel.Close();
  }
}

// A second channel offered the first one's session resumes it where the
// server knows it, and the pin is still checked on the certificate the
// session holds; a server that does not know the session (another
// process, with ticket keys of its own) makes a full handshake.
TEST_F(ChannelTlsTest, ASecondChannelResumesTheFirstsSessionAndStillChecksThePin) {
  struct Case {
    const char* name;
    bool same_server;  // the second channel goes to the server that issued the session
    bool pin_other;    // the second channel pins another certificate
    int want;
    bool want_reused;
  };
  const Case kCases[] = {
      {"the server resumes the session", true, false, 0, true},
      {"another pin is refused on a resumed session", true, true, ERR_SSL_CHANGE, true},
      {"a server that does not know the session serves a full handshake", false, false, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const TlsPeerConfig config;
    ChildProcess first_server, second_server;
    const int port = StartServer(&first_server, certs_->self_cert, config, 2);
    ASSERT_GT(port, 0);
    const int second_port = c.same_server ? port : StartServer(&second_server, certs_->self_cert, config, 1);
    ASSERT_GT(second_port, 0);
    auto open = [&](Channel& channel, int at, const std::string& pinned) {
      EXPECT_EQ(channel.Open("127.0.0.1", at), 0);
      channel.SetAllowUntrust(true);
      channel.SetSSLSignature(cat::testing::SignatureOf(pinned));
      channel.SetSSLCertificateHash(cat::testing::CertificateHashOf(pinned));
      return channel.ConvertToSSLChannel(false);
    };
    auto get = [](Channel& channel) {
      const std::string request = "GET / HTTP/1.0\r\n\r\n";
      char head[15];
      return channel.Write(request.data(), request.size()) == 0 && channel.Read(head, sizeof(head)) == 0 &&
             std::string(head, sizeof(head)) == "HTTP/1.0 200 ok";
    };
    Channel first(kCapacity);
    ASSERT_EQ(open(first, port, certs_->self_cert), 0);
    EXPECT_FALSE(first.IsTlsSessionReused());
    ASSERT_TRUE(get(first));
    const cat::TlsSession session = first.GetTlsSession();
    ASSERT_NE(session, nullptr) << "the session is resumable once a reply came";
    first.Close();

    Channel second(kCapacity);
    second.SetTlsSession(session);
    EXPECT_EQ(open(second, second_port, c.pin_other ? certs_->cn_cert : certs_->self_cert), c.want);
    if (c.want == 0) {
      EXPECT_EQ(second.IsTlsSessionReused(), c.want_reused);
      EXPECT_TRUE(get(second));
    }
    second.Close();
    if (!c.same_server) {
      // The first server still waits for its second connection.
      Channel last(kCapacity);
      EXPECT_EQ(open(last, port, certs_->self_cert), 0);
    }
  }
}

// A message written the way the value stream writes one (a tag, a length,
// a few bytes, many times over) leaves in one record, and so does its reply.
TEST_F(ChannelTlsTest, AMessageWrittenFieldByFieldLeavesInOneRecord) {
  int server_port = 0;
  const int listener = sk::ListenLoopback(sk::Family::kIPv4, &server_port);
  ASSERT_GE(listener, 0);
  RecordingRelay relay(server_port);
  Channel client(kCapacity), server(kCapacity);
  ASSERT_EQ(client.Open("127.0.0.1", relay.port()), 0);
  const int accepted = sk::Accept(listener);
  ASSERT_EQ(server.Open(accepted, true), 0);
  client.SetAllowUntrust(false);
  client.SetSSLHostname("nas.test");
  int client_rc = -1;
  std::thread handshake([&] { client_rc = client.ConvertToSSLChannel(false); });
  ASSERT_EQ(server.ConvertToSSLChannel(true), 0);
  handshake.join();
  ASSERT_EQ(client_rc, 0);
  // TLS 1.3 sends session tickets as application-data records after the
  // handshake. One byte each way first: once it has come back, every
  // earlier record has passed the relay, and counting starts there.
  uint8_t ack = 0;
  ASSERT_EQ(client.WriteByte(1), 0);
  ASSERT_EQ(client.FlushWrite(0), 0);
  ASSERT_EQ(server.ReadByte(&ack), 0);
  ASSERT_EQ(server.WriteByte(1), 0);
  ASSERT_EQ(server.FlushWrite(0), 0);
  ASSERT_EQ(client.ReadByte(&ack), 0);
  const int before_to_server = relay.RecordsToServer();
  const int before_to_client = relay.RecordsToClient();

  constexpr int kFields = 60;
  for (int i = 0; i < kFields; ++i) {
    ASSERT_EQ(client.WriteByte(0x10), 0);
    ASSERT_EQ(client.WriteInt16(5), 0);
    ASSERT_EQ(client.Write("field", 5), 0);
  }
  ASSERT_EQ(client.FlushWrite(0), 0);
  char field[8];
  for (int i = 0; i < kFields; ++i) ASSERT_EQ(server.Read(field, 8), 0);
  // The reply is not flushed: the next read sends it.
  for (int i = 0; i < kFields; ++i) ASSERT_EQ(server.Write("reply", 5), 0);
  std::thread reader([&] {
    char reply[5 * kFields];
    EXPECT_EQ(client.Read(reply, sizeof reply), 0);
    EXPECT_EQ(client.WriteByte(1), 0);
    EXPECT_EQ(client.FlushWrite(0), 0);
  });
  ASSERT_EQ(server.ReadByte(&ack), 0);
  reader.join();
  EXPECT_EQ(relay.RecordsToServer() - before_to_server, 2) << "the request, then the one-byte acknowledgement";
  EXPECT_EQ(relay.RecordsToClient() - before_to_client, 1) << "the reply";
  client.Close();
  server.Close();
  sk::Close(listener);
}

TEST_F(ChannelTlsTest, ServerAndClientChannelsTalkTls) {
  ChannelPair pair;
  ASSERT_TRUE(pair.ok());
  pair.client.SetAllowUntrust(false);
  pair.client.SetSSLHostname("nas.test");
  int client_rc = -1;
  std::thread client([&] { client_rc = pair.client.ConvertToSSLChannel(false); });
  EXPECT_EQ(pair.server.ConvertToSSLChannel(true), 0);
  client.join();
  ASSERT_EQ(client_rc, 0);
  ASSERT_EQ(pair.client.WriteInt64(0x1122334455667788ull), 0);
  ASSERT_EQ(pair.client.FlushWrite(0), 0);
  uint64_t value = 0;
  ASSERT_EQ(pair.server.ReadInt64(&value), 0);
  EXPECT_EQ(value, 0x1122334455667788ull);
}

// Under a system configuration that leaves nothing of what the client
// accepts (TLS 1.2 or later, suites with forward secrecy), the conversion
// fails before a byte is sent, with a log line that names TLS and the file
// that forbids it; it neither hangs nor crashes. Each case reads its
// configuration in a process of its own, since OpenSSL reads it once.
TEST_F(ChannelTlsTest, ASystemPolicyForbiddingAllWeSpeakFailsAtOnceNamingTls) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    TlsPeerPolicy system;
  };
  const Case kCases[] = {
      {"versions before TLS 1.2 only", {"DEFAULT:@SECLEVEL=0", "", "", "TLSv1", "TLSv1.1"}},
      {"no suite in common", {"AES128-SHA:AES256-GCM-SHA384", "TLS_AES_128_CCM_SHA256", "", "", ""}},
      {"TLS 1.3 only, no suite in common", {"DEFAULT", "TLS_AES_128_CCM_8_SHA256", "", "TLSv1.3", ""}},
  };
  const TlsPeerConfig peer;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ChildProcess server;
    const int port = StartServer(&server, certs_->cn_cert, peer);
    ASSERT_GT(port, 0);
    const TlsPeerConfig system(c.system);
    ASSERT_TRUE(system.ok());
    EXPECT_EXIT(
        {
          bool open = false;
          const int rc = HandshakeUnderSystemPolicy(system.path(), port, &open);
          _exit(rc == ERR_IO && open ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        // The child writes a configuration file of its own name.
        "TLS cannot start: the OpenSSL configuration \\(.*/tls-peer-.*\\) allows no protocol version");
  }
}

// Within its own minimum the client keeps to the system's configuration:
// a suite or version the administrator forbids is not offered either.
TEST_F(ChannelTlsTest, WhatTheSystemPolicyForbidsIsNotOfferedEither) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    TlsPeerPolicy system;
    TlsPeerPolicy server;
    int want_exit;  // 0 converted, 1 refused with ERR_IO
  };
  const TlsPeerPolicy gcm12{"ECDHE-RSA-AES128-GCM-SHA256", "", "", "", "TLSv1.2"};
  const Case kCases[] = {
      {"a TLS 1.2 suite the system allows", {}, gcm12, 0},
      {"a TLS 1.2 suite the system forbids", {"DEFAULT:!ECDHE-RSA-AES128-GCM-SHA256", "", "", "", ""}, gcm12, 1},
      {"a TLS 1.3 suite the system forbids", {"", "TLS_AES_256_GCM_SHA384", "", "", ""},
       {"", "TLS_AES_128_GCM_SHA256", "", "TLSv1.3", ""}, 1},
      {"a system floor above ours", {"", "", "", "TLSv1.3", ""}, gcm12, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const TlsPeerConfig server_config(c.server);
    ChildProcess server;
    const int port = StartServer(&server, certs_->cn_cert, server_config);
    ASSERT_GT(port, 0);
    const TlsPeerConfig system(c.system);
    ASSERT_TRUE(system.ok());
    EXPECT_EXIT(
        {
          bool open = false;
          const int rc = HandshakeUnderSystemPolicy(system.path(), port, &open);
          _exit(rc == 0 ? 0 : rc == ERR_IO ? 1 : 3);
        },
        ::testing::ExitedWithCode(c.want_exit), "");
  }
}

}  // namespace
