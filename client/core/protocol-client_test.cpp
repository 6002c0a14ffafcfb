// The engine's protocol client against the stand-in NAS over TLS on
// loopback: channel reuse within "alive", the header command by server
// build, body messages, the certificate rules, handshake failures,
// time-outs that erase the route, aborts, and a route through tinyproxy.
#include "client/core/protocol-client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "client/core/connection-manager.h"
#include "client/core/testing/standin-fixture.h"
#include "libquilcat/lib/bio/testing/forged-chain.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/protocol-builder.h"
#include "lib/testing/peers.h"
#include "lib/testing/wait.h"
#include "lib/utility-lock.h"
#include "quilproxy/lib/testing/proxy-peers.h"

namespace {

using enginetest::StandinTest;

// Bounds each wait on a future below. It decides pass or fail but not how long the test can run: a
// future from std::async blocks in its destructor until the task ends, so a test that gives up
// here still waits for its worker.
constexpr auto kCeiling = std::chrono::seconds(20);

// Fills in the header with the session held in `conn`, so `conn` must already have been read from
// the manager or linked. Callers may add members of their own to the result before sending it, as
// the body tests do with "reply_parts".
PObject Header(const char* action, const Connection& conn) {
  ProtocolFactory factory;
  factory.SetSession(conn.getConnectionInfo().session);
  PObject header;
  factory.BuildProtocol(action, header);
  return header;
}

class ProtocolClientTest : public StandinTest {};

// A connection just linked has no route: its first request has the route
// found and stored, then goes on over it and succeeds, without a second
// search. When no route is found it fails at once and sends nothing.
TEST_F(ProtocolClientTest, FirstRequestOfANewConnectionFindsTheRouteAndGoesOn) {
  struct Case {
    const char* name;
    const char* faults;
    // Also selects the branch below: 0 expects one handshake, one request and a stored route,
    // anything else expects that neither was sent.
    int want;
  };
  const Case kCases[] = {
      {"route found", "", 0},
      {"route test fails", "error.query_server_info=0x7000\n", ERR_IO},
  };
  uint64_t id = 60;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Faults(c.faults);
    const ConnectionInfo info = DirectConnection(++id);
    ConnectionManager& manager = ConnectionManager::getInstance();
    // Adds the connection straight to the manager instead of going through the fixture's Link,
    // which leaves its mode at METHOD_UNKNOWN. Without that the request would have no route to
    // find, so the mode is asserted before anything is sent.
    ASSERT_EQ(manager.add(info, ProxyInfo(), TunnelInfo()), 0);
    Connection conn;
    ASSERT_EQ(manager.get(info.conn_id, conn), 0);
    ASSERT_EQ(conn.getCurrentConnectionInfo().c_mode, AutoConnectResult::METHOD_UNKNOWN);
    // Not const, because operator[] is used on the counters: an action the server has not seen yet
    // is inserted and reads as 0.
    auto before = Counts();
    PObject reply;
    EXPECT_EQ(QueryUser(conn, &reply), c.want);
    auto after = Counts();
    const uint64_t sent = after.requests["query_user_info"] - before.requests["query_user_info"];
    const uint64_t handshakes = after.requests["connect"] - before.requests["connect"];
    Connection stored;
    // Reads the route from a connection fetched anew from the manager, since `conn` was obtained
    // before any route was found. This is what shows that the route was stored and not just used
    // for the one request.
    ASSERT_EQ(manager.get(info.conn_id, stored), 0);
    if (c.want == 0) {
      EXPECT_EQ(reply["uid"].asUInt32(), server_->accounts().Find("alice")->uid);
      EXPECT_EQ(sent, 1u);
      EXPECT_EQ(handshakes, 1u);
      EXPECT_EQ(stored.getCurrentConnectionInfo().c_mode, AutoConnectResult::METHOD_DIRECT_LAN);
      EXPECT_EQ(conn.getPool()->InUseCount(), 0u) << "the slot came back";
      // The next request reuses the channel the first one opened.
      ASSERT_EQ(QueryUser(stored), 0);
      EXPECT_EQ(Counts().requests["connect"], after.requests["connect"]);
    } else {
      EXPECT_EQ(sent, 0u);
      EXPECT_EQ(handshakes, 0u);
      EXPECT_EQ(stored.getCurrentConnectionInfo().c_mode, AutoConnectResult::METHOD_UNKNOWN);
    }
    manager.clear();
    Faults("");
  }
}

TEST_F(ProtocolClientTest, RequestsWithinAliveReuseTheChannel) {
  Connection conn;
  ASSERT_EQ(Link(DirectConnection(1), &conn), 0);
  ASSERT_EQ(QueryUser(conn), 0);
  // Taken after the first query, so the single "connect" covers linking and that query together.
  // The five queries that follow must leave it at 1 while "query_user_info" rises by exactly 5.
  auto before = Counts();
  EXPECT_EQ(before.requests["connect"], 1u);
  EXPECT_EQ(before.last_device_uuid, DeviceUUID::GetInstance().GetUUID().str());
  for (int i = 0; i < 5; ++i) {
    PObject reply;
    ASSERT_EQ(QueryUser(conn, &reply), 0);
    EXPECT_EQ(reply["uid"].asUInt32(), server_->accounts().Find("alice")->uid);
  }
  auto after = Counts();
  EXPECT_EQ(after.accepted_connections, before.accepted_connections) << "no new connection within alive";
  EXPECT_EQ(after.requests["connect"], 1u) << "no new handshake";
  EXPECT_EQ(after.requests["query_user_info"], before.requests["query_user_info"] + 5);
  EXPECT_GT(after.bytes_in, 0u);
  EXPECT_TRUE(conn.isConnected());
}

TEST_F(ProtocolClientTest, ReplyWithoutAliveClosesTheChannelAndTheNextRequestReconnects) {
  // With no seconds to keep it alive, the channel is closed after each reply. Three queries
  // therefore cost three accepted connections and three handshakes, where the previous test needed
  // none for five.
  Faults("alive=0\n");
  Connection conn;
  ASSERT_EQ(Link(DirectConnection(1), &conn), 0);
  auto before = Counts();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(QueryUser(conn), 0);
  auto after = Counts();
  EXPECT_EQ(after.accepted_connections, before.accepted_connections + 3);
  EXPECT_EQ(after.requests["connect"], before.requests["connect"] + 3);
  EXPECT_FALSE(conn.isConnected2());
}

TEST_F(ProtocolClientTest, KeepAlivesBeforeTheReplyAreSkipped) {
  Connection conn;
  ASSERT_EQ(Link(DirectConnection(1), &conn), 0);
  // The second set also drops the type from the real reply, so the skipping must stop at a header
  // that has no type at all. The "uid" member shows that the reply itself was read and not one of
  // the keep-alives.
  for (const char* faults : {"keepalives=2\n", "keepalives=3\nreply_without_type=1\n"}) {
    SCOPED_TRACE(faults);
    Faults(faults);
    PObject reply;
    ASSERT_EQ(QueryUser(conn, &reply), 0);
    EXPECT_NE(reply["type"].asString(), ustring("keep_alive"));
    EXPECT_TRUE(reply.hasMember("uid"));
  }
}

// Keep-alives without end: the request ends after kMaxKeepAlives of them.
TEST_F(ProtocolClientTest, EndlessKeepAlivesEndTheRequest) {
  Connection conn;
  ASSERT_EQ(Link(DirectConnection(1), &conn), 0);
  // A thousand times kMaxKeepAlives, so the reply is never reached within the limit.
  Faults("keepalives=1000000\n");
  PObject reply;
  EXPECT_EQ(QueryUser(conn, &reply), ERR_TIMEOUT);
  EXPECT_FALSE(reply.hasMember("uid"));
  Faults("");
  // Uses the same connection on purpose. If the failed request's channel were kept for reuse, its
  // unread keep-alives would be taken for the start of this reply.
  EXPECT_EQ(QueryUser(conn, &reply), 0) << "the next request gets its reply";
}

TEST_F(ProtocolClientTest, HeaderCommandFollowsTheServerBuild) {
  struct Case {
    const char* name;
    int32_t build;
    const char* action;
    int want_command;
  };
  // 3199 and 3200 lie on either side of kFirstBuildWithGenericCommand, so "upload" changes from 23
  // to 1 between them. "rename" and "long_poll" get 1 even from build 3100, because an action
  // outside the table falls back to 1.
  const Case kCases[] = {
      {"upload to build 3199", 3199, "upload", 23},
      {"upload to build 3200", 3200, "upload", 1},
      {"rename to build 3100", 3100, "rename", 1},
      {"long_poll to build 3100", 3100, "long_poll", 1},
      {"rename to build 4421", 4421, "rename", 1},
  };
  uint64_t id = 10;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Faults("build=" + std::to_string(c.build) + "\n");
    Connection conn;
    ASSERT_EQ(Link(DirectConnection(++id, c.build), &conn), 0);
    PStream stream;
    ProtocolClient client(&stream, conn);
    EXPECT_EQ(client.CommandFor(c.action), c.want_command);
    // The server counts requests under action and received command, for example "upload.23".
    // CommandFor is thus checked twice: by its return value, and by what really arrived in the
    // packet header.
    const std::string key = std::string(c.action) + "." + std::to_string(c.want_command);
    const uint64_t before = Counts().requests_by_command[key];
    PObject reply;
    ASSERT_EQ(client.Request(Header(c.action, conn), reply, 30), 0);
    EXPECT_EQ(Counts().requests_by_command[key], before + 1) << key;
    // The handshake of an old server goes out under its own commands.
    const int ssl = c.build < 3200 ? 22 : 1;
    const int connect = c.build < 3200 ? 14 : 1;
    EXPECT_GE(Counts().requests_by_command["encrypt_channel." + std::to_string(ssl)], 1u);
    EXPECT_GE(Counts().requests_by_command["connect." + std::to_string(connect)], 1u);
    ConnectionManager::getInstance().clear();
  }
}

TEST_F(ProtocolClientTest, BodyGoesOutAsFlaggedMessagesJoinedByTheServer) {
  Connection conn;
  ASSERT_EQ(Link(DirectConnection(1), &conn), 0);
  PObject first, second, third, only;
  first["first"] = "a";
  second["second"] = "b";
  third["third"] = "c";
  only["only"] = "d";
  // Makes an array value from its elements. `array({})` is an empty array, which is a different
  // value from the null PObject of the "no body" case, yet both must send no body message.
  auto array = [](PObject::array_type elements) {
    PObject value;
    value = elements;
    return value;
  };
  struct Case {
    const char* name;
    PObject body;
    // The "body-continue" flags in order of arrival, joined by commas. Three elements give
    // "1,1,0", a single map is one message with "0", and a request without body messages leaves
    // the string empty.
    const char* want_flags;
    std::vector<const char*> want_members;
  };
  const Case kCases[] = {
      {"three maps", array({first, second, third}), "1,1,0", {"first", "second", "third"}},
      {"one map", only, "0", {"only"}},
      {"no body", PObject(), "", {}},
      {"an empty array", array({}), "", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PStream stream;
    ProtocolClient client(&stream, conn);
    PObject reply, reply_body;
    ASSERT_EQ(client.Request(Header("echo_body", conn), c.body, reply, reply_body, 30), 0);
    EXPECT_EQ(Counts().body_flags["echo_body"], c.want_flags);
    for (const char* key : c.want_members) EXPECT_TRUE(reply.hasMember(key)) << key;
    // The expectation hangs on the text of the case's name, so renaming "one map" means changing
    // it here too. In the other cases the member must be missing, which shows that no body is
    // carried over from another request.
    EXPECT_EQ(reply.hasMember("only"), std::string(c.name) == "one map");
  }
}

TEST_F(ProtocolClientTest, ReplyBodyMessagesAreJoined) {
  Connection conn;
  ASSERT_EQ(Link(DirectConnection(1), &conn), 0);
  struct Case {
    const char* name;
    uint64_t parts;
    bool want_array;
  };
  const Case kCases[] = {
      {"no body messages", 0, false},
      {"one body message is the body", 1, false},
      {"two body messages are an array", 2, true},
      {"five body messages", 5, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Puts a keep-alive ahead of the replies that have body messages, so that skipping it must not
    // disturb the joining of the messages after it.
    Faults(c.parts > 0 ? "keepalives=1\n" : "");
    PObject header = Header("echo_body", conn);
    header["reply_parts"] = c.parts;
    PStream stream;
    ProtocolClient client(&stream, conn);
    PObject reply, reply_body;
    ASSERT_EQ(client.Request(header, PObject(), reply, reply_body, 30), 0);
    // A single body message is handed over as it is, not as an array of one. A caller that expects
    // a list has to handle both forms, and an empty value when no message came.
    EXPECT_EQ(reply_body.isArray(), c.want_array);
    if (c.parts == 0) EXPECT_TRUE(reply_body.isEmpty());
    if (c.parts == 1) EXPECT_EQ(reply_body["part"].asUInt64(), 0u);
    if (c.want_array) {
      // Asserted, not just expected, because the loop below indexes up to `parts`. Each "part"
      // equals its index, so the loop also proves that the messages keep their order.
      ASSERT_EQ(reply_body.asArray().size(), c.parts);
      for (uint64_t i = 0; i < c.parts; ++i) EXPECT_EQ(reply_body.asArray()[i]["part"].asUInt64(), i);
    }
  }
}

// One budget bounds the whole reply, not each message: fifty small body
// messages, each far inside the stream's limits, pass a budget that holds
// them all and fail one that does not (in bytes or in values).
TEST_F(ProtocolClientTest, ReplyBudgetBoundsTheWholeReply) {
  Connection conn;
  ASSERT_EQ(Link(DirectConnection(1), &conn), 0);
  struct Case {
    const char* name;
    uint64_t bytes;
    uint32_t values;
    int want;
  };
  // Spread over 50 messages, 100 values leave 2 for each and 1500 bytes leave 30 for each. Each
  // failing case is tight in one measure and has the passing case's amount of the other, so the
  // failure can be put down to that one.
  const Case kCases[] = {
      {"within the budget", 1u << 20, 10000, 0},
      {"values past the budget", 1u << 20, 100, ERR_SYS},
      {"bytes past the budget", 1500, 10000, ERR_SYS},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PObject header = Header("echo_body", conn);
    header["reply_parts"] = uint64_t{50};
    PStream stream;
    ProtocolClient client(&stream, conn);
    client.SetReplyBudget(c.bytes, c.values);
    PObject reply, reply_body;
    EXPECT_EQ(client.Request(header, PObject(), reply, reply_body, 30), c.want);
    if (c.want == 0) EXPECT_EQ(reply_body.asArray().size(), 50u);
    // The stream is borrowed and may serve further requests, so a reply's budget must not stay
    // behind in its limits. This is checked after the failed replies as well as the good one.
    EXPECT_EQ(stream.GetLimits().max_values, PStream::Limits().max_values) << "the stream's own limits come back";
  }
}

TEST_F(ProtocolClientTest, LoginTokenIsMaskedInTheLog) {
  const std::string levels = dir_.path() + "/levels";
  // The temporary stream is closed at the end of this statement, so the levels are on disk before
  // the logger is pointed at the file.
  std::ofstream(levels) << "proto_client_debug=7\nconnection_debug=7\n";
  ASSERT_EQ(Logger::Initialize(Logger::STDERR_LOGGER, "", ustring(levels)), 0);
  ::testing::internal::CaptureStderr();
  Connection conn;
  // The results are kept and asserted only after the capture has ended and the levels are back at
  // 4. An ASSERT here would return from the test at once and leave stderr captured and the logger
  // verbose for the tests that follow.
  const int linked = Link(DirectConnection(1), &conn);
  const int queried = QueryUser(conn);
  const std::string log = ::testing::internal::GetCapturedStderr();
  std::ofstream(levels) << "proto_client_debug=4\nconnection_debug=4\n";
  ASSERT_EQ(Logger::Initialize(Logger::STDERR_LOGGER, "", ustring(levels)), 0);
  ASSERT_EQ(linked, 0);
  ASSERT_EQ(queried, 0);
  // This check and the next prove that the requests really were logged. Without them the search
  // for the token would also succeed on an empty log.
  EXPECT_NE(log.find("Send Request header"), std::string::npos);
  EXPECT_NE(log.find("\"connect\""), std::string::npos) << "the sign-in request is logged";
  EXPECT_EQ(log.find(session_), std::string::npos) << "the token never appears";
}

TEST_F(ProtocolClientTest, CertificateRulesDecideWhetherTheSessionIsSent) {
  LARKSPAN_REQUIRE_PROGRAM("openssl");
  const CertificatePin own_pin = Pin();
  ASSERT_FALSE(own_pin.signature.empty());
  ASSERT_FALSE(own_pin.sha256.empty());
  // A pin counts only with both parts. With the hash missing the result is ERR_SSL_VERIFY_FAIL,
  // even where untrusted certificates are allowed; a full pin that does not match the certificate
  // gives ERR_SSL_CHANGE instead.
  const CertificatePin signature_only{own_pin.signature, ""};
  std::string wrong_cert, wrong_key, other_cert, other_key;
  ASSERT_TRUE(enginetest::MakeCertificate(dir_.path(), "wrong-host", "wrong.example", &wrong_cert, &wrong_key));
  ASSERT_TRUE(enginetest::MakeCertificate(dir_.path(), "other", "127.0.0.1", &other_cert, &other_key));
  // The stand-in's own certificate with another key, and an issuer whose
  // key makes the genuine signature verify over it.
  const std::string forged_cert = dir_.path() + "/forged-chain.pem", forged_key = dir_.path() + "/forged.key";
  ASSERT_TRUE(cat::testing::WriteEcdsaForgedChain(server_->cert_path(), forged_cert, forged_key));

  struct Case {
    const char* name;
    const std::string* cert;  // null: the stand-in's own
    bool allow_untrust;
    bool empty_server_name;
    const CertificatePin* pin;   // null: none
    int want;
  };
  const Case kCases[] = {
      {"host name matches", nullptr, false, false, nullptr, 0},
      {"wrong host name", &wrong_cert, false, false, nullptr, ERR_SSL_VERIFY_FAIL},
      {"empty server name without a pin", nullptr, false, true, nullptr, ERR_SSL_VERIFY_FAIL},
      {"empty server name with the pin", nullptr, false, true, &own_pin, 0},
      {"empty server name, the signature without its hash", nullptr, false, true, &signature_only,
       ERR_SSL_VERIFY_FAIL},
      {"untrusted allowed, the signature without its hash", nullptr, true, false, &signature_only,
       ERR_SSL_VERIFY_FAIL},
      {"untrusted allowed, first use", &other_cert, true, false, nullptr, 0},
      {"swapped certificate with a stored pin", &other_cert, true, false, &own_pin, ERR_SSL_CHANGE},
      {"forged chain for the stored pin", &forged_cert, true, false, &own_pin, ERR_SSL_CHANGE},
      {"forged chain, relay route (empty server name)", &forged_cert, false, true, &own_pin, ERR_SSL_CHANGE},
  };
  uint64_t id = 20;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Finds the key by comparing the certificate's address, so a new certificate in the table
    // needs a branch of its own here. For a null `cert` this yields `other_key`, which the next
    // line then does not use.
    const std::string& key = c.cert == &wrong_cert ? wrong_key : c.cert == &forged_cert ? forged_key : other_key;
    StartServer(c.cert ? *c.cert : "", c.cert ? key : "");
    ConnectionInfo info = DirectConnection(++id);
    info.ssl_allow_untrust = c.allow_untrust;
    if (c.empty_server_name) info.server_name = "";
    if (c.pin) {
      info.ssl_signature = c.pin->signature;
      info.ssl_certificate_sha256 = c.pin->sha256;
    }
    EXPECT_EQ(Outcome(info), c.want);
    const auto counts = Counts();
    // Compares a total and not a difference, so it relies on the server started for this case
    // having counted no "connect" of an earlier one.
    EXPECT_EQ(counts.requests.count("connect") != 0, c.want == 0) << "the session only after a good certificate";
    ConnectionManager::getInstance().clear();
  }
}

TEST_F(ProtocolClientTest, HandshakeFailures) {
  struct Case {
    const char* name;
    const char* faults_at_link;
    const char* faults_later;
    int want;
  };
  // Linking has to succeed before the later handshake can fail, hence two sets of faults for each
  // case. Each row ends in a different error code, so a failure at the wrong step shows up as the
  // wrong code.
  const Case kCases[] = {
      {"changed build", "alive=0\n", "alive=0\nbuild=4422\n", ERR_BUILD_NUM_CHANGED},
      {"connect without alive", "", "connect_without_alive=1\n", ERR_IO},
      {"session refused", "", "error.connect=0x2001\n", ERR_AUTH},
      {"encryption refused", "", "error.encrypt_channel=0x5001\n", ERR_VERSION},
  };
  uint64_t id = 30;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Faults(c.faults_at_link);
    ConnectionInfo info = DirectConnection(++id);
    Connection conn;
    ASSERT_EQ(Link(info, &conn), 0);
    Faults(c.faults_later);
    // Linking may leave a live channel in the pool. A request that reused it would skip the
    // handshake and never meet the fault.
    conn.getPool()->reset(Connection::kPoolCapacity);  // every channel needs a new handshake
    const uint64_t users_before = Counts().requests["query_user_info"];
    EXPECT_EQ(QueryUser(conn), c.want);
    EXPECT_EQ(Counts().requests["query_user_info"], users_before) << "the request itself is never sent";
    ConnectionManager::getInstance().clear();
    Faults("");
  }
}

TEST_F(ProtocolClientTest, ReceiveTimeOutErasesTheRouteOnlyWithAServerName) {
  const CertificatePin pin = Pin();
  struct Case {
    const char* name;
    bool empty_server_name;
    bool want_route_erased;
  };
  const Case kCases[] = {
      {"server name set", false, true},
      {"empty server name", true, false},
  };
  uint64_t id = 40;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Clears the delay left by the previous case, which would otherwise slow down the linking of
    // this one.
    Faults("");
    ConnectionInfo info = DirectConnection(++id);
    // Without a server name the certificate is accepted only by its pin. Leaving the pin out would
    // end in ERR_SSL_VERIFY_FAIL and the time-out would never be reached.
    if (c.empty_server_name) {
      info.server_name = "";
      info.ssl_signature = pin.signature;
      info.ssl_certificate_sha256 = pin.sha256;
    }
    Connection conn;
    ASSERT_EQ(Link(info, &conn), 0);
    // The channel counts its time-out in whole seconds: 1 s waits up to 3.
    Faults("delay_ms=4000\n");
    // The 4 s delay outlasts the 3 s that a time-out of 1 can take. A channel that times out gives
    // ERR_IO; ERR_TIMEOUT is kept for replies that exceed the bounds on keep-alives and total
    // wait.
    EXPECT_EQ(QueryUser(conn, nullptr, /*timeout=*/1), ERR_IO);
    Connection stored;
    ASSERT_EQ(ConnectionManager::getInstance().get(info.conn_id, stored), 0);
    EXPECT_EQ(stored.getCurrentConnectionInfo().c_mode == AutoConnectResult::METHOD_UNKNOWN, c.want_route_erased);
  }
}

TEST_F(ProtocolClientTest, AbortDuringAReceiveEndsTheRequestAndKeepsTheRoute) {
  ConnectionInfo info = DirectConnection(1);
  Connection conn;
  ASSERT_EQ(Link(info, &conn), 0);
  Faults("delay_ms=4000\n");
  const uint64_t before = Counts().requests["query_user_info"];
  // Declared before the future, so it is destroyed after it. The future's destructor waits for the
  // worker, which keeps the flag valid for the client even when an assertion below leaves the test
  // early.
  int flag = 0;
  auto request = std::async(std::launch::async, [&] {
    PStream stream;
    ProtocolClient client(&stream, conn);
    client.SetAbortFlag(&flag);
    PObject reply;
    return client.Request(Header("query_user_info", conn), reply, 60);
  });
  // Abort once the server holds the request.
  const auto deadline = std::chrono::steady_clock::now() + kCeiling;
  // Setting the flag before the server has counted the request could end it while connecting or
  // sending, and the receive would go untested. The 4 s delay then leaves time to set the flag
  // while the client is waiting.
  while (Counts().requests["query_user_info"] == before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  // Written atomically because the worker thread reads the flag meanwhile. Relaxed order is
  // enough, as no other data is handed over through it.
  __atomic_store_n(&flag, 1, __ATOMIC_RELAXED);
  ASSERT_EQ(request.wait_for(kCeiling), std::future_status::ready);
  EXPECT_EQ(request.get(), ERR_INT);
  Connection stored;
  ASSERT_EQ(ConnectionManager::getInstance().get(info.conn_id, stored), 0);
  // Unlike a receive time-out with a server name, an abort says nothing about the route, so the
  // stored one must survive.
  EXPECT_NE(stored.getCurrentConnectionInfo().c_mode, AutoConnectResult::METHOD_UNKNOWN);
  EXPECT_EQ(conn.getPool()->InUseCount(), 0u) << "the slot came back";
}

TEST_F(ProtocolClientTest, ConcurrentRequestsShareFiveChannels) {
  Connection conn;
  ASSERT_EQ(Link(DirectConnection(1), &conn), 0);
  const uint64_t accepted = Counts().accepted_connections;
  std::vector<std::future<int>> workers;
  for (int t = 0; t < 6; ++t) {
    // Each worker gets its own copy of the connection, and the copies share one pool. With six
    // workers and fewer slots, a request may have to wait for a slot to come back, and all 60
    // requests must still succeed.
    workers.push_back(std::async(std::launch::async, [this, conn]() mutable {
      for (int i = 0; i < 10; ++i) {
        if (int rc = QueryUser(conn); rc != 0) return rc;
      }
      return 0;
    }));
  }
  for (auto& w : workers) {
    ASSERT_EQ(w.wait_for(kCeiling), std::future_status::ready);
    EXPECT_EQ(w.get(), 0);
  }
  // An upper bound, as the number of channels opened depends on timing. Sixty requests may open no
  // more than one channel per slot.
  EXPECT_LE(Counts().accepted_connections, accepted + Connection::kPoolCapacity);
  EXPECT_EQ(conn.getPool()->InUseCount(), 0u);
}

TEST_F(ProtocolClientTest, RouteThroughTinyproxy) {
  LARKSPAN_REQUIRE_PROGRAM("tinyproxy");
  proxytest::TinyproxyPeer proxy;
  LARKSPAN_REQUIRE_PEER(proxy.Start(), "tinyproxy did not start");
  ProxyInfo proxy_info;
  proxy_info.use_proxy = true;
  proxy_info.proxy_ip = "127.0.0.1";
  proxy_info.proxy_port = proxy.port();
  proxy_info.auth_type = ProxyInfo::AUTH_NONE;
  ConnectionInfo info = DirectConnection(1);
  info.c_mode = AutoConnectResult::METHOD_PROXY_LAN;
  Connection conn;
  ASSERT_EQ(Link(info, &conn, proxy_info), 0);
  EXPECT_TRUE(AutoConnectResult::IsProxyConnect(conn.getCurrentConnectionInfo().c_mode));
  EXPECT_EQ(conn.getCurrentProxyInfo().proxy_port, proxy.port());
  PObject reply;
  ASSERT_EQ(QueryUser(conn, &reply), 0);
  EXPECT_TRUE(reply.hasMember("uid"));
}

// The workers' replies in flight share one budget. Two actions answer with
// 24 body messages of 64 KiB each (1.5 MiB); the first one's reply is held
// by the stand-in after its first megabyte, which its client has taken
// from a shared budget of 2 MiB: the second reply, beside it, finds too
// little left and fails, where alone it would pass. Once the first is let
// go it arrives whole, and the second then does too; nothing stays taken.
class SharedReplyBudgetTest : public StandinTest {
 protected:
  void RegisterActions(nas::NasServer& server) override {
    // Two names for one handler, because the hold is set by action name: "held_bulk" can be
    // stopped midway while "other_bulk" runs freely with a reply of the same size.
    for (const char* action : {"held_bulk", "other_bulk"}) {
      server.RegisterAction(action, {false, [](const nas::ActionContext&, const PObject&, PObject* reply,
                                                std::string*) {
                                        PObject::array_type parts;
                                        const std::string bulk(kPartBytes, 'p');
                                        for (int i = 0; i < kParts; ++i) {
                                          PObject part;
                                          PObject::buffer_type buffer;
                                          (void)buffer.assign(bulk.data(), bulk.size());
                                          part["bulk"] = buffer;
                                          parts.push_back(part);
                                        }
                                        (*reply)["@body"] = parts;
                                        return 0u;
                                      }});
    }
  }
  static constexpr int kParts = 24;
  static constexpr size_t kPartBytes = 64u << 10;

  // One request of `action` over `conn` taking from `budget`; the reply's
  // body messages in `*parts`.
  static int Bulk(Connection conn, const char* action, SharedReplyBudget* budget, size_t* parts) {
    PStream stream;
    ProtocolClient client(&stream, conn);
    // The default budget is 320 MiB (256 + 64), which two replies of 1.5 MiB would never exhaust.
    client.SetSharedReplyBudget(budget);
    PObject reply, reply_body;
    const int rc = client.Request(Header(action, conn), PObject(), reply, reply_body, 60);
    *parts = reply_body.isArray() ? reply_body.asArray().size() : 0;
    return rc;
  }
};

TEST_F(SharedReplyBudgetTest, RepliesInFlightShareOneBudget) {
  Connection conn;
  ASSERT_EQ(Link(DirectConnection(1), &conn), 0);
  SharedReplyBudget budget(2u << 20);
  Faults("hold_after_bytes.held_bulk=1000000\n");
  size_t held_parts = 0;
  // The worker writes `held_parts` through a reference, so it may be read only after `held.get()`
  // has returned.
  auto held = std::async(std::launch::async, [&] { return Bulk(conn, "held_bulk", &budget, &held_parts); });
  // Waits until the first reply holds at least 900,000 of the 2,097,152 bytes. At most 1,197,152
  // are then left, less than the 1,572,864 bytes of bulk data in the second reply, so the second
  // must fail however the threads are timed.
  ASSERT_TRUE(larkspan::testing::WaitFor([&] { return budget.in_use_bytes() >= 900000; }, 60000))
      << budget.in_use_bytes();

  size_t other_parts = 0;
  EXPECT_EQ(Bulk(conn, "other_bulk", &budget, &other_parts), ERR_SYS) << "the budget is in use";
  // The peak stays within the size even after a refusal: a reply that does not fit is turned away
  // before its bytes are counted as taken.
  EXPECT_LE(budget.peak_bytes(), budget.size_bytes());

  Faults("");
  ASSERT_EQ(held.wait_for(kCeiling * 3), std::future_status::ready);
  EXPECT_EQ(held.get(), 0);
  EXPECT_EQ(held_parts, static_cast<size_t>(kParts));
  EXPECT_EQ(budget.in_use_bytes(), 0u) << "a handled reply gives back what it took";
  // The same request that failed above now passes, which shows that the other reply's share caused
  // the failure and not a limit of its own.
  EXPECT_EQ(Bulk(conn, "other_bulk", &budget, &other_parts), 0);
  EXPECT_EQ(other_parts, static_cast<size_t>(kParts));
  EXPECT_EQ(budget.in_use_bytes(), 0u);
  EXPECT_LE(budget.peak_bytes(), budget.size_bytes());
}

// Every client takes from the engine's one budget unless told otherwise,
// and gives back what it took.
TEST_F(ProtocolClientTest, RequestsTakeFromTheEnginesBudget) {
  Connection conn;
  ASSERT_EQ(Link(DirectConnection(1), &conn), 0);
  SharedReplyBudget& engine = ProtocolClient::EngineReplyBudget();
  EXPECT_EQ(engine.size_bytes(), ProtocolClient::kSharedReplyBytes);
  // The engine's budget is shared by the whole process, so earlier tests may already have raised
  // its peak. Only a lower bound can be checked for it, while the bytes in use must be exactly 0
  // once no request is running.
  const uint64_t peak_before = engine.peak_bytes();
  PObject reply;
  ASSERT_EQ(QueryUser(conn, &reply), 0);
  EXPECT_GT(engine.peak_bytes(), 0u);
  EXPECT_GE(engine.peak_bytes(), peak_before);
  EXPECT_EQ(engine.in_use_bytes(), 0u);
}

}  // namespace
