// Request envelope golden bytes, the request runner against a loopback
// stand-in server (keep-alive replies, a final reply without "type",
// failures), the argument checks, the TLS requests, the channel choice and
// the server error-code map.
#include "lib/protocol/proto-client.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lib/channel/proxy-channel.h"
#include "lib/channel/tunnel-channel.h"
#include "lib/hex.h"
#include "lib/platform/socket.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/memory-stream-io.h"
#include "lib/protocol/proto-common.h"
#include "lib/protocol/protocol-builder.h"
#include "libquilcat/lib/io/testing/loopback-pair.h"

namespace {

using cat::testing::LoopbackPair;
using cat::testing::SendAll;

std::string Encode(const PObject& value) {
  MemoryStreamIO io;
  PStream stream;
  EXPECT_EQ(stream.Send(io, value), 0);
  return io.output();
}

using larkspan::ToHex;

std::string TextValue(const std::string& s) {
  return std::string("\x10\x00", 2) + static_cast<char>(s.size()) + s;
}

TEST(ProtocolFactoryTest, EnvelopeGoldenBytes) {
  ProtocolFactory factory;
  factory.SetVersionBuilderNumber(3100);  // not used: the agent is this client
  PObject request;
  factory.BuildProtocol("list", request);
  // map: action, agent {platform, type, version {build, major, mini, minor}}
  const std::string want = std::string("\x42") + TextValue("action") + TextValue("list") + TextValue("agent") +
                           "\x42" + TextValue("platform") + TextValue("Windows") + TextValue("type") +
                           TextValue("backup") + TextValue("version") + "\x42" + TextValue("build") +
                           std::string("\x01\x02\x11\x45", 4) + TextValue("major") + std::string("\x01\x01\x04", 3) +
                           TextValue("mini") + std::string("\x01\x01\x08", 3) + TextValue("minor") +
                           std::string("\x01\x01\x02", 3) + "\x40\x40\x40";
  EXPECT_EQ(ToHex(Encode(request)), ToHex(want));
  EXPECT_FALSE(request["_agent"].hasMember("device_uuid"));
}

TEST(ProtocolFactoryTest, HeaderMembersOnlyWhenSet) {
  struct Case {
    const char* name;
    uint64_t view, root;
    const char* session;
    const char* uuid;
    bool want_view, want_session, want_node, want_uuid;
  };
  const Case kCases[] = {
      {"nothing set", 0, 0, "", "", false, false, false, false},
      {"view and session, no root", 5, 0, "tok", "", true, true, false, false},
      {"root and device", 0, 9, "", "0123-uuid", false, false, true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ProtocolFactory f;
    f.SetViewId(c.view);
    f.SetRootId(c.root);
    f.SetSession(c.session);
    f.SetDeviceUUID(c.uuid);
    PObject request;
    request["path"] = "/a";
    request["_action"] = "overwritten";
    f.BuildProtocol("upload", request);
    EXPECT_EQ(request.hasMember("view_id"), c.want_view);
    EXPECT_EQ(request.hasMember("session"), c.want_session);
    EXPECT_EQ(request.hasMember("node_id"), c.want_node);
    EXPECT_EQ(request["_agent"].hasMember("device_uuid"), c.want_uuid);
    if (c.want_view) {
      EXPECT_EQ(request["view_id"].asUInt64(), c.view);
    }
    if (c.want_node) {
      EXPECT_EQ(request["node_id"].asUInt64(), c.root);
    }
    EXPECT_EQ(request["path"].asString(), "/a");
    EXPECT_EQ(request["_action"].asString(), "upload");
    EXPECT_EQ(request["_agent"]["version"]["build"].asUInt64(), 4421u);
  }
}

// Our channel on one end of a loopback connection; a stand-in server with
// its own channel and stream on the other, run on a thread.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pair_.ok());
    ASSERT_EQ(client_.Open(pair_.client, false), 0);
    pair_.client = -1;
    client_.SetTimeout(10);  // a hang shows as a failure, not a stuck test
    ASSERT_EQ(server_.Open(pair_.server, false), 0);
    pair_.server = -1;
  }
  void TearDown() override {
    client_.Close();
    if (thread_.joinable()) thread_.join();
    server_.Close();
  }
  // The server reads one header and one request, then writes `replies`
  // (encoded messages) and, when `close_after`, closes.
  void Serve(std::vector<std::string> replies, bool close_after = false) {
    thread_ = std::thread([this, replies, close_after] {
      uint16_t length = 0;
      uint8_t version = 0;
      if (ProtoReadHeader(server_, length, command_, version) != 0) return;
      PStream stream;
      if (stream.Recv(server_, request_) != 0) return;
      for (const std::string& r : replies) {
        if (server_.Write(r.data(), r.size()) != 0) return;
      }
      (void)server_.FlushWrite(0);
      if (close_after) server_.Close();
    });
  }
  PObject Reply(const char* type, const char* key, uint64_t value) {
    PObject m;
    if (type != nullptr) m["type"] = type;
    m[key] = value;
    return m;
  }

  LoopbackPair pair_;
  Channel client_{81920};
  Channel server_{81920};
  std::thread thread_;
  uint8_t command_ = 0;
  PObject request_;
};

TEST_F(RunnerTest, SkipsKeepAlivesAndMergesTheFinalReply) {
  Serve({Encode(Reply("keep_alive", "n", 1)), Encode(Reply("keep_alive", "n", 2)), Encode(Reply("list", "x", 7))});
  PStream stream;
  PObject request;
  request["_action"] = "list";
  PObject reply;
  ASSERT_EQ(RunProtocol(client_, stream, SCMD_LIST, request, reply), 0);
  EXPECT_EQ(reply["type"].asString(), "list");
  EXPECT_EQ(reply["x"].asUInt64(), 7u);
  thread_.join();
  EXPECT_EQ(command_, SCMD_LIST);
  EXPECT_EQ(request_["action"].asString() + request_["_action"].asString(), "list");
}

TEST_F(RunnerTest, FinalReplyWithoutTypeEndsTheExchange) {
  PObject final_reply;
  final_reply["result"] = "done";
  Serve({Encode(Reply("keep_alive", "n", 1)), Encode(final_reply)});
  PStream stream;
  PObject reply;
  ASSERT_EQ(RunProtocol(client_, stream, SCMD_REQUEST, PObject(), reply), 0);
  EXPECT_EQ(reply["result"].asString(), "done");
  EXPECT_NE(reply["type"].asString(), "keep_alive");
}

TEST_F(RunnerTest, ServerClosingIsAStreamFailure) {
  Serve({Encode(Reply("keep_alive", "n", 1))}, /*close_after=*/true);
  PStream stream;
  PObject reply;
  EXPECT_EQ(RunProtocol(client_, stream, SCMD_REQUEST, PObject(), reply), -2);
}

TEST(RunnerClosedChannel, HeaderFailureReturnsTheChannelsCode) {
  Channel closed(81920);
  PStream stream;
  PObject reply;
  EXPECT_EQ(RunProtocol(closed, stream, SCMD_REQUEST, PObject(), reply), ERR_IO);
}

TEST_F(RunnerTest, ArgumentChecksRefuseBeforeWriting) {
  struct Case {
    const char* name;
    int which;  // 0 download, 1 restore, 2 share link
    std::vector<const char*> members;
    int want;
  };
  const Case kCases[] = {
      {"download without authentication", 0, {"target_sync_id", "view_id"}, -1},
      {"download without target_sync_id", 0, {"session", "view_id"}, -1},
      {"download with user name only", 0, {"username", "target_sync_id"}, -1},
      {"restore without node_id", 1, {"sync_id", "view_id"}, -1},
      {"restore without view_id", 1, {"sync_id", "node_id"}, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PObject request;
    for (const char* m : c.members) request[m] = uint64_t{1};
    PStream stream;
    PObject reply;
    const int rc = c.which == 0   ? ProtoDownload(client_, stream, request, reply)
                   : c.which == 1 ? ProtoRestore(client_, stream, request, reply)
                                  : ProtoShareLink(client_, stream, request, reply);
    EXPECT_EQ(rc, c.want);
    ASSERT_EQ(client_.FlushWrite(0), 0);
    EXPECT_EQ(platform::sockets::WaitReadable(server_.GetFd(), 0), 0) << "nothing written";
  }
}

TEST_F(RunnerTest, DownloadWithoutViewIdStillRuns) {
  Serve({Encode(Reply("download", "ok", 1))});
  PObject request;
  request["session"] = "tok";
  request["target_sync_id"] = uint64_t{12};
  PStream stream;
  PObject reply;
  ASSERT_EQ(ProtoDownload(client_, stream, request, reply), 0);
  thread_.join();
  EXPECT_EQ(command_, 24);
  EXPECT_EQ(request_["target_sync_id"].asUInt64(), 12u);
}

TEST_F(RunnerTest, ShareLinkWithoutAuthenticationStillRuns) {
  Serve({Encode(Reply("share", "ok", 1))});
  PStream stream;
  PObject reply;
  ASSERT_EQ(ProtoShareLink(client_, stream, PObject(), reply), 0);
  thread_.join();
  EXPECT_EQ(command_, 29);
}

struct TlsReplyCase {
  const char* name;
  bool with_error;
  uint64_t code;
  int want;
};

class TlsRequestTest : public RunnerTest, public ::testing::WithParamInterface<TlsReplyCase> {};

TEST_P(TlsRequestTest, CurrentRequestMapsTheReplysErrorCode) {
  const TlsReplyCase& c = GetParam();
  PObject reply;
  reply["ok"] = uint64_t{1};
  if (c.with_error) reply["error"]["code"] = c.code;
  Serve({Encode(reply)});
  SSLServiceReq data;
  data.proto_ver = {7, 1, 3};
  data.ssl_option = 2;
  ConnectionInfo conn;
  conn.version_info.build_number = 4000;
  EXPECT_EQ(ProtoWriteSSLServiceRequest2(client_, data, conn), c.want);
  thread_.join();
  EXPECT_EQ(command_, SCMD_REQUEST_SSL_2);
  EXPECT_EQ(request_["action"].asString() + request_["_action"].asString(), "encrypt_channel");
  EXPECT_EQ(request_["proto_ver"]["major"].asUInt64(), 7u);
  EXPECT_EQ(request_["proto_ver"]["build"].asUInt64(), 3u);
  EXPECT_EQ(request_["ssl_option"].asUInt64(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Replies, TlsRequestTest,
                         ::testing::Values(TlsReplyCase{"no error", false, 0, 0},
                                           TlsReplyCase{"code 2", true, 2, ERR_SERVER},
                                           TlsReplyCase{"code 10", true, 10, ERR_VERSION},
                                           TlsReplyCase{"low byte of 0x1002 is 2", true, 0x1002, ERR_SERVER},
                                           TlsReplyCase{"other code", true, 5, ERR_SYS}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n) {
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });

TEST_F(RunnerTest, OlderTlsRequestIsAHeaderOnly) {
  ASSERT_EQ(ProtoWriteSSLServiceRequest(client_), 0);
  uint16_t length = 99;
  uint8_t command = 0, version = 0;
  ASSERT_EQ(ProtoReadHeader(server_, length, command, version), 0);
  EXPECT_EQ(command, SCMD_REQUEST_SSL);
  EXPECT_EQ(length, 0);
}

TEST(ChannelChoice, ByProxyAndTunnelSettings) {
  struct Case {
    const char* name;
    bool use_proxy;
    const char* proxy_ip;
    bool use_tunnel;
    const char* want;
  };
  const Case kCases[] = {
      {"neither", false, "", false, "Channel"},
      {"proxy", true, "10.0.0.1", false, "ProxyChannel"},
      {"proxy and tunnel", true, "10.0.0.1", true, "ProxyTunnelChannel"},
      {"tunnel", false, "10.0.0.1", true, "TunnelChannel"},
      {"proxy flag without address, with tunnel", true, "", true, "TunnelChannel"},
      {"proxy flag without address", true, "", false, "Channel"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ProxyInfo proxy;
    proxy.use_proxy = c.use_proxy;
    proxy.proxy_ip = c.proxy_ip;
    TunnelInfo tunnel;
    tunnel.use_tunnel = c.use_tunnel;
    std::unique_ptr<Channel> ch = CreateChannelByConnectionType(proxy, tunnel, true);
    ASSERT_NE(ch, nullptr);
    const char* got = dynamic_cast<ProxyTunnelChannel*>(ch.get()) ? "ProxyTunnelChannel"
                      : dynamic_cast<ProxyChannel*>(ch.get())    ? "ProxyChannel"
                      : dynamic_cast<TunnelChannel*>(ch.get())   ? "TunnelChannel"
                                                                 : "Channel";
    EXPECT_STREQ(got, c.want);
  }
}

TEST(ServerErrorCodes, MapToSystemWideCodes) {
  struct Case {
    unsigned code;
    int want;
  };
  const Case kCases[] = {
      {SPROTO_ERR_INVALID_VIEW_ID, ERR_VIEW},       {SPROTO_ERR_USER_PASSWD, ERR_AUTH},          {SPROTO_ERR_DOWNLOAD_NO_ACCESS, ERR_INT},
      {SPROTO_ERR_DOWNLOAD_NOFILE, ERR_QUERY_PATH_NOT_FOUND}, {SPROTO_ERR_VERSION_TOO_LOW, ERR_VERSION}, {2, ERR_SYS},
      {SPROTO_ERR_USER_BHM_DISABLE, ERR_BHMDISABLE}, {SPROTO_ERR_USER_EXPIRED, ERR_BHMDISABLE},    {SPROTO_ERR_USER_HOME_DISABLE, ERR_USER_HOME_DISABLED},
      {SPROTO_ERR_USER_NO_PRIVILEGE, ERR_USER_NO_PRIVILEGE}, {SPROTO_ERR_USER_SERVICE_UNAVAILABLE, ERR_USER_INFO_UNAVAILABLE}, {SPROTO_ERR_SESSION_WIPE, ERR_AUTH_WIPE},
      {SPROTO_ERR_SESSION_MISS, ERR_AUTH},       {SPROTO_ERR_ACCESS_DENY, ERR_PERMISS},       {SPROTO_ERR_VIEW_INVALID_PATH, ERR_VIEW_PATH},
      {SPROTO_ERR_READ_ONLY, ERR_PERMISS_READ_ONLY}, {SPROTO_ERR_NOT_MOUNTED, ERR_NOT_MOUNTED}, {SPROTO_ERR_QUOTA, ERR_QUOTA},
      {SPROTO_ERR_DISKFULL, ERR_DISKFULL},   {SPROTO_ERR_SHARE_QUOTA_FULL, ERR_SHARE_QUOTA_FULL}, {SPROTO_ERR_INTERNAL_PATH_NOT_FOUND, ERR_QUERY_PATH_NOT_FOUND},
      {SPROTO_ERR_CONNECTION_IP_NOT_ALLOW, ERR_IP_NOT_ALLOW}, {SPROTO_ERR_CONNECTION, ERR_INT},         {SPROTO_ERR_UPLOAD_NO_ACCESS, ERR_INT},
      {SPROTO_ERR_REMOVE_NOFILE, ERR_INT},        {SPROTO_ERR_CONFLICT_MAC_ATTR, ERR_SYS},           {SPROTO_ERR_RESUME_NOTOKEN, ERR_SYS},
      {SPROTO_ERR_SHARE_LINK_FOLDER_NOT_SUPPORT, ERR_SYS},        {0xE000, ERR_SYS},           {0xF123, ERR_SYS},
      {0x13001, ERR_VIEW},      // only bits 12 to 15 pick the group
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ProtoResp2ErrorCode(c.code), c.want);
  }
}

TEST(LoggedText, MasksPasswordsOneTimeCodesAndSessions) {
  PObject request;
  request["username"] = "bob";
  request["password"] = "pw-secret-1";
  request["session"] = "sess-secret-2";
  request["auth"]["otp_code"] = "765432";
  request["proxy"]["proxy_password"] = "proxy-secret-4";
  PObject element;
  element["token"] = "tok-secret-3";
  request["list"].asArray().push_back(element);
  request["empty_password_stays"] = "";
  const std::string text = ProtoMaskedText(request).str();
  for (const char* secret : {"pw-secret-1", "sess-secret-2", "765432", "tok-secret-3", "proxy-secret-4"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
  }
  EXPECT_NE(text.find("bob"), std::string::npos);
  EXPECT_NE(text.find("********"), std::string::npos);
  EXPECT_EQ(request["password"].asString(), "pw-secret-1") << "the request itself is unchanged";
}

}  // namespace
