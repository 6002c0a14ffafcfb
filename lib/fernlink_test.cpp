// Relay-service client against the stand-in relay service on loopback.
#include "lib/fernlink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/relay-service/relay-service.h"

namespace {

const char kConfig[] = R"({
  "servers": {
    "alpha": {"errno": 0, "server": {"serverID": "alpha"}},
    "array-reply": {"_raw": "[1, 2, 3]"},
    "not-json": {"_raw": "<html>oops</html>"},
    "slow": {"_stall": true}
  },
  "tunnels": {"alpha": {"errno": 0, "service": {"relay_ip": "127.0.0.1", "relay_port": 1}}},
  "site_list": {"errno": 0, "sites": ["127.0.0.1:1"]}
})";

// Answers true once the service has received `count` requests.
class AbortAfterRequests : public Aborter {
 public:
  AbortAfterRequests(relayservice::RelayService* s, size_t count) : service_(s), count_(count) {}
  bool ShouldAbort() override { return service_->Requests().size() >= count_; }

 private:
  relayservice::RelayService* service_;
  size_t count_;
};

class FernlinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Fernlink::GetSettings();
    std::string error;
    ASSERT_TRUE(plain_.LoadText(kConfig, {}, &error)) << error;
    ASSERT_TRUE(tls_.LoadText(kConfig, {}, &error)) << error;
    relayservice::ServiceOptions options;
    ASSERT_TRUE(plain_.Start(options));
    options.use_tls = true;
    ASSERT_TRUE(tls_.Start(options));
    // Each test runs in a process of its own, in parallel with the others:
    // one CA file per process, so that no test removes another's.
    ca_path_ = std::string(LARKSPAN_BINARY_DIR) + "/fernlink_test_ca." + std::to_string(getpid()) + ".pem";
    std::ofstream(ca_path_) << tls_.certificate_pem();
  }
  void TearDown() override {
    Fernlink::SetSettings(saved_);
    std::remove(ca_path_.c_str());
  }
  void UseSettings(const std::string& global, bool plain, const std::string& ca) {
    FernlinkSettings s;
    s.global_endpoint = global;
    s.default_endpoint = global;
    s.allow_plain_http = plain;
    s.ca_file = ca;
    Fernlink::SetSettings(s);
  }

  FernlinkSettings saved_;
  relayservice::RelayService plain_;
  relayservice::RelayService tls_;
  std::string ca_path_;
};

TEST_F(FernlinkTest, NewClientUsesVerifiedHttpsUnlessPlainHttpIsAsked) {
  UseSettings(plain_.endpoint(), false, "");
  Fernlink verified;
  EXPECT_TRUE(verified.use_https());
  EXPECT_TRUE(verified.verify_server());
  EXPECT_EQ(verified.MakeURL("h:1"), "https://h:1/Serv.php");
  UseSettings(plain_.endpoint(), true, "");
  Fernlink plain;
  EXPECT_FALSE(plain.use_https());
  EXPECT_EQ(plain.MakeURL("h:1"), "http://h:1/Serv.php");
  plain.SetHTTPS(false, true);
  EXPECT_FALSE(plain.verify_server());
  plain.SetHTTPS(true, false);
  EXPECT_TRUE(plain.use_https());
  EXPECT_FALSE(plain.verify_server());
}

TEST_F(FernlinkTest, ClearRestoresDefaultsButKeepsTransport) {
  UseSettings("global:1", true, "");
  Fernlink f;
  f.SetServer("site:2");
  f.SetServerId("x");
  f.SetTimeout(0);
  f.SetHTTPS(true, true);
  f.Clear();
  EXPECT_EQ(f.server_name(), "global:1");  // the default endpoint of these settings
  EXPECT_EQ(f.server_id(), "");
  EXPECT_EQ(f.timeout(), 15u);
  EXPECT_TRUE(f.use_https());
}

TEST_F(FernlinkTest, CommandsCarryTheirMembersOverPlainHttp) {
  UseSettings(plain_.endpoint(), true, "");
  Fernlink f;
  f.SetServerToGlobal();
  f.SetServerId("alpha");
  Json::Value reply;
  ASSERT_EQ(f.GetServerInfo(reply), 0);
  EXPECT_EQ(reply["server"]["serverID"].asString(), "alpha");
  ASSERT_EQ(f.RequestTunnel(reply), 0);
  EXPECT_EQ(reply["service"]["relay_port"].asUInt(), 1u);
  // The site list goes to the global endpoint whatever the endpoint is.
  f.SetServer("127.0.0.1:1");
  ASSERT_EQ(f.GetSiteList(reply), 0);
  EXPECT_EQ(f.server_name(), "127.0.0.1:1");
  EXPECT_TRUE(reply["sites"].isArray());

  const std::vector<Json::Value> got = plain_.Requests();
  ASSERT_EQ(got.size(), 3u);
  struct Case { const char* command; bool has_id; };
  const Case kCases[] = {{"get_server_info", true}, {"request_tunnel", true}, {"get_site_list", false}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(kCases[i].command);
    EXPECT_EQ(got[i]["command"].asString(), kCases[i].command);
    EXPECT_EQ(got[i]["version"].asInt(), 1);
    EXPECT_EQ(got[i].isMember("serverID"), kCases[i].has_id);
    EXPECT_EQ(got[i].isMember("id"), kCases[i].has_id);
    if (kCases[i].has_id) {
      EXPECT_EQ(got[i]["serverID"].asString(), "alpha");
      EXPECT_EQ(got[i]["id"].asString(), "larkspan");
    }
  }
}

TEST_F(FernlinkTest, HttpsIsVerifiedAgainstTheConfiguredCa) {
  struct Case { const char* name; bool use_ca; bool verify; int want; };
  const Case kCases[] = {
      {"trusted test CA", true, true, 0},
      {"unknown certificate refused", false, true, -1},
      {"verification switched off by the caller", false, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseSettings(tls_.endpoint(), false, c.use_ca ? ca_path_ : "/nonexistent-ca.pem");
    Fernlink f;
    f.SetHTTPS(true, c.verify);
    f.SetServerToGlobal();
    f.SetServerId("alpha");
    Json::Value reply;
    EXPECT_EQ(f.GetServerInfo(reply), c.want);
    if (c.want == 0) EXPECT_EQ(reply["errno"].asInt(), 0);
  }
  // The host name counts too: "localhost" is in the certificate,
  // a plain HTTP client to the TLS port gets no JSON.
  UseSettings("localhost:" + std::to_string(tls_.port()), false, ca_path_);
  Fernlink by_name;
  by_name.SetServerToGlobal();
  Json::Value reply;
  EXPECT_EQ(by_name.GetServerInfo(reply), 0);
}

TEST_F(FernlinkTest, ReplyBodiesThatAreJsonSucceedOthersFail) {
  UseSettings(plain_.endpoint(), true, "");
  struct Case { const char* id; int want; };
  const Case kCases[] = {{"array-reply", 0}, {"not-json", -1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    Fernlink f;
    f.SetServerToGlobal();
    f.SetServerId(c.id);
    Json::Value reply;
    EXPECT_EQ(f.GetServerInfo(reply), c.want);
    if (c.want == 0) EXPECT_TRUE(reply.isArray());
  }
}

TEST_F(FernlinkTest, NothingListensFails) {
  UseSettings("127.0.0.1:1", true, "");
  Fernlink f;
  f.SetServerToGlobal();
  Json::Value reply;
  EXPECT_EQ(f.GetServerInfo(reply), -1);
}

TEST_F(FernlinkTest, AbortInTheMiddleOfARequestEndsIt) {
  UseSettings(plain_.endpoint(), true, "");
  Fernlink f;
  AbortAfterRequests aborter(&plain_, 1);
  f.SetAborter(&aborter);
  f.SetTimeout(0);  // no time limit: only the abort can end the request
  f.SetServerToGlobal();
  f.SetServerId("slow");
  Json::Value reply;
  EXPECT_EQ(f.GetServerInfo(reply), -1);
  EXPECT_EQ(plain_.CountCommand("get_server_info"), 1u);
}

TEST(RelayServiceConfig, HandsOutOnlyLoopbackOrAllowedAddresses) {
  struct Case { const char* name; const char* json; std::vector<std::string> extra; bool ok; };
  const Case kCases[] = {
      {"loopback interface", R"({"servers":{"a":{"server":{"interface":[{"ip":"127.0.0.1"}]}}}})", {}, true},
      {"private interface refused", R"({"servers":{"a":{"server":{"interface":[{"ip":"192.168.1.2"}]}}}})", {}, false},
      {"public relay refused", R"({"tunnels":{"a":{"service":{"relay_ip":"8.8.8.8"}}}})", {}, false},
      {"control host with port", R"({"servers":{"a":{"env":{"control_host":"127.0.0.1:80"}}}})", {}, true},
      {"namespace address allowed", R"({"servers":{"a":{"server":{"external":{"ip":"198.18.0.2"}}}}})",
       {"198.18.0.2"}, true},
      {"remote ddns refused", R"({"servers":{"a":{"server":{"ddns":"example.com"}}}})", {}, false},
      {"ipv6 loopback", R"({"servers":{"a":{"server":{"external":{"ipv6":[{"address":"::1"}]}}}}})", {}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    relayservice::RelayService s;
    std::string error;
    EXPECT_EQ(s.LoadText(c.json, c.extra, &error), c.ok) << error;
  }
}

}  // namespace
