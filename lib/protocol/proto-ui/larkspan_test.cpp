// The protocol client against the stand-in NAS (real TLS on loopback, its
// fault plan, a private tinyproxy) and against scripted byte-level peers
// for the connection test's malformed answers.
#include "lib/protocol/proto-ui/larkspan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "lib/platform/socket.h"
#include "lib/protocol/proto-common.h"
#include "lib/protocol/protocol-builder.h"
#include "lib/testing/loopback-server.h"
#include "lib/testing/peers.h"
#include "quilproxy/lib/testing/proxy-peers.h"
#include "tools/nas-server/nas-server.h"
#include "tools/nas-server/tls-files.h"

namespace {

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so the text is written out before the next step of a test contacts the server.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }

// The message carries the action and whatever the factory adds, but no credentials: tests that
// need them call AppendAuthInfo on the result, and the server information query is sent without
// any.
PObject Request(const char* action) {
  ProtocolFactory factory;
  PObject request;
  factory.BuildProtocol(action, request);
  return request;
}

// Runs each test with its own data folder, a live server on loopback and a client already pointed
// at it. Tests change the server's behaviour through files in that folder and the client's through
// its setters.
class LarkspanTest : public ::testing::Test {
 protected:
  // The accounts file is written before the server starts. Its one account, alice with the
  // password wonder, is the one the sign-in test uses, so the two must change together.
  void SetUp() override {
    WriteFile(data_.path() + "/accounts.conf", "alice plain:wonder\n");
    StartServer({});
  }

  // Also called in the middle of a test to restart with other options over the same data folder;
  // `options` is taken by value because data_dir is filled in here. The ASSERT leaves this helper
  // but not its caller, so a failed start is recorded while the calling test runs on.
  void StartServer(nas::ServerOptions options) {
    // The old server is destroyed before the new one is created, so two servers never work on the
    // same folder at once.
    server_.reset();
    server_ = std::make_unique<nas::NasServer>();
    options.data_dir = data_.path();
    std::string error;
    ASSERT_EQ(server_->Start(options, &error), 0) << error;
    // The port is known once the server has started and may differ after a restart. The client's
    // other settings are left alone, and the pin test depends on that: its pin must survive the
    // restart.
    client_.SetServer("127.0.0.1", server_->port());
  }

  // Replaces the whole plan, so faults from an earlier call do not add up and an empty text
  // removes them. Tests call this while the server is already running, without a restart.
  void Faults(const std::string& text) { WriteFile(data_.path() + "/faults.conf", text); }

  // Members are destroyed in reverse order: the client goes first, then the server, and the folder
  // last, so the server never outlives the files it works on.
  larkspan::testing::TempDir data_;
  std::unique_ptr<nas::NasServer> server_;
  Larkspan client_;
};

TEST_F(LarkspanTest, TestConnectionReadsTheServersIdentity) {
  unsigned version = 0;
  std::string db, id;
  ASSERT_EQ(client_.TestConnection(version, db, id), 0) << client_.GetLastErrorMessage();
  EXPECT_EQ(version, 70u);
  EXPECT_EQ(db, server_->storage().database_id());
  EXPECT_EQ(id, server_->storage().server_id());
  EXPECT_EQ(client_.GetLastError(), Larkspan::ERROR_OK);
}

// Walks through the life of a pin: first contact without one, half a pin, the full pair, a changed
// certificate, and acceptance of the new one.
TEST_F(LarkspanTest, RequestOverTlsRecordsAndThenChecksThePin) {
  PObject reply;
  // The client still has its default settings here: TLS on, no verification and no pin. With both
  // pin values empty the server is accepted and its certificate recorded, unlike the signature
  // without a hash further down.
  ASSERT_EQ(client_.RunProtocol(SCMD_QUERY_SERVER_INFO, Request("query_server_info"), reply), 0)
      << client_.GetLastErrorMessage();
  EXPECT_EQ(reply["server_id"].asString().str(), server_->storage().server_id());
  const std::string pin = client_.GetCurrentSSLSignature();
  const std::string pin_hash = client_.GetCurrentSSLCertificateHash();
  ASSERT_FALSE(pin.empty());
  // SHA-256 gives 32 bytes, which is 64 characters in hex.
  ASSERT_EQ(pin_hash.size(), 64u);

  // A signature alone pins nothing: the server is unknown again.
  client_.SetSSL(true, false, "", pin);
  PObject unknown;
  EXPECT_EQ(client_.RunProtocol(SCMD_QUERY_SERVER_INFO, Request("query_server_info"), unknown), -1);
  EXPECT_EQ(client_.GetLastError(), Larkspan::ERROR_CHANNEL_SSL_VERIFY);
  // The hash is reported for a refused server as well; a caller needs it to offer the certificate
  // to the user and then pin it.
  EXPECT_EQ(client_.GetCurrentSSLCertificateHash(), pin_hash);

  client_.SetSSL(true, false, "", pin, pin_hash);
  PObject again;
  ASSERT_EQ(client_.RunProtocol(SCMD_QUERY_SERVER_INFO, Request("query_server_info"), again), 0)
      << client_.GetLastErrorMessage();

  // The same data folder behind another certificate: the pin no longer fits.
  larkspan::testing::TempDir other;
  // The new certificate and key go into a separate folder, so the data folder and the server's
  // identity stay the same and the certificate is the one thing that differs.
  std::string error;
  ASSERT_EQ(nas::EnsureCertificate(other.path() + "/cert.pem", other.path() + "/key.pem", &error), 0) << error;
  nas::ServerOptions swapped;
  swapped.cert_path = other.path() + "/cert.pem";
  swapped.key_path = other.path() + "/key.pem";
  StartServer(swapped);
  PObject refused;
  EXPECT_EQ(client_.RunProtocol(SCMD_QUERY_SERVER_INFO, Request("query_server_info"), refused), -1);
  EXPECT_EQ(client_.GetLastError(), Larkspan::ERROR_CHANNEL_SSL_CHANGE);
  EXPECT_EQ(client_.GetLastErrorMessage(), "channel error while converting SSL channel");
  // The refused certificate's signature is reported, and pinning it (the
  // user accepting the new certificate) lets requests through again.
  const std::string changed = client_.GetCurrentSSLSignature();
  EXPECT_FALSE(changed.empty());
  EXPECT_NE(changed, pin);
  EXPECT_NE(client_.GetCurrentSSLCertificateHash(), pin_hash);
  client_.SetSSL(true, false, "", changed, client_.GetCurrentSSLCertificateHash());
  PObject accepted;
  EXPECT_EQ(client_.RunProtocol(SCMD_QUERY_SERVER_INFO, Request("query_server_info"), accepted), 0)
      << client_.GetLastErrorMessage();
}

TEST_F(LarkspanTest, VerificationWithoutTrustedCertificateFails) {
  // Verification is on and no pin is given, so the refusal must come from the certificate check
  // itself and be reported as a failed verification, not as a changed certificate.
  client_.SetSSL(true, true, "127.0.0.1", "");
  PObject reply;
  EXPECT_EQ(client_.RunProtocol(SCMD_QUERY_SERVER_INFO, Request("query_server_info"), reply), -1);
  EXPECT_EQ(client_.GetLastError(), Larkspan::ERROR_CHANNEL_SSL_VERIFY);
}

TEST_F(LarkspanTest, SkipsKeepAlivesBeforeTheReply) {
  struct Case {
    const char* name;
    const char* faults;
    // Whether the reply is expected to carry a "type" key. A reply without one must be taken as
    // the answer, not skipped as a keep-alive.
    bool typed;
  };
  const Case kCases[] = {
      {"no keep-alive", "", true},
      {"three keep-alives", "keepalives=3\n", true},
      {"keep-alives then a reply without type", "keepalives=2\nreply_without_type=1\n", false},
      {"plain connection", "keepalives=1\n", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Faults(c.faults);
    // The row's name doubles as the switch here: TLS is turned off for the row called "plain
    // connection". Renaming that row would silently make it a second TLS case.
    client_.SetSSL(std::string(c.name) != "plain connection", false, "", "");
    // A new object for each row, so that a "type" left from the row before cannot decide the check
    // below.
    PObject reply;
    ASSERT_EQ(client_.RunProtocol(SCMD_QUERY_SERVER_INFO, Request("query_server_info"), reply), 0)
        << client_.GetLastErrorMessage();
    // A keep-alive handed back as the reply would fail here, because the database identity has to
    // come from the real answer.
    EXPECT_EQ(reply["database_serial"].asString().str(), server_->storage().database_id());
    EXPECT_EQ(reply.hasMember("type"), c.typed);
  }
}

// A server that sends keep-alives without end never holds the client: the
// wait for one reply ends after kMaxKeepAlives of them.
TEST_F(LarkspanTest, EndlessKeepAlivesEndTheRequest) {
  // A million is far above the limit of 1000, so the count can end the request long before the
  // server runs out. The other limit, with the default time-out of 10 seconds, is max(60, 6 * 10)
  // = 60 seconds.
  Faults("keepalives=1000000\n");
  client_.SetSSL(true, false, "", "");
  PObject reply;
  EXPECT_EQ(client_.RunProtocol(SCMD_QUERY_SERVER_INFO, Request("query_server_info"), reply), -1);
  // The time-out code has no client error of its own and falls under the general channel failure,
  // so the message is what tells this case from a lost connection.
  EXPECT_EQ(client_.GetLastError(), Larkspan::ERROR_CHANNEL_IO);
  EXPECT_EQ(client_.GetLastErrorMessage(), "no reply after the server's keep-alives");
  EXPECT_FALSE(reply.hasMember("database_serial"));
  Faults("");
}

TEST_F(LarkspanTest, ServerRefusalsBecomeClientErrors) {
  struct Case {
    const char* code;
    Larkspan::Error want;
  };
  // A code with its own entry gets that error; otherwise its class decides. 0x100C has no entry
  // and falls back to class 0x1000, ERROR_USER, while 0x8001 belongs to a class that is not listed
  // and becomes ERROR_SERVER.
  const Case kCases[] = {
      {"0x1004", Larkspan::ERROR_USER_PASSWORD},
      {"0x100C", Larkspan::ERROR_USER},
      {"0x8001", Larkspan::ERROR_SERVER},
      {"0x2001", Larkspan::ERROR_SESSION_INVALID},
      {"0xD001", Larkspan::ERROR_CHANNEL_IP_NOT_ALLOWED},
      {"0", Larkspan::ERROR_SERVER},  // still a refusal
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    Faults(std::string("error.query_server_info=") + c.code + "\n");
    PObject reply;
    // The exchange itself succeeds, since a refusal is a well-formed reply. It turns into a
    // failure when CheckReplyError looks at the "error" map, so code that calls RunProtocol
    // directly has to make both calls.
    ASSERT_EQ(client_.RunProtocol(SCMD_QUERY_SERVER_INFO, Request("query_server_info"), reply), 0);
    EXPECT_EQ(client_.CheckReplyError(reply), -1);
    EXPECT_EQ(client_.GetLastError(), c.want);
    EXPECT_EQ(client_.GetLastErrorMessage(), "protocol error, reason = 'refused by the fault plan'");
  }
}

TEST_F(LarkspanTest, SignsInWithCredentialsAndUsesTheSession) {
  PObject auth = Request("auth");
  client_.SetUser("alice", "wonder", "");
  client_.AppendAuthInfo(auth);
  // The one-time code was set to an empty text, so its key is left out of the request instead of
  // being sent empty.
  EXPECT_FALSE(auth.hasMember("otp"));
  PObject reply;
  ASSERT_EQ(client_.RunProtocol(SCMD_AUTH_2, auth, reply), 0);
  ASSERT_EQ(client_.CheckReplyError(reply), 0) << client_.GetLastErrorMessage();
  // The user name and password stay set in the client, which lets the next request show that a
  // session takes precedence over them.
  client_.SetSession(reply["session"].asString().str());

  PObject query = Request("query_user_info");
  client_.AppendAuthInfo(query);
  EXPECT_FALSE(query.hasMember("username")) << "a session alone authenticates";
  PObject user;
  ASSERT_EQ(client_.RunProtocol(SCMD_LIST_VIEW, query, user), 0);
  ASSERT_EQ(client_.CheckReplyError(user), 0) << client_.GetLastErrorMessage();
  Larkspan::UserInfo info;
  Larkspan::ReadUserInfo(user, &info);
  EXPECT_EQ(info.uid, 1000u);
  ASSERT_EQ(info.view_list.size(), 1u);
  EXPECT_EQ(info.view_list[0].privilege, Larkspan::PRIV_RW);

  // The session has to be emptied first. While one is set, AppendAuthInfo sends it alone, and the
  // wrong password would never reach the server.
  client_.SetSession("");
  client_.SetUser("alice", "wrong", "");
  // A new request is built because the earlier one already holds the correct password.
  PObject bad = Request("auth");
  client_.AppendAuthInfo(bad);
  ASSERT_EQ(client_.RunProtocol(SCMD_AUTH_2, bad, reply), 0);
  EXPECT_EQ(client_.CheckReplyError(reply), -1);
  EXPECT_EQ(client_.GetLastError(), Larkspan::ERROR_USER_PASSWORD);
}

TEST_F(LarkspanTest, RequestThroughTinyproxyReachesTheServer) {
  proxytest::TinyproxyPeer proxy;
  LARKSPAN_REQUIRE_PEER(proxy.Start(), "tinyproxy did not start");
  ProxyInfo info;
  info.use_proxy = true;
  info.proxy_ip = "127.0.0.1";
  info.proxy_port = proxy.port();
  info.auth_type = ProxyInfo::AUTH_NONE;
  client_.SetProxy(info);

  PObject reply;
  ASSERT_EQ(client_.RunProtocol(SCMD_QUERY_SERVER_INFO, Request("query_server_info"), reply), 0)
      << client_.GetLastErrorMessage();
  EXPECT_EQ(reply["server_id"].asString().str(), server_->storage().server_id());
  unsigned version = 0;
  std::string db, id;
  // The proxy setting stays in the client, so the plain connection test is run with it too, after
  // the TLS request above.
  ASSERT_EQ(client_.TestConnection(version, db, id), 0) << client_.GetLastErrorMessage();
  EXPECT_EQ(id, server_->storage().server_id());
}

TEST_F(LarkspanTest, DroppedReplyIsAChannelError) {
  Faults("drop_after_bytes=6\n");
  PObject reply;
  EXPECT_EQ(client_.RunProtocol(SCMD_QUERY_SERVER_INFO, Request("query_server_info"), reply), -1);
  EXPECT_EQ(client_.GetLastError(), Larkspan::ERROR_CHANNEL_IO);
  // The message names the receiving step, so connecting, the TLS upgrade and sending the request
  // had all succeeded before the connection was cut.
  EXPECT_EQ(client_.GetLastErrorMessage(), "stream error while receiving response");
}

TEST(LarkspanSettingsTest, EmptyAddressFailsBeforeConnecting) {
  Larkspan client;
  // Credentials are present, so the missing address is what fails. The port needs no setting
  // because it has a default.
  client.SetUser("alice", "wonder", "");
  // Recognisable starting values: the checks below show that a failed call leaves the outputs as
  // they were.
  unsigned version = 5;
  std::string db = "kept", id = "kept";
  EXPECT_EQ(client.TestConnection(version, db, id), -1);
  EXPECT_EQ(client.GetLastError(), Larkspan::ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(client.GetLastErrorMessage(), "missing server ip address");
  EXPECT_EQ(db, "kept");
  EXPECT_EQ(version, 5u);
}

TEST(LarkspanSettingsTest, CopyIsACleanClient) {
  Larkspan client;
  // Each setting differs from its default, so anything carried over to the copy would be a real
  // change. The address is the one that shows: with it copied, TestConnection would try to connect
  // instead of failing on the missing address.
  client.SetServer("10.0.0.1", 1234);  // never contacted
  client.SetTimeout(99);
  client.SetSSL(false, true, "h", "s");
  client.SetError(Larkspan::ERROR_SERVER, "x");
  Larkspan copy(client);
  EXPECT_EQ(copy.GetLastError(), Larkspan::ERROR_OK);
  unsigned v;
  std::string a, b;
  EXPECT_EQ(copy.TestConnection(v, a, b), -1);
  EXPECT_EQ(copy.GetLastErrorMessage(), "missing server ip address");
  // The copy holds its own error from the failed call above. Had the assignment taken over the
  // source's state, the message would now be "x".
  copy = client;
  EXPECT_EQ(copy.GetLastErrorMessage(), "missing server ip address") << "assignment changes nothing";
}

TEST(LarkspanErrorsTest, SettersMapCodes) {
  struct Case {
    const char* name;
    int which;  // 0 channel, 1 stream, 2 protocol
    int code;
    Larkspan::Error want;
    const char* message;
  };
  // Zero means opposite things by setter: for a channel code it is success and clears error and
  // message, for a protocol code it is still a refusal. Classes differ too: 0x5003 falls back to
  // ERROR_PROTOCOL, but 0x4004 becomes ERROR_SERVER because class 0x4000 has no general error.
  // Code -6 is tried with the stream setter, where it means bad input.
  const Case kCases[] = {
      {"channel verify", 0, -24, Larkspan::ERROR_CHANNEL_SSL_VERIFY, "m"},
      {"channel change", 0, -25, Larkspan::ERROR_CHANNEL_SSL_CHANGE, "m"},
      {"channel malformed", 0, -5, Larkspan::ERROR_PROTOCOL_MISMATCH, "m"},
      {"channel other", 0, -2, Larkspan::ERROR_CHANNEL_IO, "m"},
      {"channel zero clears", 0, 0, Larkspan::ERROR_OK, ""},
      {"stream input", 1, -6, Larkspan::ERROR_INVALID_ARGUMENT, "m"},
      {"stream malformed", 1, -5, Larkspan::ERROR_PROTOCOL_MISMATCH, "m"},
      {"stream other", 1, -2, Larkspan::ERROR_CHANNEL_IO, "m"},
      {"user class", 2, SPROTO_ERR_USER_RENAME, Larkspan::ERROR_USER, "protocol error, reason = 'm'"},
      {"password", 2, SPROTO_ERR_USER_PASSWD, Larkspan::ERROR_USER_PASSWORD, "protocol error, reason = 'm'"},
      {"view class", 2, SPROTO_ERR_NOT_MOUNTED, Larkspan::ERROR_VIEW, "protocol error, reason = 'm'"},
      {"view invalid", 2, SPROTO_ERR_VIEW_MISMATCH, Larkspan::ERROR_VIEW_INVALID, "protocol error, reason = 'm'"},
      {"system class is server", 2, 0x4004, Larkspan::ERROR_SERVER, "protocol error, reason = 'm'"},
      {"upload class is server", 2, SPROTO_ERR_UPLOAD_NOBASE, Larkspan::ERROR_SERVER, "protocol error, reason = 'm'"},
      {"no upload permission", 2, SPROTO_ERR_UPLOAD_NO_PERMISSION, Larkspan::ERROR_NO_UPLOAD_PERM, "protocol error, reason = 'm'"},
      {"version too high", 2, SPROTO_ERR_VERSION_TOO_HIGH, Larkspan::ERROR_PROTOCOL_VERSION_TOO_HIGH, "protocol error, reason = 'm'"},
      {"version class", 2, 0x5003, Larkspan::ERROR_PROTOCOL, "protocol error, reason = 'm'"},
      {"internal", 2, SPROTO_ERR_INTERNAL, Larkspan::ERROR_SERVER_INTERNAL, "protocol error, reason = 'm'"},
      {"conflict", 2, SPROTO_ERR_CONFLICT, Larkspan::ERROR_CONFLICT, "protocol error, reason = 'm'"},
      {"code zero is a refusal", 2, 0, Larkspan::ERROR_SERVER, "protocol error, reason = 'm'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Larkspan client;
    // An error is set beforehand so that a setter that does nothing is noticed, and so that the
    // row with channel code 0 has something to clear.
    client.SetError(Larkspan::ERROR_QUOTA, "before");
    if (c.which == 0) client.SetChannelError(c.code, "m");
    if (c.which == 1) client.SetStreamError(c.code, "m");
    if (c.which == 2) client.SetProtocolError(static_cast<unsigned>(c.code), "m");
    EXPECT_EQ(client.GetLastError(), c.want);
    EXPECT_EQ(client.GetLastErrorMessage(), c.message);
  }
}

// A peer that reads the 8-byte test header and answers with `answer`.
class ScriptedPeer {
 public:
  // The handler captures `this` and runs while the server does, so the object must stay where it
  // was created. `answer_` is filled before the body starts the server. The request is read first
  // because closing a TCP connection with unread input can reset it and lose the answer on the
  // way.
  explicit ScriptedPeer(std::string answer) : answer_(std::move(answer)) {
    (void)server_.Start([this](platform::sockets::Handle fd, int) {
      char header[8];
      size_t got = 0;
      // One receive may return fewer bytes than asked for, so the loop goes on until all 8 have
      // arrived. If the client closes early or the read fails, it stops and the answer is still
      // sent.
      while (got < sizeof header) {
        const long n = platform::sockets::Receive(fd, header + got, sizeof header - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      (void)platform::sockets::Send(fd, answer_.data(), answer_.size());
      (void)platform::sockets::Shutdown(fd);
    });
  }
  uint16_t port() const { return server_.port(); }

 private:
  std::string answer_;
  larkspan::testing::LoopbackServer server_;  // last: stopped before answer_ goes
};

// Builds the 8 bytes of a legacy header: four of magic, one of version, one of command and two of
// payload length, which stays 0.
std::string Header(uint32_t magic, uint8_t version, uint8_t command) {
  std::string h;
  // The highest byte goes first: 0x12345678 becomes 12 34 56 78. `shift` must be signed, because
  // the loop ends when it drops from 0 to -8.
  for (int shift = 24; shift >= 0; shift -= 8) h += static_cast<char>((magic >> shift) & 0xff);
  h += static_cast<char>(version);
  h += static_cast<char>(command);
  // The count form is needed; appending the literal "\0\0" would add nothing, since it reads as an
  // empty C string.
  h += std::string(2, '\0');
  return h;
}
// A one-byte section is the id followed directly by the value, with no length. The braces matter:
// with parentheses the two characters would be taken as a repeat count and a fill character.
std::string Byte(uint8_t id, uint8_t v) { return std::string{static_cast<char>(id), static_cast<char>(v)}; }
// A text section is the id, a two-byte length with the high byte first, then the text: 1023 is
// sent as 03 FF and 1024 as 04 00. The length is passed separately from the text and is not
// compared with it, and two bytes can hold at most 65535.
std::string Text(uint8_t id, const std::string& t, size_t announced) {
  std::string s{static_cast<char>(id), static_cast<char>(announced >> 8), static_cast<char>(announced & 0xff)};
  return s + t;
}

TEST(LarkspanTestConnectionTest, HandlesEveryAnswer) {
  const std::string ok_header = Header(PROTO_MAGIC, 70, 11);
  // The sections that follow the result, in the order the client reads them: protocol version
  // (28), database id (27), server id (29). The result section (1) is left out so that rows can
  // vary it.
  const std::string good_tail = Byte(28, 70) + Text(27, "db-1", 4) + Text(29, "srv-1", 5);
  struct Case {
    const char* name;
    std::string answer;
    int want;
    Larkspan::Error error;
    const char* message;
  };
  // The header's version byte is not checked, and the reported version comes from section 28.
  // Command 11 is required. The magic is judged as soon as four bytes are in, so "SSH-" is a
  // foreign peer, while the right magic followed by the end is a channel error. A text of 1023
  // bytes passes and one of 1024 is refused. A section with another id than expected is malformed
  // data, whereas a missing one is a channel failure.
  const Case kCases[] = {
      {"good answer", ok_header + Byte(1, 1) + good_tail, 0, Larkspan::ERROR_OK, ""},
      {"any version byte", Header(PROTO_MAGIC, 3, 11) + Byte(1, 1) + good_tail, 0, Larkspan::ERROR_OK, ""},
      {"command 12", Header(PROTO_MAGIC, 70, 12) + Byte(1, 1) + good_tail, -1, Larkspan::ERROR_PROTOCOL_MISMATCH,
       "invalid test response"},
      // A peer of another protocol: known by the first four bytes alone.
      {"wrong magic", Header(0x12345678, 70, 11), -1, Larkspan::ERROR_PROTOCOL_FOREIGN_PEER,
       "the peer does not speak this protocol"},
      {"an HTTP answer", "HTTP/1.1 400 Bad Request\r\n", -1, Larkspan::ERROR_PROTOCOL_FOREIGN_PEER,
       "the peer does not speak this protocol"},
      {"four foreign bytes and the end", "SSH-", -1, Larkspan::ERROR_PROTOCOL_FOREIGN_PEER,
       "the peer does not speak this protocol"},
      {"the magic and the end", Header(PROTO_MAGIC, 70, 11).substr(0, 4), -1, Larkspan::ERROR_CHANNEL_IO,
       "chennal error while receiving test header"},
      {"result 0", ok_header + Byte(1, 0) + good_tail, -1, Larkspan::ERROR_SERVER_INTERNAL,
       "server error during test connection"},
      {"database id of 1024 bytes", ok_header + Byte(1, 1) + Byte(28, 70) + Text(27, std::string(1024, 'd'), 1024),
       -1, Larkspan::ERROR_PROTOCOL_MISMATCH, "channel error while receiving database id section"},
      {"database id of 1023 bytes",
       ok_header + Byte(1, 1) + Byte(28, 70) + Text(27, std::string(1023, 'd'), 1023) + Text(29, "s", 1), 0,
       Larkspan::ERROR_OK, ""},
      {"sections out of order", ok_header + Byte(1, 1) + Text(27, "db-1", 4) + Byte(28, 70), -1,
       Larkspan::ERROR_PROTOCOL_MISMATCH, "channel error while receiving protocol version section"},
      {"connection closed early", ok_header + Byte(1, 1), -1, Larkspan::ERROR_CHANNEL_IO,
       "channel error while receiving protocol version section"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Declared before the client, so the client is gone before the peer stops.
    ScriptedPeer peer(c.answer);
    Larkspan client;
    client.SetServer("127.0.0.1", peer.port());
    unsigned version = 9;
    std::string db = "before", id = "before";
    EXPECT_EQ(client.TestConnection(version, db, id), c.want);
    EXPECT_EQ(client.GetLastError(), c.error);
    EXPECT_EQ(client.GetLastErrorMessage(), c.message);
    if (c.want == 0) {
      // The row with header version 3 expects 70 as well, which shows that the value is taken from
      // the section and not from the header.
      EXPECT_EQ(version, 70u);
      EXPECT_FALSE(id.empty());
    } else {
      EXPECT_EQ(db, "before") << "outputs are written only on success";
    }
  }
}

TEST(LarkspanRecordsTest, FileTypeRule) {
  // `is_dir` has three states: 1 and 0 are sent as true and false, and -1 leaves the key out. A
  // null `file_type` leaves that key out likewise.
  struct Case { const char* name; const char* file_type; int is_dir; SupportedFileType want; };
  // The text in "file_type" comes first and "is_dir" is used when there is no text. An entry with
  // "symlink" and is_dir true is therefore a link, and the node read from it does not count as a
  // directory.
  const Case kCases[] = {
      {"symlink wins over is_dir", "symlink", 1, SFT_SYMBOLIC_LINK},
      {"dir", "dir", -1, SFT_DIRECTORY},
      {"file", "file", -1, SFT_REGULAR_FILE},
      {"unknown text", "pipe", -1, SFT_UNKNOWN},
      {"is_dir true", nullptr, 1, SFT_DIRECTORY},
      {"is_dir false", nullptr, 0, SFT_REGULAR_FILE},
      {"neither", nullptr, -1, SFT_UNKNOWN},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PObject e;
    e["name"] = "x";
    if (c.file_type) e["file_type"] = c.file_type;
    if (c.is_dir >= 0) e["is_dir"] = c.is_dir == 1;
    EXPECT_EQ(Larkspan::ConvertFileType(e), c.want);
    const Larkspan::Node n = Larkspan::ReadNode(e, false);
    EXPECT_EQ(n.is_dir, c.want == SFT_DIRECTORY);
  }
}

TEST(LarkspanRecordsTest, ViewsLinksVersionsAndFilter) {
  struct ViewCase { const char* privilege; bool has_node; Larkspan::SharePrivilege want; };
  // The privilege text must match exactly, including case: "Read-Write" gives no privilege, the
  // same as an empty text.
  const ViewCase kViews[] = {
      {"read-write", true, Larkspan::PRIV_RW}, {"read-only", false, Larkspan::PRIV_RO},
      {"Read-Write", false, Larkspan::PRIV_NA}, {"", false, Larkspan::PRIV_NA},
  };
  for (const ViewCase& c : kViews) {
    SCOPED_TRACE(c.privilege);
    PObject e;
    e["view_id"] = uint64_t{42};
    if (c.has_node) e["node_id"] = uint64_t{7};
    e["privilege"] = c.privilege;
    const Larkspan::View v = Larkspan::ReadView(e);
    EXPECT_EQ(v.privilege, c.want);
    // Without a "node_id" the view's own id is used, so the rows that lack the key expect 42 and
    // not 0.
    EXPECT_EQ(v.node_id, c.has_node ? 7u : 42u);
    // The record itself starts at -1, but reading replaces that with 0 when the key is absent, so
    // -1 cannot be used to detect a missing version after ReadView.
    EXPECT_EQ(v.version, 0) << "a missing version reads as the conversion's zero";
  }

  struct PortCase { const char* text; uint32_t want; };
  // The port arrives as text and is read leniently: leading space and sign are skipped and reading
  // stops at the first character that is not a digit, so " +80x" gives 80. Text without digits
  // gives 0, not an error.
  const PortCase kPorts[] = {{"5001", 5001}, {" +80x", 80}, {"port", 0}, {"", 0}};
  for (const PortCase& c : kPorts) {
    SCOPED_TRACE(c.text);
    PObject reply;
    reply["host"]["external_port"] = c.text;
    Larkspan::DownloadLinkInfo link;
    Larkspan::ReadDownloadLinkInfo(reply, &link);
    EXPECT_EQ(link.host_external_port, c.want);
  }

  PObject item;
  item["file"]["hash"] = "h";
  item["unix_perm"]["uid"] = uint64_t{501};
  // The flag is sent as a number here, and any value other than 0 should count as removed, hence 2
  // instead of 1.
  item["is_removed"] = uint64_t{2};
  // The position 3 and the view id 9 come from the caller, because the reply element contains
  // neither.
  const Larkspan::VersionData v = Larkspan::ReadVersionData(item, 3, 9);
  EXPECT_EQ(v.version_idx, 3);
  EXPECT_EQ(v.view_id, 9u);
  EXPECT_EQ(v.unix_uid, 501u);
  EXPECT_TRUE(v.is_remove);

  PObject request;
  Larkspan::AppendSearchFilter(Larkspan::SearchNodeFilter(), &request);
  const PObject& c = request["search_criteria"];
  EXPECT_EQ(c["limit"].asUInt64(), 50u);
  // Zero values are sent too: the default offset and size bound appear as keys instead of being
  // left out, and the empty keyword goes out as a text.
  EXPECT_TRUE(c.hasMember("offset"));
  EXPECT_TRUE(c.hasMember("version_file_size_lower_bound"));
  EXPECT_TRUE(c["keyword"].isString());
  // This key is added when the file type is "folder", which the default filter does not ask for.
  // "list_removed" is present even though it is false, and it sits beside "search_criteria", not
  // inside it.
  EXPECT_FALSE(request.hasMember("list_dir_only"));
  EXPECT_TRUE(request.hasMember("list_removed"));
}

}  // namespace
