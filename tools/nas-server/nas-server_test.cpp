// The stand-in NAS: accounts, storage that survives a restart, the fault
// plan and the server's request handling, spoken to over real loopback
// connections with the system's own channel and value stream.
#include "tools/nas-server/nas-server.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include "lib/channel/channel.h"
#include "lib/channel/testing/recording-relay.h"
#include "lib/platform/child-process.h"
#include "lib/platform/testing/child-process.h"
#include "lib/protocol/named-digest.h"
#include "lib/protocol/proto-common.h"
#include "lib/protocol/stream.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"
#include "lib/testing/wait.h"

namespace {

namespace fs = std::filesystem;

using larkspan::testing::TempDir;

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::trunc) << text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// One request over a fresh connection: header with `command`, the request
// and the reply, keep-alives included (returned in order).
int Exchange(uint16_t port, uint8_t command, const PObject& request, std::vector<PObject>* messages,
             int max_messages = 8, uint32_t timeout_seconds = 10) {
  Channel channel(81920);
  channel.SetTimeout(timeout_seconds);
  if (channel.Open("127.0.0.1", port) != 0) return -100;
  if (ProtoWriteHeader(channel, 0, command) != 0) return -101;
  PStream stream;
  if (stream.Send(channel, request) != 0) return -102;
  for (int i = 0; i < max_messages; ++i) {
    PObject m;
    PStream in;
    const int rc = in.Recv(channel, m);
    if (rc != 0) return rc;
    messages->push_back(m);
    if (m["type"].asString() != ustring("keep_alive")) return 0;
  }
  return 0;
}

PObject Request(const char* action) {
  PObject r;
  r["_action"] = action;
  return r;
}

// One counter of a stats file's text; -1 when it holds none.
long long StatsValue(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size() + 1, key + "=") == 0) return std::atoll(line.c_str() + key.size() + 1);
  }
  return -1;
}

// The stats file as its readers meet it: a waiting publication holds every
// count made before it, with four threads publishing at once; a lazy one
// arrives on its own; the stop writes what is left, and after it each
// publication is written at once.
TEST(NasCountersTest, PublicationsReachTheStatsFile) {
  TempDir dir;
  const std::string path = dir.path() + "/stats.conf";
  nas::ServerCounters counters;
  counters.StartPublishing(path);
  std::atomic<long long> counted{0};
  std::atomic<int> stale{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        counters.CountRequest("upload", 26, "");
        const long long made = ++counted;  // every count up to `made` is made
        counters.Publish(true);
        if (StatsValue(ReadFile(path), "requests.upload") < made) ++stale;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(stale.load(), 0);
  EXPECT_EQ(StatsValue(ReadFile(path), "requests.upload"), 400);

  counters.CountRequest("list", 26, "");
  counters.Publish(false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (StatsValue(ReadFile(path), "requests.list") != 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(StatsValue(ReadFile(path), "requests.list"), 1);

  counters.CountRequest("remove", 26, "");
  counters.Publish(false);
  counters.StopPublishing();
  EXPECT_EQ(StatsValue(ReadFile(path), "requests.remove"), 1);
  counters.CountRequest("rename", 26, "");
  counters.Publish(false);
  EXPECT_EQ(StatsValue(ReadFile(path), "requests.rename"), 1);
}

// Voluntary context switches of every thread of this process but the
// calling one: how often the others were woken.
long long OtherThreadsSwitches() {
  const std::string self = std::to_string(static_cast<long long>(::gettid()));
  long long total = 0;
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == self) continue;
    std::istringstream status(ReadFile(task.path().string() + "/status"));
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::atoll(line.c_str() + 24);
    }
  }
  return total;
}

// A request's write before its reply and the lazy one after it wake the
// writer thread no more than its pauses do: the stand-in's replies cost no
// hand-over to another thread.
TEST(NasCountersTest, ARequestsWritesWakeNoOtherThread) {
  TempDir dir;
  nas::ServerCounters counters;
  counters.StartPublishing(dir.path() + "/stats.conf");
  const long long before = OtherThreadsSwitches();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 300; ++i) {
    counters.CountRequest("upload", 26, "");
    counters.Publish(true);
    counters.Publish(false);
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const long long woken = OtherThreadsSwitches() - before;
  // Each lazy pause may cost the writer thread up to four sleeps: its idle
  // wait, the pause itself, a request's running write it waits out, and the
  // lock a preempted request still holds; a few more for the start. A wake-up
  // per request would be 300 or more.
  EXPECT_LE(woken, static_cast<long long>(ms / nas::ServerCounters::kLazyPublishMs.count()) * 4 + 20)
      << "300 requests in " << ms << " ms";
  counters.StopPublishing();
  EXPECT_EQ(StatsValue(ReadFile(dir.path() + "/stats.conf"), "requests.upload"), 300);
}

TEST(NasAccountsTest, VerifiesPasswordsAndOneTimeCodes) {
  TempDir dir;
  const std::string conf = dir.path() + "/accounts.conf";
  const char* kSecret = "JBSWY3DPEHPK3PXP";
  WriteFile(conf, "# test accounts\nalice plain:wonder\nbob plain:builder " + std::string(kSecret) + "\n");
  ASSERT_EQ(nas::Accounts::AppendAccount(conf, "carol", "s3cret!", ""), 0);
  nas::Accounts accounts;
  std::string error;
  ASSERT_EQ(accounts.Load(conf, &error), 0) << error;
  EXPECT_EQ(ReadFile(conf).find("s3cret!"), std::string::npos) << "the server stores no clear password";

  const int64_t now = 1765770000;
  const std::string code = nas::Accounts::TotpCode(kSecret, now);
  ASSERT_EQ(code.size(), 6u);
  struct Case {
    const char* name;
    const char* user;
    const char* password;
    std::string otp;
    unsigned want;
  };
  const Case kCases[] = {
      {"plain password", "alice", "wonder", "", 0},
      {"wrong password", "alice", "Wonder", "", SPROTO_ERR_USER_PASSWD},
      {"unknown user reads like a wrong password", "zed", "wonder", "", SPROTO_ERR_USER_PASSWD},
      {"hashed password", "carol", "s3cret!", "", 0},
      {"hashed password, wrong", "carol", "s3cret", "", SPROTO_ERR_USER_PASSWD},
      {"code required", "bob", "builder", "", SPROTO_ERR_USER_OTP_REQUIRED},
      {"right code", "bob", "builder", code, 0},
      {"code of the previous step", "bob", "builder", nas::Accounts::TotpCode(kSecret, now - 30), 0},
      {"stale code", "bob", "builder", nas::Accounts::TotpCode(kSecret, now - 300), SPROTO_ERR_USER_OTP_INVALID},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const nas::Account* who = nullptr;
    EXPECT_EQ(accounts.Verify(c.user, c.password, c.otp, now, &who), c.want);
    if (c.want == 0) {
      ASSERT_NE(who, nullptr);
      EXPECT_EQ(who->user, c.user);
    }
  }
  // RFC 6238's SHA-1 vector: secret "12345678901234567890", T = 59.
  EXPECT_EQ(nas::Accounts::TotpCode("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ", 59), "287082");
}

TEST(NasAccountsTest, RejectsMalformedLines) {
  const char* kBad[] = {"alice wonder\n", "bob plain:x not-base32!\n", "carol plain:x JBSW extra\n"};
  for (const char* text : kBad) {
    SCOPED_TRACE(text);
    TempDir dir;
    WriteFile(dir.path() + "/accounts.conf", text);
    nas::Accounts accounts;
    std::string error;
    EXPECT_EQ(accounts.Load(dir.path() + "/accounts.conf", &error), -1);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(accounts.all().empty());
  }
}

// Any password of printable characters becomes an account that signs in
// with exactly those bytes; every other one is refused with its reason and
// leaves the file as it was. So are user names that would break the line,
// a name taken already and a secret that is not base32.
TEST(NasAccountsTest, TakesPrintablePasswordsAndSaysWhyItRefusesOthers) {
  struct Case {
    const char* name;
    std::string user;
    std::string password;
    std::string secret;
    const char* refusal;  // in the error; null: taken
    std::string near_miss = "";  // a password that must not sign in
  };
  const std::string longest = [] {
    std::string s;
    while (s.size() < nas::Accounts::kMaxPasswordBytes) s += "\xc3\xa9";  // é
    return s;
  }();
  const Case kCases[] = {
      {"blanks and accents", "anna", "Gr\xc3\xbc\xc3\x9f""e aus K\xc3\xb6ln 2024", "", nullptr,
       "Gr\xc3\xbc\xc3\x9f""e aus Ko\xcc\x88ln 2024"},  // the o and its dots apart (NFD)
      {"blanks at both ends", "ben", "  two blanks  ", "", nullptr, "two blanks"},
      {"a single blank", "cleo", " ", "", nullptr, ""},
      {"other scripts and a symbol", "dora", "\xe5\xaf\x86\xe7\xa0\x81 \xf0\x9f\x94\x91 \xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c",
       "", nullptr, "\xe5\xaf\x86\xe7\xa0\x81"},
      {"as long as allowed", "emil", longest, "", nullptr, longest.substr(2)},
      {"with a one-time-code secret", "finn", "a b", "JBSWY3DPEHPK3PXP", nullptr, ""},
      {"empty", "gus", "", "", "the password is empty"},
      {"one byte too long", "hana", longest + "a", "", "longer than 1024 bytes"},
      {"a tab", "ida", "a\tb", "", "control character U+0009 (character 2)"},
      {"a line break", "jon", "ab\ncd", "", "control character U+000A (character 3)"},
      {"DEL", "kai", "\x7f", "", "control character U+007F (character 1)"},
      {"a C1 control after a letter", "lea", "\xc3\xa9\xc2\x85", "", "control character U+0085 (character 2)"},
      {"Latin-1 bytes", "max", "K\xf6ln", "", "not valid UTF-8 (at character 2)"},
      {"a cut sequence", "nia", "ab\xe2\x82", "", "not valid UTF-8 (at character 3)"},
      {"an overlong form", "ole", "\xc0\xaf", "", "not valid UTF-8"},
      {"a surrogate", "pia", "x\xed\xa0\x80", "", "not valid UTF-8 (at character 2)"},
      {"past U+10FFFF", "rob", "\xf4\x90\x80\x80", "", "not valid UTF-8"},
      {"a user name with a blank", "sam uel", "pw", "", "no blank, '#' or control character"},
      {"a user name with a comment sign", "#tom", "pw", "", "no blank, '#' or control character"},
      {"an empty user name", "", "pw", "", "the user name is empty"},
      {"a user name taken already", "anna", "other", "", "the account anna exists already"},
      {"a secret that is not base32", "uma", "pw", "not-base32!", "not base32"},
  };
  TempDir dir;
  const std::string conf = dir.path() + "/accounts.conf";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string before = ReadFile(conf);
    std::string error;
    const int rc = nas::Accounts::AppendAccount(conf, c.user, c.password, c.secret, &error);
    if (c.refusal != nullptr) {
      EXPECT_EQ(rc, -1);
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
      EXPECT_EQ(ReadFile(conf), before);
      continue;
    }
    ASSERT_EQ(rc, 0) << error;
    nas::Accounts accounts;
    ASSERT_EQ(accounts.Load(conf, &error), 0) << error;
    const std::string otp = c.secret.empty() ? "" : nas::Accounts::TotpCode(c.secret, 1765770000);
    EXPECT_EQ(accounts.Verify(c.user, c.password, otp, 1765770000, nullptr), 0u);
    if (!c.near_miss.empty()) {
      EXPECT_EQ(accounts.Verify(c.user, c.near_miss, otp, 1765770000, nullptr), SPROTO_ERR_USER_PASSWD);
    }
  }
}

TEST(NasStorageTest, KeepsVersionsAndIdentityAcrossRestart) {
  TempDir dir;
  std::string db_id, server_id;
  uint64_t first_sync = 0;
  {
    nas::Storage storage;
    std::string error;
    ASSERT_EQ(storage.Open(dir.path(), &error), 0) << error;
    db_id = storage.database_id();
    server_id = storage.server_id();
    nas::FileVersion v;
    ASSERT_EQ(storage.PutVersion(1, "docs/a.txt", "first", 100, &v), 0);
    first_sync = v.sync_id;
    EXPECT_EQ(v.version, 1);
    EXPECT_EQ(v.content_hash(), "fae5c5a226881f9405f96e9f659308b5");  // the MD4 of "first"
    ASSERT_EQ(storage.PutVersion(1, "docs/a.txt", "second!", 200, &v), 0);
    EXPECT_EQ(v.version, 2);
  }
  nas::Storage again;
  std::string error;
  ASSERT_EQ(again.Open(dir.path(), &error), 0) << error;
  EXPECT_EQ(again.database_id(), db_id);
  EXPECT_EQ(again.server_id(), server_id);
  EXPECT_FALSE(db_id.empty());
  EXPECT_NE(db_id, server_id);
  std::vector<nas::FileVersion> versions;
  ASSERT_EQ(again.ListVersions(1, "docs/a.txt", &versions), 0);
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[1].size, 7u);
  std::string bytes;
  ASSERT_EQ(again.ReadVersion(first_sync, &bytes), 0);
  EXPECT_EQ(bytes, "first");
  EXPECT_EQ(again.ReadVersion(9999, &bytes), -1);
}

TEST(NasStorageTest, RefusesPathsThatLeaveTheTree) {
  struct Case { const char* path; bool clean; };
  const Case kCases[] = {
      {"a.txt", true},         {"dir/sub/a.txt", true}, {"", false},         {"/etc/passwd", false},
      {"../x", false},         {"a/../../x", false},    {"a/./b", false},    {"a//b", false},
      {"a/", false},           {"a\\..\\b", false},
  };
  TempDir dir;
  nas::Storage storage;
  std::string error;
  ASSERT_EQ(storage.Open(dir.path(), &error), 0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(nas::Storage::IsCleanPath(c.path), c.clean);
    nas::FileVersion v;
    EXPECT_EQ(storage.PutVersion(1, c.path, "x", 0, &v), c.clean ? 0 : -1);
  }
  // Only the database and numbered blobs are ever written; nothing staged
  // stays behind.
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    const std::string rel = fs::relative(e.path(), dir.path()).string();
    EXPECT_TRUE(rel == "nas.db" || rel == "blobs" || rel.rfind("blobs/", 0) == 0 || rel.rfind("nas.db-", 0) == 0 ||
                rel == "incoming")
        << rel;
  }
}

TEST(NasFaultPlanTest, ParsesAssignments) {
  struct Case { const char* text; int want; };
  const Case kCases[] = {
      {"keepalives=3", 0},        {"reply_without_type=1", 0}, {"error.auth=0x1004", 0},
      {"error.list=0", 0},        {"delay_ms=5", 0},           {"drop_after_bytes=10", 0},
      {"keepalives=-1", -1},      {"nonsense=1", -1},          {"keepalives", -1},
      {"error.=5", -1},           {"delay_ms=abc", -1},
      {"hold=1", 0},              {"hold=2", -1},              {"drop_first=3", 0},
      {"drop_first=-1", -1},      {"drop_first=x", -1},
      {"omit.long_poll=changes", 0}, {"omit.list=a,b", 0},   {"omit.list=a,,b", -1},
      {"omit.list=", -1},         {"profile_digest=d1", 0},    {"profile_digest=", 0},
      {"profile_changed=1", 0},   {"profile_changed=2", -1},   {"long_poll_hold_ms=200", 0},
      {"long_poll_hold_ms=-1", -1},
      {"receive_bytes_per_second=65536", 0}, {"receive_bytes_per_second=0", 0},
      {"receive_bytes_per_second=-1", -1}, {"receive_bytes_per_second=fast", -1},
      {"send_bytes_per_second=65536", 0}, {"send_bytes_per_second=0", 0},
      {"send_bytes_per_second=-1", -1},  {"send_bytes_per_second=slow", -1},
      {"delay_ms.upload=1000", 0},   {"delay_ms.upload=-1", -1},  {"delay_ms.=5", -1},
      {"keepalives.restore=3", 0},   {"keepalives.restore=forever", 0}, {"keepalives.restore=-1", -1},
      {"keepalives.=3", -1},         {"keepalive_interval_ms=10", 0}, {"keepalive_interval_ms=-1", -1},
      {"keepalive_array=20000", 0},  {"keepalive_array=x", -1},   {"keepalive_binary=4194304", 0},
      {"keepalive_binary=-1", -1},   {"hold_after_bytes.echo_body=1000", 0},
      {"hold_after_bytes.echo_body=-1", -1}, {"hold_after_bytes.=5", -1},
      {"reply_bulk.query_user_info=1048576", 0}, {"reply_bulk.query_user_info=-1", -1}, {"reply_bulk.=5", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    nas::FaultPlan plan;
    EXPECT_EQ(plan.Apply(c.text), c.want);
  }
  nas::FaultPlan plan;
  ASSERT_EQ(plan.Apply("error.auth=0x1004"), 0);
  EXPECT_EQ(plan.error_for_action["auth"], SPROTO_ERR_USER_PASSWD);
  ASSERT_EQ(plan.Apply("omit.list=a,b"), 0);
  EXPECT_EQ(plan.omit_for_action["list"], (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(plan.Apply("delay_ms.upload=250"), 0);
  EXPECT_EQ(plan.delay_ms_for_action["upload"], 250);
  EXPECT_EQ(plan.delay_ms, 0);
}

class NasServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_.path() + "/accounts.conf", "alice plain:wonder\n");
    nas::ServerOptions options;
    options.data_dir = dir_.path();
    std::string error;
    ASSERT_EQ(server_.Start(options, &error), 0) << error;
  }

  TempDir dir_;
  nas::NasServer server_;
};

TEST_F(NasServerTest, SessionsAreCheckedOnEveryRequest) {
  std::vector<PObject> got;
  PObject auth = Request("auth");
  auth["username"] = "alice";
  auth["password"] = "wonder";
  ASSERT_EQ(Exchange(server_.port(), SCMD_AUTH_2, auth, &got), 0);
  const ustring session = got.back()["session"].asString();
  ASSERT_FALSE(session.empty());

  struct Case { const char* name; ustring session; bool ok; };
  const Case kCases[] = {
      {"the issued session", session, true},
      {"an unknown session", ustring("00deadbeef"), false},
      {"no credentials", ustring(""), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PObject q = Request("query_user_info");
    if (!c.session.empty()) q["session"] = c.session;
    got.clear();
    ASSERT_EQ(Exchange(server_.port(), SCMD_LIST_VIEW, q, &got), 0);
    EXPECT_EQ(got.back().hasMember("error"), !c.ok);
    if (c.ok) EXPECT_EQ(got.back()["uid"].asUInt32(), 1000u);
    else EXPECT_EQ(got.back()["error"]["code"].asUInt32(), SPROTO_ERR_SESSION_MISS);
  }
}

// The password (PBKDF2 for a stored hash, about 40 ms of CPU) is checked
// only for requests that sign in with it; a request with a session costs a
// table lookup, even when it also carries a password.
TEST(NasServerSignInTest, SessionRequestsRunNoPasswordCheck) {
  TempDir dir;
  ASSERT_EQ(nas::Accounts::AppendAccount(dir.path() + "/accounts.conf", "carol", "s3cret!", ""), 0);
  nas::ServerOptions options;
  options.data_dir = dir.path();
  nas::NasServer server;
  std::string error;
  ASSERT_EQ(server.Start(options, &error), 0) << error;
  auto checks = [&] { return server.counters().Get().password_checks; };

  std::vector<PObject> got;
  PObject auth = Request("auth");
  auth["username"] = "carol";
  auth["password"] = "s3cret!";
  ASSERT_EQ(Exchange(server.port(), SCMD_AUTH_2, auth, &got), 0);
  const ustring session = got.back()["session"].asString();
  ASSERT_FALSE(session.empty());
  EXPECT_EQ(checks(), 1u) << "the sign-in";

  struct Case {
    const char* name;
    bool with_session;
    const char* password;  // null: none sent
    bool accepted;
    uint64_t checks_after;
  };
  const Case kCases[] = {
      {"session", true, nullptr, true, 1},
      {"session again", true, nullptr, true, 1},
      {"session beside a wrong password: the session decides", true, "wrong", true, 1},
      {"password alone is checked", false, "s3cret!", true, 2},
      {"wrong password alone is checked and refused", false, "wrong", false, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PObject q = Request("query_user_info");
    if (c.with_session) q["session"] = session;
    if (c.password != nullptr) {
      q["username"] = "carol";
      q["password"] = c.password;
    }
    got.clear();
    ASSERT_EQ(Exchange(server.port(), SCMD_LIST_VIEW, q, &got), 0);
    EXPECT_EQ(got.back().hasMember("error"), !c.accepted);
    EXPECT_EQ(checks(), c.checks_after);
  }
  EXPECT_NE(ReadFile(server.stats_path()).find("password_checks=3\n"), std::string::npos);
}

// A request over a TLS channel kept open, as the engine's pools hold one,
// with a 4 KiB body: the value stream writes it field by field, yet it
// leaves in one TLS record (header included) when the body is in memory
// or digested on its way (as the engine uploads), in a few when a file
// goes out whole; the stand-in's reply leaves in one. Counted by a relay
// that reads the record headers.
TEST_F(NasServerTest, ARequestAndItsReplyLeaveInFewTlsRecords) {
  constexpr size_t kHeaderBytes = 8;  // the plain header that asks for TLS
  larkspan::testing::RecordingRelay relay(server_.port(), kHeaderBytes);
  Channel channel(81920);
  channel.SetTimeout(10);
  Channel::SetVerifyCAPath(ustring(server_.cert_path()));
  ASSERT_EQ(channel.Open("127.0.0.1", relay.port()), 0);
  channel.SetAllowUntrust(false);
  channel.SetSSLHostname(ustring("127.0.0.1"));
  ASSERT_EQ(ProtoWriteHeader(channel, 0, SCMD_REQUEST_SSL), 0);
  ASSERT_EQ(channel.FlushWrite(0), 0);
  ASSERT_EQ(channel.ConvertToSSLChannel(false), 0);

  const std::string body(4096, 'x');
  const std::string file = dir_.path() + "/body.bin";
  WriteFile(file, body);
  PObject buffer_body;
  PObject::buffer_type data;
  ASSERT_EQ(data.assign(body.data(), static_cast<uint32_t>(body.size())), 0);
  buffer_body = data;
  PObject file_body;
  PObject::binary_type whole;
  whole.path = file;
  whole.length = body.size();
  file_body = whole;
  PObject digested_body;
  PObject::binary_ex_type digested;
  digested.path = file;
  digested.length = body.size();
  digested.hash_algorithm = "md4";
  digested_body = digested;

  const std::string session = server_.NewSession("alice");
  auto exchange = [&](const PObject& file_data, PObject* reply) {
    PObject request = Request("query_user_info");
    request["session"] = ustring(session);
    request["path"] = "/bench/f1.bin";
    request["mtime"] = uint64_t{1765770000};
    request["file_data"] = file_data;
    PStream out, in;
    if (ProtoWriteHeader(channel, 0, SCMD_LONG_POLLING) != 0 || out.Send(channel, request) != 0) return -1;
    return in.Recv(channel, *reply);
  };
  // The first exchange lets the handshake's late records (TLS 1.3 session
  // tickets) pass, and signs the connection in; counting starts after it.
  PObject reply;
  ASSERT_EQ(exchange(buffer_body, &reply), 0);
  ASSERT_FALSE(reply.hasMember("error")) << reply["error"]["reason"].asString().str();

  struct Case {
    const char* name;
    const PObject& file_data;
    int max_request_records;
  };
  const Case kCases[] = {
      {"a body in memory", buffer_body, 1},
      {"the same again", buffer_body, 1},
      {"a file digested on its way", digested_body, 1},
      {"a file sent whole: the fields before, the file, the end", file_body, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const int to_server = relay.RecordsToServer();
    const int to_client = relay.RecordsToClient();
    reply.clear();
    ASSERT_EQ(exchange(c.file_data, &reply), 0);
    ASSERT_FALSE(reply.hasMember("error"));
    EXPECT_GE(relay.RecordsToServer() - to_server, 1);
    EXPECT_LE(relay.RecordsToServer() - to_server, c.max_request_records) << "the request";
    EXPECT_EQ(relay.RecordsToClient() - to_client, 1) << "the reply";
  }
  channel.Close();
}

TEST_F(NasServerTest, HoldKeepsTheRequestUnansweredUntilStop) {
  WriteFile(dir_.path() + "/faults.conf", "hold=1\n");
  int held_rc = 0;
  std::thread held([&] {
    std::vector<PObject> got;
    held_rc = Exchange(server_.port(), SCMD_QUERY_SERVER_INFO, Request("query_server_info"), &got);
  });
  std::vector<PObject> got;
  EXPECT_NE(Exchange(server_.port(), SCMD_QUERY_SERVER_INFO, Request("query_server_info"), &got, 8,
                     /*timeout_seconds=*/1),
            0);
  EXPECT_TRUE(got.empty()) << "nothing is answered while held";
  server_.Stop();  // must wake the held connections, or this hangs
  held.join();
  EXPECT_NE(held_rc, 0);
}

TEST(NasServerDropTest, DropFirstClosesTheFirstConnectionsUnanswered) {
  TempDir dir;
  nas::ServerOptions options;
  options.data_dir = dir.path();
  ASSERT_EQ(options.faults.Apply("drop_first=2"), 0);
  nas::NasServer server;
  std::string error;
  ASSERT_EQ(server.Start(options, &error), 0) << error;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    std::vector<PObject> got;
    const int rc = Exchange(server.port(), SCMD_QUERY_SERVER_INFO, Request("query_server_info"), &got);
    EXPECT_EQ(rc == 0, i == 2);
  }
}

TEST(NasServerIdentityTest, ConfiguredIdentityReplacesTheStoredOne) {
  TempDir dir;
  nas::ServerOptions options;
  options.data_dir = dir.path();
  options.server_id = "srv-9";
  std::string error;
  {
    nas::NasServer server;
    ASSERT_EQ(server.Start(options, &error), 0) << error;
    EXPECT_EQ(server.storage().server_id(), "srv-9");
  }
  options.server_id.clear();
  nas::NasServer again;
  ASSERT_EQ(again.Start(options, &error), 0) << error;
  EXPECT_EQ(again.storage().server_id(), "srv-9") << "kept in nas.db";
}

TEST_F(NasServerTest, ControlFileInjectsFaultsWhileRunning) {
  WriteFile(dir_.path() + "/faults.conf", "keepalives=2\nerror.query_server_info=0x7000\n");
  std::vector<PObject> got;
  ASSERT_EQ(Exchange(server_.port(), SCMD_QUERY_SERVER_INFO, Request("query_server_info"), &got), 0);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0]["type"].asString(), ustring("keep_alive"));
  EXPECT_EQ(got[2]["error"]["code"].asUInt32(), SPROTO_ERR_INTERNAL);

  WriteFile(dir_.path() + "/faults.conf", "drop_after_bytes=5\n");
  got.clear();
  EXPECT_NE(Exchange(server_.port(), SCMD_QUERY_SERVER_INFO, Request("query_server_info"), &got), 0)
      << "a reply cut after 5 bytes cannot be read";

  WriteFile(dir_.path() + "/faults.conf", "");
  got.clear();
  ASSERT_EQ(Exchange(server_.port(), SCMD_QUERY_SERVER_INFO, Request("query_server_info"), &got), 0);
  EXPECT_EQ(got.back()["database_serial"].asString().str(), server_.storage().database_id());
}

// The hostile keep-alives of the plan: only before the replies of the
// action named, each with the array and the file asked for; without end
// until the client hangs up.
TEST_F(NasServerTest, KeepAlivesOfAnActionCarryWhatThePlanGives) {
  WriteFile(dir_.path() + "/faults.conf",
            "keepalives.query_server_info=3\nkeepalive_array=5\nkeepalive_binary=100\n");
  TempDir received("keepalive-files");
  auto exchange = [&](const char* action, uint8_t command, int most, std::vector<PObject>* got) {
    Channel channel(81920);
    channel.SetTimeout(10);
    if (channel.Open("127.0.0.1", server_.port()) != 0 || ProtoWriteHeader(channel, 0, command) != 0) return -100;
    PStream stream;
    if (stream.Send(channel, Request(action)) != 0) return -101;
    for (int i = 0; i < most; ++i) {
      PObject m;
      PStream in;
      in.SetDefaultRecvLocation(ustring(received.path()));
      if (const int rc = in.Recv(channel, m); rc != 0) return rc;
      got->push_back(m);
      if (m["type"].asString() != ustring("keep_alive")) return 0;
    }
    return 0;
  };
  std::vector<PObject> got;
  ASSERT_EQ(exchange("query_server_info", SCMD_QUERY_SERVER_INFO, 8, &got), 0);
  ASSERT_EQ(got.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i]["type"].asString(), ustring("keep_alive"));
    ASSERT_EQ(got[i]["items"].asArray().size(), 5u);
    EXPECT_EQ(got[i]["items"].asArray()[4].asUInt64(), 4u);
    ASSERT_TRUE(got[i]["data"]["file"].isBinary());
    EXPECT_EQ(got[i]["data"]["file"].asBinary().length, 100u);
  }
  EXPECT_FALSE(got[3].hasMember("items"));

  got.clear();
  ASSERT_EQ(exchange("query_user_info", SCMD_LIST_VIEW, 8, &got), 0);
  EXPECT_EQ(got.size(), 1u) << "another action's reply comes without them";

  WriteFile(dir_.path() + "/faults.conf", "keepalives.query_server_info=forever\n");
  got.clear();
  ASSERT_EQ(exchange("query_server_info", SCMD_QUERY_SERVER_INFO, 2000, &got), 0);
  EXPECT_EQ(got.size(), 2000u);
  EXPECT_EQ(got.back()["type"].asString(), ustring("keep_alive"));
}

// A reply held after its first bytes goes on once the plan lets it go,
// whole.
TEST_F(NasServerTest, AHeldReplyGoesOnWhenThePlanLetsItGo) {
  WriteFile(dir_.path() + "/faults.conf", "keepalives.query_server_info=2\nhold_after_bytes.query_server_info=20\n");
  std::vector<PObject> got;
  std::atomic<bool> done{false};
  int rc = -1;
  std::thread client([&] {
    rc = Exchange(server_.port(), SCMD_QUERY_SERVER_INFO, Request("query_server_info"), &got, 8, 60);
    done = true;
  });
  // The request is logged before its reply leaves.
  ASSERT_TRUE(larkspan::testing::WaitFor(
      [&] { return ReadFile(server_.request_log_path()).find("query_server_info") != std::string::npos; }, 60000));
  EXPECT_FALSE(done.load()) << "held";
  WriteFile(dir_.path() + "/faults.conf", "keepalives.query_server_info=2\n");
  client.join();
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got.back()["database_serial"].asString().str(), server_.storage().database_id());
}

// Every request leaves one line in the request log: its action, command
// and members with the secrets masked, start before end, and the code the
// server answered with; the connection test (no message) too. The alias
// of the identity reply follows faults.conf, an empty one included.
TEST_F(NasServerTest, RequestLogHasOneMaskedLinePerRequestAndAliasFollowsThePlan) {
  std::vector<PObject> got;
  PObject auth = Request("auth");
  auth["username"] = "alice";
  auth["password"] = "wonder";
  auth["otp"] = "123456";
  PObject::buffer_type contents;
  ASSERT_EQ(contents.assign("file bytes", 10), 0);
  auth["contents"] = contents;
  ASSERT_EQ(Exchange(server_.port(), SCMD_AUTH_2, auth, &got), 0);
  const std::string session = got.back()["session"].asString().str();
  ASSERT_FALSE(session.empty());

  struct Case {
    const char* name;
    const char* faults;
    const char* want_alias;  // null: the request is refused
  };
  const Case kCases[] = {
      {"the default alias", "", "standin"},
      {"an alias of the plan", "alias=Office NAS\n", "Office NAS"},
      {"an empty alias", "alias=\n", ""},
      {"a refusal", "error.query_server_info=0x1004\n", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_.path() + "/faults.conf", c.faults);
    got.clear();
    PObject query = Request("query_server_info");
    query["session"] = session.c_str();
    ASSERT_EQ(Exchange(server_.port(), SCMD_QUERY_SERVER_INFO, query, &got), 0);
    if (c.want_alias != nullptr) EXPECT_EQ(got.back()["server_alias"].asString().str(), c.want_alias);
    else EXPECT_EQ(got.back()["error"]["code"].asUInt32(), SPROTO_ERR_USER_PASSWD);
  }
  WriteFile(dir_.path() + "/faults.conf", "");
  {
    Channel channel(4096);
    uint16_t length = 0;
    uint8_t command = 0, version = 0;
    ASSERT_EQ(channel.Open("127.0.0.1", server_.port()), 0);
    ASSERT_EQ(ProtoWriteHeader(channel, 0, SCMD_TEST_CONN), 0);
    ASSERT_EQ(channel.FlushWrite(0), 0);
    ASSERT_EQ(ProtoReadHeader(channel, length, command, version), 0);
  }

  // The test's reply is read before the server logs it: wait for its line.
  std::vector<Json::Value> lines;
  for (int waited_ms = 0; waited_ms < 20000; waited_ms += 10) {
    lines.clear();
    std::istringstream in(ReadFile(server_.request_log_path()));
    std::string text;
    while (std::getline(in, text)) {
      Json::Value line;
      ASSERT_TRUE(Json::Reader().parse(text, line)) << text;
      lines.push_back(line);
    }
    if (lines.size() >= 6) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(lines.size(), 6u);
  const std::string log = ReadFile(server_.request_log_path());
  for (const char* secret : {"wonder", "123456", session.c_str(), "file bytes"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in the clear";
  }
  EXPECT_EQ(lines[0]["action"].asString(), "auth");
  EXPECT_EQ(lines[0]["command"].asInt(), SCMD_AUTH_2);
  EXPECT_EQ(lines[0]["members"]["username"].asString(), "alice");
  EXPECT_EQ(lines[0]["members"]["password"].asString(), "********");
  EXPECT_EQ(lines[0]["members"]["otp"].asString(), "********");
  EXPECT_EQ(lines[0]["members"]["contents"]["buffer_bytes"].asUInt(), 10u) << "contents stand as their length";
  EXPECT_EQ(lines[0]["error"].asInt(), 0);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(lines[i]["action"].asString(), "query_server_info");
    EXPECT_EQ(lines[i]["members"]["session"].asString(), "********");
  }
  EXPECT_EQ(lines[3]["error"].asInt(), 0);
  EXPECT_EQ(lines[4]["error"].asUInt(), SPROTO_ERR_USER_PASSWD);
  EXPECT_EQ(lines[5]["action"].asString(), "");
  EXPECT_EQ(lines[5]["command"].asInt(), SCMD_TEST_CONN);
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(lines[i]["start_us"].asInt64(), 0);
    EXPECT_LE(lines[i]["start_us"].asInt64(), lines[i]["end_us"].asInt64());
    if (i > 0) EXPECT_LE(lines[i - 1]["end_us"].asInt64(), lines[i]["end_us"].asInt64());
  }
  struct stat st {};
  ASSERT_EQ(::stat(server_.request_log_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Plain refusals carry the general code, never one of the version group,
// which a client would read as a version mismatch.
TEST_F(NasServerTest, RefusalsCarryTheGeneralCode) {
  struct Case { const char* name; const char* action; uint8_t command; const char* reason; };
  const Case kCases[] = {
      {"unknown action", "no_such_action", SCMD_REQUEST, "unknown action 'no_such_action'"},
      {"session registration without a list", "register_session", SCMD_REQUEST, "no session list"},
      {"upload without its data", "upload", SCMD_REQUEST, "no file data"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PObject request;
    request["action"] = c.action;
    request["username"] = "alice";
    request["password"] = "wonder";
    request["path"] = "a.txt";
    request["view_id"] = uint64_t{1};  // alice's own: the view check passes
    std::vector<PObject> got;
    ASSERT_EQ(Exchange(server_.port(), c.command, request, &got), 0);
    EXPECT_EQ(got.back()["error"]["code"].asUInt32(), static_cast<unsigned>(SPROTO_ERR_ERR));
    EXPECT_EQ(got.back()["error"]["reason"].asString().str(), c.reason);
  }
}

// Resident memory and thread count of this process (the server runs in it).
struct ProcessUse {
  long rss_kib = 0;
  long threads = 0;
};

ProcessUse CurrentUse() {
  ProcessUse use;
  std::ifstream in("/proc/self/status");
  std::string key;
  while (in >> key) {
    if (key == "VmRSS:") in >> use.rss_kib;
    if (key == "Threads:") in >> use.threads;
    in.ignore(1 << 16, '\n');
  }
  return use;
}

// Before any sign-in, a message announcing a 200 MiB buffer is refused at
// its count: the connection ends long before the bytes could arrive and
// the server does not grow.
TEST_F(NasServerTest, HugeBufferBeforeSignInIsRefusedAtItsCount) {
  const ProcessUse before = CurrentUse();
  Channel channel(81920);
  channel.SetTimeout(5);
  ASSERT_EQ(channel.Open("127.0.0.1", server_.port()), 0);
  ASSERT_EQ(ProtoWriteHeader(channel, 0, SCMD_LONG_POLLING), 0);
  const unsigned char head[] = {0x42, 0x10, 0x00, 0x09, 'f', 'i', 'l', 'e', '_', 'd', 'a', 't', 'a',
                                0x20, 0x0C, 0x80, 0x00, 0x00};   // {"file_data": 200 MiB buffer
  ASSERT_EQ(channel.Write(head, sizeof head), 0);
  const std::string chunk(1 << 20, 'x');
  size_t sent = 0;
  while (sent < (100u << 20) && channel.Write(chunk.data(), chunk.size()) == 0 && channel.FlushWrite(0) == 0) {
    sent += chunk.size();
  }
  channel.Close();
  EXPECT_LT(sent, 16u << 20) << "the server kept reading the announced buffer";
  const ProcessUse after = CurrentUse();
  EXPECT_LT(after.rss_kib - before.rss_kib, 32 * 1024) << "resident memory grew";

  // A signed-in connection still takes an upload of a few MiB.
  std::vector<PObject> got;
  PObject upload = Request("upload");
  upload["username"] = "alice";
  upload["password"] = "wonder";
  upload["view_id"] = uint64_t{1};
  upload["path"] = "/big.bin";
  upload["is_dir"] = false;
  upload["mtime"] = uint64_t{1000};
  PObject::buffer_type data;
  const std::string contents(3u << 20, 'y');
  ASSERT_EQ(data.assign(contents.data(), static_cast<uint32_t>(contents.size())), 0);
  upload["file_data"] = data;
  ASSERT_EQ(Exchange(server_.port(), SCMD_LONG_POLLING, upload, &got), 0);
  EXPECT_FALSE(got.back().hasMember("error")) << got.back().toString().c_str_utf8();
}

// Every connection's thread is joined once it ends and only a bounded
// number run at a time: tens of thousands of connections one after another
// leave neither threads nor memory behind, and the server keeps serving.
TEST_F(NasServerTest, ManyConnectionsLeaveNothingBehind) {
  constexpr int kConnections = 40000;
  auto test_connection = [&] {
    Channel channel(4096);
    channel.SetTimeout(10);
    if (channel.Open("127.0.0.1", server_.port()) != 0) return false;
    uint16_t length = 0;
    uint8_t command = 0, version = 0;
    const bool ok = ProtoWriteHeader(channel, 0, SCMD_TEST_CONN) == 0 && channel.FlushWrite(0) == 0 &&
                    ProtoReadHeader(channel, length, command, version) == 0 && command == SCMD_TEST_CONN;
    channel.Close();
    return ok;
  };
  ASSERT_TRUE(test_connection());
  const ProcessUse before = CurrentUse();
  int failed = 0;
  for (int i = 0; i < kConnections && failed < 10; ++i) {
    if (!test_connection()) ++failed;
  }
  EXPECT_EQ(failed, 0);
  EXPECT_TRUE(test_connection()) << "still serving";
  const ProcessUse after = CurrentUse();
  EXPECT_LE(after.threads, before.threads + static_cast<long>(nas::NasServer::kMaxConnections));
#if !defined(LARKSPAN_SANITIZED)
  // (AddressSanitizer keeps freed memory in quarantine: resident memory
  // says nothing there.)
  EXPECT_LT(after.rss_kib - before.rss_kib, 64 * 1024) << "resident memory grew";
#endif
}

// More simultaneous connections than the cap: the surplus waits and is
// served as soon as earlier ones end.
TEST_F(NasServerTest, ConnectionsPastTheCapWaitTheirTurn) {
  std::vector<std::unique_ptr<Channel>> idle;
  for (size_t i = 0; i < nas::NasServer::kMaxConnections; ++i) {
    idle.push_back(std::make_unique<Channel>(4096));
    ASSERT_EQ(idle.back()->Open("127.0.0.1", server_.port()), 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LE(CurrentUse().threads, static_cast<long>(nas::NasServer::kMaxConnections) + 8);
  std::vector<PObject> got;   // the late thread's until it is joined
  std::atomic<bool> answered{false};
  std::thread late([&] {
    (void)Exchange(server_.port(), SCMD_QUERY_SERVER_INFO, Request("query_server_info"), &got);
    answered = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(answered) << "served beyond the cap";
  idle.clear();
  late.join();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back()["server_alias"].asString(), ustring("standin"));
}

// Clients that take every worker and feed them a request a byte now and
// then (each read well inside the idle time-out) never sign in: past the read budget
// before sign-in the server cuts them, and a client that waits its turn is
// answered. Without the budget the dribble would hold the workers for as
// long as it goes on.
TEST_F(NasServerTest, SlowClientsBeforeSignInAreCutAndOthersServed) {
  std::vector<std::unique_ptr<Channel>> slow;
  for (size_t i = 0; i < nas::NasServer::kMaxConnections; ++i) {
    slow.push_back(std::make_unique<Channel>(4096));
    ASSERT_EQ(slow.back()->Open("127.0.0.1", server_.port()), 0);
  }
  // A whole packet header, then a request message that never ends: a map
  // whose members ({"k": 1}, again and again) come a byte every 2 s, so
  // the server's 30 s idle time-out never ends a read and the small limits
  // before sign-in are days away.
  for (auto& c : slow) {
    ASSERT_EQ(ProtoWriteHeader(*c, 0, SCMD_QUERY_SERVER_INFO), 0);
    const uint8_t map_tag = 0x42;
    ASSERT_EQ(c->Write(&map_tag, 1), 0);
    ASSERT_EQ(c->FlushWrite(0), 0);
  }
  std::atomic<bool> done{false};
  std::thread dribble([&] {
    const uint8_t member[] = {0x10, 0x00, 0x01, 'k', 0x01, 0x01, 0x01};
    for (size_t at = 0; !done; ++at) {
      for (auto& c : slow) {
        (void)c->Write(&member[at % sizeof member], 1);
        (void)c->FlushWrite(0);
      }
      for (int i = 0; i < 20 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::vector<PObject> got;
  // Served once the slow ones' budget is spent; the wait for the reply is
  // three times that budget.
  const int rc = Exchange(server_.port(), SCMD_QUERY_SERVER_INFO, Request("query_server_info"), &got, 8,
                          3 * nas::NasServer::kPreSignInReadSeconds);
  done = true;
  dribble.join();
  EXPECT_EQ(rc, 0);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back()["server_alias"].asString(), ustring("standin"));
  // Every slow connection was hung up on.
  for (auto& c : slow) {
    uint8_t b = 0;
    EXPECT_NE(c->Read(&b, 1), 0);
  }
}

// --add-user takes the password of blanks and accents from standard input
// or the environment and says why it refuses one.
TEST(NasServerProgramTest, AddUserTakesPrintablePasswordsAndNamesWhatItRefuses) {
  TempDir dir;
  const std::string program = LARKSPAN_BINARY_DIR "/bin/nas-server";
  const std::string password = "Gr\xc3\xbc\xc3\x9f""e aus K\xc3\xb6ln";
  platform::ProgramResult r;
  ASSERT_EQ(platform::RunProgram({program, "--data", dir.path(), "--add-user", "anna"}, password + "\n", &r), 0);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(platform::RunProgram({"env", "LARKSPAN_PASSWORD=" + password + " 2", program, "--data", dir.path(),
                                  "--add-user", "ben"},
                                 "", &r),
            0);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  nas::Accounts accounts;
  std::string error;
  ASSERT_EQ(accounts.Load(dir.path() + "/accounts.conf", &error), 0) << error;
  EXPECT_EQ(accounts.Verify("anna", password, "", 0, nullptr), 0u);
  EXPECT_EQ(accounts.Verify("ben", password + " 2", "", 0, nullptr), 0u);
  EXPECT_EQ(ReadFile(dir.path() + "/accounts.conf").find("aus"), std::string::npos);

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    const char* said;
  };
  const Case kRefused[] = {
      {"a tab", {"--add-user", "cleo"}, "a\tb\n", "cannot add the account: the password holds the control character U+0009"},
      {"Latin-1 bytes", {"--add-user", "cleo"}, "K\xf6ln\n", "cannot add the account: the password is not valid UTF-8"},
      {"a name taken", {"--add-user", "anna"}, "pw\n", "cannot add the account: the account anna exists already"},
      {"no password", {"--add-user", "cleo"}, "\n", "no password given"},
  };
  for (const Case& c : kRefused) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {program, "--data", dir.path()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(platform::RunProgram(argv, c.input, &r), 0);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
}

TEST(NasServerProgramTest, AddsAccountsWithHashedPasswords) {
  TempDir dir;
  platform::ProgramResult r;
  ASSERT_EQ(platform::RunProgram({LARKSPAN_BINARY_DIR "/bin/nas-server", "--data", dir.path(), "--add-user", "dave"},
                                 "pa55word\n", &r),
            0);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string text = ReadFile(dir.path() + "/accounts.conf");
  EXPECT_EQ(text.rfind("dave pbkdf2:", 0), 0u) << text;
  EXPECT_EQ(text.find("pa55word"), std::string::npos);
  EXPECT_EQ(fs::status(dir.path() + "/accounts.conf").permissions() & fs::perms::others_read, fs::perms::none);

  // Started with its input closed, it prints its port and ends.
  ASSERT_EQ(platform::RunProgram({LARKSPAN_BINARY_DIR "/bin/nas-server", "--data", dir.path(), "--port", "0"}, "",
                                 &r),
            0);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("port ", 0), 0u) << r.out;
  EXPECT_TRUE(fs::exists(dir.path() + "/cert.pem"));
  EXPECT_EQ(fs::status(dir.path() + "/key.pem").permissions() & fs::perms::group_read, fs::perms::none);
}

// Runs the program given after it with umask 0. The leak checker of a
// sanitizer build cannot work under strace, so it is turned off there.
constexpr const char* kPrivateShell =
    "umask 0 && export ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" && exec \"$0\" \"$@\"";

// The secret files are born with mode 0600: the system calls that create
// them carry the mode (no file is created open to others and narrowed
// afterwards), whatever the umask.
TEST(NasServerProgramTest, SecretFilesAreCreatedPrivate) {
  LARKSPAN_REQUIRE_PROGRAM("strace");
  TempDir dir;
  const std::string trace = dir.path() + "/trace";
  platform::ProgramResult r;
  ASSERT_EQ(platform::RunProgram({"strace", "-f", "-qq", "-o", trace, "-e", "trace=openat,creat,chmod,fchmod,fchmodat",
                                  "sh", "-c", kPrivateShell, LARKSPAN_BINARY_DIR "/bin/nas-server",
                                  "--data", dir.path(), "--add-user", "erin"},
                                 "pa55word\n", &r),
            0);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(platform::RunProgram({"strace", "-f", "-qq", "-o", trace + "2", "-e",
                                  "trace=openat,creat,chmod,fchmod,fchmodat", "sh", "-c",
                                  kPrivateShell, LARKSPAN_BINARY_DIR "/bin/nas-server", "--data",
                                  dir.path(), "--port", "0"},
                                 "", &r),
            0);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string calls = ReadFile(trace) + ReadFile(trace + "2");
  for (const char* name : {"/accounts.conf\"", "/key.pem.part\""}) {
    SCOPED_TRACE(name);
    size_t at = calls.find(name);
    ASSERT_NE(at, std::string::npos) << calls;
    const std::string line = calls.substr(at, calls.find('\n', at) - at);
    EXPECT_NE(line.find("O_CREAT"), std::string::npos) << line;
    EXPECT_NE(line.find(", 0600)"), std::string::npos) << line;
  }
  EXPECT_EQ(fs::status(dir.path() + "/accounts.conf").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(dir.path() + "/key.pem").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// A restart on a store of 20,000 versions reads a few dozen of its pages,
// where a walk of the versions reads every one: counted as the preads of
// nas.db and its log under strace, from the start to the stop that follows
// the port line (the program's input ends at once).
TEST(NasServerProgramTest, ARestartReadsAFewPagesOfALargeStore) {
  LARKSPAN_REQUIRE_PROGRAM("strace");
  TempDir dir;
  WriteFile(dir.path() + "/accounts.conf", "alice plain:wonder\n");
  {
    nas::Storage storage;
    std::string error;
    ASSERT_EQ(storage.Open(dir.path(), &error), 0) << error;
    uint64_t view = 0;
    ASSERT_EQ(storage.EnsureView("alice", "home", &view), 0);
    std::vector<std::pair<std::string, std::string>> files;
    for (int k = 0; k < 20000; ++k) {
      files.emplace_back("tree/d" + std::to_string(k % 2000) + "/f" + std::to_string(k), std::to_string(k % 7));
    }
    ASSERT_EQ(storage.PutFiles(view, files), 0);
  }
  const uintmax_t pages = fs::file_size(dir.path() + "/nas.db") / 4096;
  ASSERT_GT(pages, 1000u);
  const std::string trace = dir.path() + "/trace";
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start == 0 ? "the first start of the program" : "a restart");
    platform::ProgramResult r;
    ASSERT_EQ(platform::RunProgram({"strace", "-f", "-qq", "-y", "-o", trace, "-e", "trace=pread64", "sh", "-c",
                                    kPrivateShell, LARKSPAN_BINARY_DIR "/bin/nas-server", "--data", dir.path(),
                                    "--port", "0"},
                                   "", &r),
              0);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.out.rfind("port ", 0), 0u) << r.out;
    std::istringstream calls(ReadFile(trace));
    size_t reads = 0;
    for (std::string line; std::getline(calls, line);) {
      if (line.find("/nas.db>") != std::string::npos || line.find("/nas.db-wal>") != std::string::npos) ++reads;
    }
    EXPECT_LT(reads, 100u) << "of " << pages << " pages";
  }
}

// A kill -9 amid uploads loses none that the client was told of: the
// restarted program lists each with its bytes, the one cut short is there
// whole or not at all, and the next upload takes a place of its own.
TEST(NasServerProgramTest, AKillAmidUploadsLosesNoneTheClientWasToldOf) {
  TempDir dir;
  const std::string data = dir.path() + "/data";
  fs::create_directories(data);
  WriteFile(data + "/accounts.conf", "alice plain:wonder\n");
  const std::string fifo = dir.path() + "/stdin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto start = [&](platform::testing::ChildProcess* server) {
    std::string line;
    if (!server->Start(std::string(LARKSPAN_BINARY_DIR "/bin/nas-server --data ") + data + " 0<>" + fifo) ||
        !server->WaitForLine("port ", &line)) {
      return 0;
    }
    return std::atoi(line.c_str() + 5);
  };
  auto upload = [&](int port, int k) {
    const std::string local = dir.path() + "/f" + std::to_string(k);
    std::string bytes(256 * 1024, static_cast<char>('a' + k % 26));
    bytes += std::to_string(k);
    WriteFile(local, bytes);
    platform::ProgramResult r;
    return platform::RunProgram({LARKSPAN_BINARY_DIR "/bin/nas-client", "--host", "127.0.0.1", "--port",
                                 std::to_string(port), "--user", "alice", "--no-tls", "upload", local,
                                 "/up/f" + std::to_string(k)},
                                "wonder\n", &r) == 0 &&
           r.exit_code == 0;
  };
  std::vector<int> told;
  {
    platform::testing::ChildProcess server;
    const int port = start(&server);
    ASSERT_GT(port, 0);
    std::atomic<size_t> acknowledged{0};
    std::thread uploads([&] {
      for (int k = 0; k < 400 && upload(port, k); ++k) {
        told.push_back(k);
        ++acknowledged;
      }
    });
    const auto ceiling = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (acknowledged < 10 && std::chrono::steady_clock::now() < ceiling) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(server.Signal(SIGKILL));
    (void)server.Wait();
    uploads.join();
  }
  ASSERT_GE(told.size(), 10u);
  platform::testing::ChildProcess again;
  const int port = start(&again);
  ASSERT_GT(port, 0);
  const int next = told.back() + 2;
  ASSERT_TRUE(upload(port, next));
  const std::string out = dir.path() + "/export";
  platform::ProgramResult r;
  ASSERT_EQ(platform::RunProgram({LARKSPAN_BINARY_DIR "/bin/nas-server", "--data", data, "--export", "1", out}, "",
                                 &r),
            0);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  told.push_back(next);
  for (int k : told) {
    EXPECT_EQ(ReadFile(out + "/up/f" + std::to_string(k)), ReadFile(dir.path() + "/f" + std::to_string(k)))
        << "upload " << k;
  }
  size_t exported = 0;
  for (const auto& entry : fs::directory_iterator(out + "/up")) {
    ++exported;
    EXPECT_EQ(ReadFile(entry.path().string()), ReadFile(dir.path() + "/" + entry.path().filename().string()))
        << entry.path();
  }
  EXPECT_LE(exported, told.size() + 1) << "at most the upload cut short besides";
}

// --- Views per account, the change log and the long poll. ---

// Two accounts; alice has a second view from views.conf. Views are made in
// account order, then views.conf: alice home 1, bob home 2, alice photos 3.
class NasViewsTest : public ::testing::Test {
 protected:
  static constexpr uint64_t kAliceHome = 1, kBobHome = 2, kAlicePhotos = 3;

  void SetUp() override {
    WriteFile(dir_.path() + "/accounts.conf", "alice plain:wonder\nbob plain:builder\n");
    WriteFile(dir_.path() + "/views.conf", "# extra views\nalice photos\n");
    nas::ServerOptions options;
    options.data_dir = dir_.path();
    std::string error;
    ASSERT_EQ(server_.Start(options, &error), 0) << error;
    alice_ = server_.NewSession("alice");
    bob_ = server_.NewSession("bob");
  }

  // One request as the session's user; the reply (the error map on refusal).
  PObject Ask(const std::string& session, PObject request, uint8_t command = SCMD_REQUEST,
              uint32_t timeout_seconds = 10) {
    request["session"] = session;
    std::vector<PObject> got;
    const int rc = Exchange(server_.port(), command, request, &got, 8, timeout_seconds);
    if (rc != 0 || got.empty()) {
      PObject failed;
      failed["exchange_failed"] = static_cast<uint64_t>(-rc);
      return failed;
    }
    return got.back();
  }

  PObject Upload(const std::string& session, uint64_t view_id, const char* path, const std::string& contents) {
    PObject upload = Request("upload");
    upload["view_id"] = view_id;
    upload["path"] = path;
    upload["is_dir"] = false;
    upload["mtime"] = uint64_t{1000};
    PObject::buffer_type data;
    EXPECT_EQ(data.assign(contents.data(), static_cast<uint32_t>(contents.size())), 0);
    upload["file_data"] = data;
    return Ask(session, upload, SCMD_LONG_POLLING);
  }

  static PObject LongPoll(std::vector<std::pair<uint64_t, uint64_t>> views_and_sync_ids, uint64_t timeout,
                          const char* digest = "") {
    PObject poll = Request("long_poll");
    PObject::array_type subscribe;
    for (const auto& [view_id, sync_id] : views_and_sync_ids) {
      PObject e;
      e["view_id"] = view_id;
      e["sync_id"] = sync_id;
      e["path"] = "/";
      e["node_id"] = uint64_t{1};
      e["recursive"] = uint64_t{1};
      subscribe.push_back(e);
    }
    poll["subscribe"] = subscribe;
    poll["timeout"] = timeout;
    poll["profile_digest"] = digest;
    return poll;
  }

  static std::vector<uint64_t> Changes(const PObject& reply) {
    std::vector<uint64_t> ids;
    if (reply["changes"].isArray()) {
      for (const PObject& v : reply["changes"].asArray()) ids.push_back(v.asUInt64());
    }
    return ids;
  }

  TempDir dir_;
  nas::NasServer server_;
  std::string alice_, bob_;
};

TEST_F(NasViewsTest, EachAccountSeesOnlyItsOwnViews) {
  struct Case { const char* name; const std::string* session; std::vector<uint64_t> views; };
  const Case kCases[] = {
      {"alice: home and the view of views.conf", &alice_, {kAliceHome, kAlicePhotos}},
      {"bob: his home only", &bob_, {kBobHome}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const PObject reply = Ask(*c.session, Request("query_user_info"));
    ASSERT_TRUE(reply["view_list"].isArray()) << reply.toString().c_str_utf8();
    std::vector<uint64_t> views;
    for (const PObject& v : reply["view_list"].asArray()) views.push_back(v["view_id"].asUInt64());
    EXPECT_EQ(views, c.views);
  }
  // The ids stay across a restart, also with the files read in another order.
  server_.Stop();
  nas::NasServer again;
  WriteFile(dir_.path() + "/accounts.conf", "bob plain:builder\nalice plain:wonder\ncarol plain:x\n");
  nas::ServerOptions options;
  options.data_dir = dir_.path();
  std::string error;
  ASSERT_EQ(again.Start(options, &error), 0) << error;
  std::string owner;
  ASSERT_EQ(again.storage().ViewOwner(kAliceHome, &owner), 0);
  EXPECT_EQ(owner, "alice");
  ASSERT_EQ(again.storage().ViewOwner(kAlicePhotos, &owner), 0);
  EXPECT_EQ(owner, "alice");
  ASSERT_EQ(again.storage().ViewOwner(4, &owner), 0);
  EXPECT_EQ(owner, "carol") << "a new account gets the next id";
}

TEST_F(NasViewsTest, ViewsFileNamingAnUnknownUserIsRefused) {
  server_.Stop();
  for (const char* text : {"mallory photos\n", "alice\n", "alice two words\n"}) {
    SCOPED_TRACE(text);
    WriteFile(dir_.path() + "/views.conf", text);
    nas::NasServer other;
    nas::ServerOptions options;
    options.data_dir = dir_.path();
    std::string error;
    EXPECT_EQ(other.Start(options, &error), -1);
    EXPECT_NE(error.find("views.conf line 1"), std::string::npos) << error;
  }
}

// Bob signs in properly but cannot list, read, overwrite, link, register on
// or listen to alice's views; alice's file is untouched afterwards.
TEST_F(NasViewsTest, SecondAccountCannotReachTheFirstAccountsFiles) {
  ASSERT_FALSE(Upload(alice_, kAliceHome, "/secret.txt", "alice only").hasMember("error"));
  const uint64_t newest_before = [&] {
    uint64_t id = 0;
    EXPECT_EQ(server_.storage().NewestSyncId(kAliceHome, &id), 0);
    return id;
  }();

  auto with_view = [](const char* action, uint64_t view_id, const char* path) {
    PObject r = Request(action);
    r["view_id"] = view_id;
    if (path != nullptr) r["path"] = path;
    return r;
  };
  PObject registration = Request("register_session");
  PObject entry;
  entry["view_id"] = kAliceHome;
  entry["relative_path"] = "/";
  registration["session_list"] = PObject::array_type{entry};
  PObject upload_without_view = Request("upload");
  upload_without_view["path"] = "/secret.txt";
  upload_without_view["is_dir"] = true;

  struct Case { const char* name; PObject request; uint8_t command; };
  const Case kCases[] = {
      {"list the folder", with_view("list", kAliceHome, "/"), SCMD_REQUEST},
      {"list by node id", with_view("list", kAliceHome, nullptr), SCMD_REQUEST},
      {"read the versions", with_view("list_version", kAliceHome, "/secret.txt"), SCMD_REQUEST},
      {"share a link", with_view("get_link", kAliceHome, "/secret.txt"), SCMD_REQUEST},
      {"list the backup tasks", with_view("query_backup_task", kAliceHome, nullptr), SCMD_REQUEST},
      {"register a task", registration, SCMD_REQUEST},
      {"make a folder over it", with_view("upload", kAliceHome, "/secret.txt"), SCMD_LONG_POLLING},
      {"upload without a view", upload_without_view, SCMD_LONG_POLLING},
      {"listen to its changes", LongPoll({{kAliceHome, 0}}, 1), SCMD_REQUEST},
      {"a view nobody has", with_view("list", 99, "/"), SCMD_REQUEST},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PObject request = c.request;
    if (std::string(request["_action"].asString().c_str_utf8()) == "upload") request["is_dir"] = true;
    const PObject reply = Ask(bob_, request, c.command);
    EXPECT_EQ(reply["error"]["code"].asUInt32(), SPROTO_ERR_INVALID_VIEW_ID) << reply.toString().c_str_utf8();
    EXPECT_FALSE(reply.hasMember("node_list") || reply.hasMember("items") || reply.hasMember("task_list"));
  }
  const PObject overwrite = Upload(bob_, kAliceHome, "/secret.txt", "bob was here");
  EXPECT_EQ(overwrite["error"]["code"].asUInt32(), SPROTO_ERR_INVALID_VIEW_ID);

  std::vector<nas::FileVersion> versions;
  ASSERT_EQ(server_.storage().ListVersions(kAliceHome, "secret.txt", &versions), 0);
  ASSERT_EQ(versions.size(), 1u) << "bob added no version";
  uint64_t newest_after = 0;
  ASSERT_EQ(server_.storage().NewestSyncId(kAliceHome, &newest_after), 0);
  EXPECT_EQ(newest_after, newest_before) << "nothing of bob's reached alice's change log";
  const PObject listed = Ask(alice_, with_view("list_version", kAliceHome, "/secret.txt"));
  ASSERT_TRUE(listed["items"].isArray()) << listed.toString().c_str_utf8();
  EXPECT_EQ(listed["items"].asArray().size(), 1u);

  // Bob's own view works, and the same path there is a file of his own.
  EXPECT_FALSE(Upload(bob_, kBobHome, "/secret.txt", "bob's").hasMember("error"));
  const PObject mine = Ask(bob_, with_view("list_version", kBobHome, "/secret.txt"));
  ASSERT_TRUE(mine["items"].isArray()) << mine.toString().c_str_utf8();
  EXPECT_EQ(mine["items"].asArray().size(), 1u);
}

TEST_F(NasViewsTest, RegistrationsAreSeenOnlyOnTheirOwnView) {
  PObject registration = Request("register_session");
  PObject::array_type list;
  for (const auto& [view_id, path] : {std::pair<uint64_t, const char*>{kAliceHome, "/docs"}, {kAlicePhotos, "/pics"}}) {
    PObject e;
    e["view_id"] = view_id;
    e["relative_path"] = path;
    list.push_back(e);
  }
  registration["session_list"] = list;
  ASSERT_FALSE(Ask(alice_, registration).hasMember("error"));
  PObject query = Request("query_backup_task");
  query["view_id"] = kAlicePhotos;
  const PObject tasks = Ask(alice_, query);
  ASSERT_TRUE(tasks["task_list"].isArray()) << tasks.toString().c_str_utf8();
  ASSERT_EQ(tasks["task_list"].asArray().size(), 1u);
  EXPECT_EQ(tasks["task_list"][0]["relative_path"].asString(), ustring("/pics"));
}

// The targets outlive a restart, each on its own account's view; a renewed
// session takes its account's targets along (another account's renewal
// moves none) and its unlink drops them.
TEST_F(NasViewsTest, RegistrationsOutliveARestartAndFollowARenewedSession) {
  for (const auto& [session, view_id, path] :
       {std::tuple{&alice_, kAliceHome, "/Backup/office"}, std::tuple{&bob_, kBobHome, "/Backup/bob"}}) {
    PObject registration = Request("register_session");
    PObject e;
    e["view_id"] = view_id;
    e["relative_path"] = path;
    registration["session_list"] = PObject::array_type{e};
    ASSERT_FALSE(Ask(*session, registration).hasMember("error"));
  }
  const std::string office_session = alice_;
  server_.Stop();
  nas::NasServer again;
  nas::ServerOptions options;
  options.data_dir = dir_.path();
  std::string error;
  ASSERT_EQ(again.Start(options, &error), 0) << error;
  auto ask = [&](PObject request, const std::string& session = "") {
    if (!session.empty()) request["session"] = session;
    std::vector<PObject> got;
    if (Exchange(again.port(), SCMD_REQUEST, request, &got) != 0 || got.empty()) return PObject();
    return got.back();
  };
  auto registered = [&](const std::string& session, uint64_t view_id) {
    PObject query = Request("query_backup_task");
    query["view_id"] = view_id;
    std::vector<std::string> paths;
    const PObject reply = ask(query, session);
    if (!reply["task_list"].isArray()) return std::vector<std::string>{"<" + reply.toString().str() + ">"};
    for (const PObject& t : reply["task_list"].asArray()) paths.push_back(t["relative_path"].asString().str());
    return paths;
  };
  auto renew = [&](const char* user, const char* password, const std::string& old) {
    PObject auth = Request("auth");
    auth["username"] = user;
    auth["password"] = password;
    auth["client"] = "pc";
    auth["renew_session"] = old.c_str();
    return ask(auth)["session"].asString().str();
  };
  const std::string home = again.NewSession("alice", "home-pc");
  EXPECT_EQ(registered(home, kAliceHome), std::vector<std::string>{"/Backup/office"});
  EXPECT_EQ(registered(again.NewSession("bob"), kBobHome), std::vector<std::string>{"/Backup/bob"});

  const std::string bobs = renew("bob", "builder", office_session);
  ASSERT_FALSE(bobs.empty());
  ASSERT_TRUE(ask(Request("unlink_connection"), bobs)["error"].isNull());
  EXPECT_EQ(registered(home, kAliceHome), std::vector<std::string>{"/Backup/office"}) << "not bob's to move";

  const std::string office = renew("alice", "wonder", office_session);
  ASSERT_FALSE(office.empty());
  EXPECT_EQ(registered(office, kAliceHome), std::vector<std::string>{"/Backup/office"});
  ASSERT_TRUE(ask(Request("unlink_connection"), office)["error"].isNull());
  EXPECT_EQ(registered(home, kAliceHome), std::vector<std::string>{});
}

TEST(NasStorageTest, EveryChangeTakesTheNextSyncIdOfItsView) {
  TempDir dir;
  {
    nas::Storage storage;
    std::string error;
    ASSERT_EQ(storage.Open(dir.path(), &error), 0) << error;
    nas::FileVersion a, b, c;
    ASSERT_EQ(storage.PutVersion(1, "a.txt", "1", 0, &a), 0);
    ASSERT_EQ(storage.PutVersion(2, "b.txt", "2", 0, &b), 0);
    uint64_t folder = 0, again = 0;
    const uint64_t generation = storage.ChangeGeneration();
    ASSERT_EQ(storage.MakeFolder(1, "dir", &folder), 0);
    ASSERT_EQ(storage.MakeFolder(1, "dir", &again), 0);
    EXPECT_EQ(again, folder);
    EXPECT_EQ(storage.ChangeGeneration(), generation + 1) << "an existing folder is no change";
    ASSERT_EQ(storage.PutVersion(1, "a.txt", "3", 0, &c), 0);
    EXPECT_LT(a.sync_id, b.sync_id);
    EXPECT_LT(b.sync_id, c.sync_id);
    EXPECT_EQ(c.sync_id, b.sync_id + 2) << "the folder took the id between";
    uint64_t newest = 0;
    ASSERT_EQ(storage.NewestSyncId(1, &newest), 0);
    EXPECT_EQ(newest, c.sync_id);
    ASSERT_EQ(storage.NewestSyncId(2, &newest), 0);
    EXPECT_EQ(newest, b.sync_id);
    ASSERT_EQ(storage.NewestSyncId(7, &newest), 0);
    EXPECT_EQ(newest, 0u);
  }
  // A store from before the change log (which had no layout mark): its
  // versions seed the log, and the next change follows the highest of them.
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  platform::ProgramResult r;
  ASSERT_EQ(platform::RunProgram({"sqlite3", dir.path() + "/nas.db",
                                  "DROP TABLE changes; DROP TABLE views; PRAGMA user_version = 0;"},
                                 "", &r),
            0);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  nas::Storage storage;
  std::string error;
  ASSERT_EQ(storage.Open(dir.path(), &error), 0) << error;
  uint64_t newest = 0;
  ASSERT_EQ(storage.NewestSyncId(1, &newest), 0);
  EXPECT_EQ(newest, 4u) << "the folder's change is gone with the old log; a.txt's version 2 stays";
  nas::FileVersion next;
  ASSERT_EQ(storage.PutVersion(2, "b.txt", "4", 0, &next), 0);
  EXPECT_EQ(next.sync_id, 5u);
  std::string bytes;
  ASSERT_EQ(storage.ReadVersion(next.sync_id, &bytes), 0);
  EXPECT_EQ(bytes, "4");
}

TEST_F(NasViewsTest, LongPollAnswersWhenASubscribedViewChanges) {
  uint64_t photos_newest = 0;
  ASSERT_EQ(server_.storage().NewestSyncId(kAlicePhotos, &photos_newest), 0);
  PObject reply;
  const auto start = std::chrono::steady_clock::now();
  std::thread poll([&] { reply = Ask(alice_, LongPoll({{kAliceHome, 0}, {kAlicePhotos, photos_newest}}, 60)); });
  // The poll is counted before it is held; once it is, a change of the
  // other view does not answer it, one of the subscribed view does.
  while (server_.counters().Get().requests["long_poll"] == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(Upload(bob_, kBobHome, "/x", "x").hasMember("error"));
  EXPECT_FALSE(Upload(alice_, kAlicePhotos, "/p.jpg", "jpeg").hasMember("error"));
  poll.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_FALSE(reply.hasMember("error")) << reply.toString().c_str_utf8();
  EXPECT_EQ(Changes(reply), (std::vector<uint64_t>{kAlicePhotos}));
  EXPECT_FALSE(reply["profile_changed"].asBool());
  EXPECT_NE(ReadFile(server_.stats_path()).find("requests.long_poll=1\n"), std::string::npos);

  // A view already past the sync id sent is answered at once, each view once.
  const PObject at_once = Ask(alice_, LongPoll({{kAlicePhotos, 0}, {kAlicePhotos, 0}, {kAliceHome, 0}}, 60));
  EXPECT_EQ(Changes(at_once), (std::vector<uint64_t>{kAlicePhotos}));
}

TEST_F(NasViewsTest, LongPollEndsAtItsTimeoutTheHoldCapOrTheServersStop) {
  uint64_t newest = 0;
  ASSERT_EQ(server_.storage().NewestSyncId(kAliceHome, &newest), 0);
  auto start = std::chrono::steady_clock::now();
  PObject reply = Ask(alice_, LongPoll({{kAliceHome, newest}}, 1));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  ASSERT_TRUE(reply["changes"].isArray()) << reply.toString().c_str_utf8();
  EXPECT_TRUE(reply["changes"].asArray().empty());

  WriteFile(dir_.path() + "/faults.conf", "long_poll_hold_ms=50\n");
  start = std::chrono::steady_clock::now();
  reply = Ask(alice_, LongPoll({{kAliceHome, newest}}, 400));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_TRUE(reply["changes"].asArray().empty());

  WriteFile(dir_.path() + "/faults.conf", "");
  std::thread held([&] { (void)Ask(alice_, LongPoll({{kAliceHome, newest}}, 3600), SCMD_REQUEST, 3600); });
  while (server_.counters().Get().requests["long_poll"] < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  start = std::chrono::steady_clock::now();
  server_.Stop();
  held.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(NasViewsTest, ProfileDigestAndProfileChangedComeFromTheFaultPlan) {
  uint64_t newest = 0;
  ASSERT_EQ(server_.storage().NewestSyncId(kAliceHome, &newest), 0);
  WriteFile(dir_.path() + "/faults.conf", "profile_digest=d1\nlong_poll_hold_ms=100\n");
  struct Case { const char* name; const char* faults; const char* sent; bool changed; };
  const Case kCases[] = {
      {"an old digest is answered at once", "profile_digest=d1\n", "", true},
      {"the current digest is held", "profile_digest=d1\nlong_poll_hold_ms=100\n", "d1", false},
      {"on demand", "profile_digest=d1\nprofile_changed=1\n", "d1", true},
      {"no digest: profiles never change", "long_poll_hold_ms=100\n", "x", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_.path() + "/faults.conf", c.faults);
    const PObject reply = Ask(alice_, LongPoll({{kAliceHome, newest}}, 60, c.sent));
    EXPECT_EQ(reply["profile_changed"].asBool(), c.changed) << reply.toString().c_str_utf8();
    EXPECT_TRUE(reply["changes"].asArray().empty());
  }
  WriteFile(dir_.path() + "/faults.conf", "profile_digest=d2\n");
  EXPECT_EQ(Ask(alice_, LongPoll({}, 60, "d1"))["profile_digest"].asString(), ustring("d2"));
  WriteFile(dir_.path() + "/faults.conf", "profile_changed=1\nomit.long_poll=changes,profile_digest\n");
  const PObject omitted = Ask(alice_, LongPoll({}, 60));
  EXPECT_FALSE(omitted.hasMember("changes"));
  EXPECT_FALSE(omitted.hasMember("profile_digest"));
  EXPECT_TRUE(omitted["profile_changed"].asBool());
}

TEST_F(NasViewsTest, UserInfoAnswersWhatIsAskedForOwnedViewsOnly) {
  PObject ask = Request("query_user_info");
  ask["get_privilege"] = uint64_t{1};
  ask["get_groupset"] = uint64_t{1};
  ask["get_profile"] = uint64_t{1};
  ask["get_profile_view_filter"] = PObject::array_type{PObject(kAlicePhotos), PObject(kBobHome), PObject(kAliceHome)};
  const PObject reply = Ask(alice_, ask);
  EXPECT_EQ(reply["uid"].asUInt64(), 1000u);
  EXPECT_FALSE(reply["is_admin_group"].asBool());
  ASSERT_TRUE(reply["group_set"].isArray());
  EXPECT_EQ(reply["group_set"][0].asUInt64(), 100u);
  ASSERT_TRUE(reply["user_profiles"].isArray());
  for (const char* list : {"view_profiles", "session_profiles"}) {
    SCOPED_TRACE(list);
    ASSERT_TRUE(reply[list].isArray());
    ASSERT_EQ(reply[list].asArray().size(), 2u) << "bob's view is left out";
    EXPECT_EQ(reply[list][0]["view_id"].asUInt64(), kAlicePhotos);
    EXPECT_EQ(reply[list][1]["view_id"].asUInt64(), kAliceHome);
    EXPECT_TRUE(reply[list][0]["profiles"].isArray());
  }
  const PObject plain = Ask(alice_, Request("query_user_info"));
  for (const char* member : {"group_set", "user_profiles", "view_profiles", "session_profiles"}) {
    EXPECT_FALSE(plain.hasMember(member)) << member;
  }
}


// The newest state of every path of a view, as "path type removed" lines.
std::string Tree(nas::Storage& storage, uint64_t view, bool with_removed) {
  std::vector<nas::FileVersion> all;
  EXPECT_EQ(storage.ListLatest(view, "", with_removed, &all), 0);
  std::string out;
  for (const nas::FileVersion& v : all) out += v.path + " " + v.file_type + (v.is_removed ? " removed" : "") + "\n";
  return out;
}

TEST(NasStorageTest, ItemsCarryAttributesParentsTombstonesAndMoves) {
  TempDir dir;
  nas::Storage storage;
  std::string error;
  ASSERT_EQ(storage.Open(dir.path(), &error), 0) << error;
  nas::FileVersion a, b, c;
  ASSERT_EQ(storage.PutVersion(1, "d/e/a.txt", "alpha", 10, &a), 0);
  ASSERT_EQ(storage.PutVersion(1, "d/b.txt", "beta", 20, &b), 0);
  // Missing parents are made first, each a change of its own.
  EXPECT_EQ(Tree(storage, 1, false), "d dir\nd/b.txt file\nd/e dir\nd/e/a.txt file\n");
  EXPECT_EQ(a.sync_id, 3u);
  EXPECT_EQ(a.attributes.mode, 0x777u);
  EXPECT_EQ(a.md4.size(), 32u);
  nas::FileVersion d;
  ASSERT_EQ(storage.Latest(1, "d", &d), 0);
  EXPECT_EQ(d.max_id, b.sync_id) << "a folder's max_id is the newest change below it";
  EXPECT_EQ(storage.PutVersion(1, "d/b.txt/x", "x", 0, &c), nas::Storage::kParentIsFile);
  EXPECT_EQ(storage.PutVersion(1, "d/e", "x", 0, &c), nas::Storage::kIsFolder);

  // The MD4 index finds the same contents under another name.
  nas::FileVersion found;
  ASSERT_EQ(storage.FindByMd4(1, a.md4, a.size, &found), 0);
  EXPECT_EQ(found.sync_id, a.sync_id);
  EXPECT_EQ(storage.FindByMd4(1, a.md4, a.size + 1, &found), nas::Storage::kNoSuchPath);
  EXPECT_EQ(storage.FindByMd4(2, a.md4, a.size, &found), nas::Storage::kNoSuchPath) << "another view's file";

  // A move takes the subtree, with new sync ids, and leaves tombstones.
  nas::FileVersion moved;
  EXPECT_EQ(storage.Rename(1, "d", "d/x", "s1", &moved), nas::Storage::kIntoItself);
  EXPECT_EQ(storage.Rename(1, "nope", "z", "s1", &moved), nas::Storage::kNoSuchPath);
  EXPECT_EQ(storage.Rename(1, "d/b.txt", "d/e/a.txt", "s1", &moved), nas::Storage::kPathTaken);
  const uint64_t generation = storage.ChangeGeneration();
  ASSERT_EQ(storage.Rename(1, "d", "n/d2", "s1", &moved), 0);
  EXPECT_EQ(storage.ChangeGeneration(), generation + 9) << "n, 4 new paths, 4 tombstones";
  EXPECT_EQ(Tree(storage, 1, false), "n dir\nn/d2 dir\nn/d2/b.txt file\nn/d2/e dir\nn/d2/e/a.txt file\n");
  EXPECT_EQ(Tree(storage, 1, true), "d dir removed\nd/b.txt file removed\nd/e dir removed\nd/e/a.txt file removed\n"
                                    "n dir\nn/d2 dir\nn/d2/b.txt file\nn/d2/e dir\nn/d2/e/a.txt file\n");
  EXPECT_TRUE(moved.is_dir());
  EXPECT_EQ(moved.max_id, moved.sync_id + 3);
  nas::FileVersion moved_a;
  ASSERT_EQ(storage.Latest(1, "n/d2/e/a.txt", &moved_a), 0);
  EXPECT_GT(moved_a.sync_id, a.sync_id);
  EXPECT_EQ(moved_a.attributes.session, "s1");
  std::string bytes;
  ASSERT_EQ(storage.ReadVersion(moved_a.sync_id, &bytes), 0);
  EXPECT_EQ(bytes, "alpha") << "a moved file keeps its contents";
  EXPECT_EQ(storage.BlobPath(moved_a), storage.BlobPath(a)) << "and its blob: nothing is copied";

  // A removal: a tombstone for each live item, the path's own the newest.
  nas::FileVersion gone;
  EXPECT_EQ(storage.Remove(1, "d", "s2", &gone), nas::Storage::kNoSuchPath) << "already moved away";
  ASSERT_EQ(storage.Remove(1, "n/d2", "s2", &gone), 0);
  EXPECT_TRUE(gone.is_removed);
  EXPECT_EQ(gone.path, "n/d2");
  uint64_t newest = 0;
  ASSERT_EQ(storage.NewestSyncId(1, &newest), 0);
  EXPECT_EQ(gone.sync_id, newest);
  EXPECT_EQ(Tree(storage, 1, false), "n dir\n");
  std::vector<nas::FileVersion> page;
  ASSERT_EQ(storage.ChangesSince(1, gone.sync_id - 4, 2, &page), 0);
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0].path, "n/d2/e/a.txt");
  EXPECT_EQ(page[1].path, "n/d2/e");
  // A new version after the removal continues the path's numbering.
  ASSERT_EQ(storage.PutVersion(1, "n/d2/b.txt", "again", 0, &c), 0);
  EXPECT_EQ(c.version, 3);
  EXPECT_EQ(Tree(storage, 1, false), "n dir\nn/d2 dir\nn/d2/b.txt file\n");
}

TEST(NasStorageTest, StoreOfTheEarlierLayoutIsMigrated) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  TempDir dir;
  ASSERT_EQ(fs::create_directories(dir.path() + "/blobs"), true);
  WriteFile(dir.path() + "/blobs/1", "old");
  platform::ProgramResult r;
  ASSERT_EQ(platform::RunProgram(
                {"sqlite3", dir.path() + "/nas.db",
                 "CREATE TABLE versions (sync_id INTEGER PRIMARY KEY AUTOINCREMENT, view_id INTEGER NOT NULL,"
                 " path TEXT NOT NULL, version INTEGER NOT NULL, size INTEGER NOT NULL, hash TEXT NOT NULL,"
                 " mtime INTEGER NOT NULL, is_removed INTEGER NOT NULL DEFAULT 0, UNIQUE (view_id, path, version));"
                 "CREATE TABLE folders (id INTEGER PRIMARY KEY AUTOINCREMENT, view_id INTEGER NOT NULL,"
                 " path TEXT NOT NULL, UNIQUE (view_id, path));"
                 "INSERT INTO versions VALUES (1, 1, 'top/in/old.txt', 1, 3, 'x', 5, 0);"
                 "INSERT INTO folders (view_id, path) VALUES (1, 'empty');"},
                "", &r),
            0);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  {
    nas::Storage storage;
    std::string error;
    ASSERT_EQ(storage.Open(dir.path(), &error), 0) << error;
    EXPECT_EQ(Tree(storage, 1, false), "empty dir\ntop dir\ntop/in dir\ntop/in/old.txt file\n");
    nas::FileVersion old;
    ASSERT_EQ(storage.Latest(1, "top/in/old.txt", &old), 0);
    EXPECT_EQ(old.sync_id, 1u);
    EXPECT_EQ(old.attributes.mode, 0x777u);
    std::string bytes;
    ASSERT_EQ(storage.ReadVersion(1, &bytes), 0);
    EXPECT_EQ(bytes, "old");
    nas::FileVersion same;
    ASSERT_EQ(storage.FindByMd4(1, old.md4, 3, &same), 0) << "the MD4 of old contents is filled in";
  }
  // Read back with the sqlite3 program: the columns of the new layout.
  ASSERT_EQ(platform::RunProgram({"sqlite3", dir.path() + "/nas.db",
                                  "SELECT path, file_type, mode, length(md4) FROM versions ORDER BY sync_id;"},
                                 "", &r),
            0);
  EXPECT_EQ(r.out, "top/in/old.txt|file|1911|32\nempty|dir|1911|0\ntop|dir|1911|0\ntop/in|dir|1911|0\n");
  // The store records its layout, and no later start walks it again: an
  // MD4 taken away by hand stays away.
  ASSERT_EQ(platform::RunProgram({"sqlite3", dir.path() + "/nas.db",
                                  "PRAGMA user_version; UPDATE versions SET md4 = '' WHERE sync_id = 1;"},
                                 "", &r),
            0);
  EXPECT_EQ(r.out, "1\n");
  nas::Storage storage;
  std::string error;
  ASSERT_EQ(storage.Open(dir.path(), &error), 0) << error;
  nas::FileVersion old;
  ASSERT_EQ(storage.Latest(1, "top/in/old.txt", &old), 0);
  EXPECT_EQ(old.md4, "");
}

// The engine's side of the wire: TLS on loopback, a channel signed in with
// "connect", requests with their files streamed from disk.
class NasWriteTest : public NasViewsTest {
 protected:
  // `request` as the engine sends it: one message, or (`header_body`) the
  // request without its file data as the header and the whole as the body.
  PObject Send(PObject request, bool header_body = true, uint8_t command = SCMD_REQUEST) {
    PObject failed;
    failed["exchange_failed"] = uint64_t{1};
    Channel channel(81920);
    channel.SetTimeout(20);
    if (channel.Open("127.0.0.1", server_.port()) != 0) return failed;
    Channel::SetVerifyCAPath(ustring(server_.cert_path()));
    channel.SetAllowUntrust(true);
    channel.SetTrustOnFirstUse(true);
    if (ProtoWriteHeader(channel, 0, SCMD_REQUEST_SSL) != 0 || channel.FlushWrite(0) != 0 ||
        channel.ConvertToSSLChannel(false) != 0) {
      return failed;
    }
    PObject connect = Request("connect");
    connect["session"] = alice_;
    PObject reply;
    if (!Exchange(channel, SCMD_REQUEST, connect, PObject(), &reply)) return failed;
    if (reply.hasMember("error")) return reply;
    request["session"] = alice_;
    if (!request.hasMember("view_id")) request["view_id"] = kAliceHome;
    PObject body;
    if (header_body) {
      body = request;
      if (request["file"].isMap()) request["file"].asMap().erase("data");
    }
    if (!Exchange(channel, command, request, body, &reply)) return failed;
    return reply;
  }

  static bool Exchange(Channel& channel, uint8_t command, PObject header, PObject body, PObject* reply) {
    const bool has_body = body.isMap();
    header["@proto"]["type"] = "header";
    header["@proto"]["body-continue"] = uint64_t{has_body ? 1u : 0u};
    PStream out;
    if (ProtoWriteHeader(channel, 0, command) != 0) return false;
    if (out.Send(channel, header) != 0) return false;
    if (has_body) {
      body["@proto"]["type"] = "body";
      body["@proto"]["body-continue"] = uint64_t{0};
      if (out.Send(channel, body) != 0) return false;
    }
    for (int i = 0; i < 8; ++i) {
      PStream in;
      if (in.Recv(channel, *reply) != 0) return false;
      if (reply->asMap().count("type") == 0 || (*reply)["type"].asString() != ustring("keep_alive")) return true;
      *reply = PObject();
    }
    return false;
  }

  static std::string Md4Of(const std::string& path) {
    std::unique_ptr<NamedDigest> d = NamedDigest::Create("md4");
    const std::string bytes = ReadFile(path);
    d->Update(bytes.data(), bytes.size());
    return d->HexDigest();
  }

  static PObject::binary_type Data(const std::string& path, uint64_t offset = 0) {
    PObject::binary_type b;
    b.path = ustring(path);
    b.offset = offset;
    b.length = fs::file_size(path) - offset;
    return b;
  }

  // An engine upload of the local file `local` (or of `data` as its
  // delta) at `remote`.
  static PObject FileUpload(const std::string& remote, const std::string& local, uint64_t sync_id,
                            const std::string& data = "", const char* action = "upload") {
    PObject r = Request(action);
    r["path"] = remote.c_str();
    r["sync_id"] = sync_id;
    r["max_id"] = sync_id;
    r["conflict_policy"] = "compare_mtime";
    r["is_dir"] = false;
    r["file_type"] = "file";
    r["mtime"]["refer"] = false;
    r["mtime"]["mtime"] = uint64_t{1700000000};
    r["file"]["size"] = static_cast<uint64_t>(fs::file_size(local));
    r["file"]["hash"] = Md4Of(local).c_str();
    r["file"]["refer"] = false;
    r["file"]["is_delta"] = !data.empty();
    const std::string sent = data.empty() ? local : data;
    r["file"]["data"] = Data(sent);
    r["file"]["real_size"] = static_cast<uint64_t>(fs::file_size(sent));
    return r;
  }

  std::string MakeFile(const std::string& name, size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 16);
    }
    const std::string path = local_.path() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }

  std::string Stored(const std::string& path) {
    nas::FileVersion v;
    if (server_.storage().Latest(kAliceHome, path, &v) != 0 || v.is_removed) return "<none>";
    return ReadFile(server_.storage().BlobPath(v));
  }

  static unsigned Code(const PObject& reply) { return reply["error"]["code"].asUInt32(); }

  TempDir local_;
};

TEST_F(NasWriteTest, EngineUploadStoresWholeFilesAndDeltasInBothForms) {
  LARKSPAN_REQUIRE_PROGRAM("rdiff");
  const std::string v1 = MakeFile("v1", 3 << 20, 1);
  for (const bool header_body : {false, true}) {
    SCOPED_TRACE(header_body ? "header and body" : "one message");
    const std::string remote = header_body ? "/hb/deep/f.bin" : "/one/deep/f.bin";
    const PObject put = Send(FileUpload(remote, v1, 0), header_body);
    ASSERT_FALSE(put.hasMember("error")) << put.toString().c_str_utf8();
    ASSERT_TRUE(put.hasMember("sync_id")) << put.toString().c_str_utf8();
    EXPECT_TRUE(Stored(remote.substr(1)) == ReadFile(v1));
    EXPECT_EQ(put["unix_perm"]["mode"].asUInt32(), 0x777u);
    EXPECT_EQ(put["file_type"].asString(), ustring("file"));
    EXPECT_EQ(put["max_id"].asUInt64(), put["sync_id"].asUInt64());
    nas::FileVersion parent;
    ASSERT_EQ(server_.storage().Latest(kAliceHome, remote.substr(1, remote.rfind('/') - 1), &parent), 0) << "parents made";
    EXPECT_TRUE(parent.is_dir());
  }
  const PObject base = Send(FileUpload("/d.bin", v1, 0));
  ASSERT_FALSE(base.hasMember("error"));
  const uint64_t base_id = base["sync_id"].asUInt64();

  // A small change travels as a delta made by rdiff; the server patches.
  std::string changed = ReadFile(v1);
  changed.replace(1 << 20, 1024, std::string(1024, 'x'));
  const std::string v2 = local_.path() + "/v2";
  std::ofstream(v2, std::ios::binary) << changed;
  const std::string sig = local_.path() + "/sig", delta = local_.path() + "/delta";
  platform::ProgramResult r;
  ASSERT_EQ(platform::RunProgram({"rdiff", "signature", v1, sig}, "", &r), 0);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(platform::RunProgram({"rdiff", "delta", sig, v2, delta}, "", &r), 0);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_LT(fs::file_size(delta), 64u << 10);
  const std::string other = MakeFile("other", 4096, 9);

  struct Case {
    const char* name;
    PObject request;
    unsigned code;  // 0: stored
  };
  PObject bad_hash = FileUpload("/d.bin", v2, base_id);
  bad_hash["file"]["hash"] = Md4Of(other).c_str();
  PObject bad_delta = FileUpload("/d.bin", v2, base_id, delta);
  bad_delta["file"]["hash"] = Md4Of(other).c_str();
  PObject overwrite = FileUpload("/d.bin", other, 0);
  overwrite["conflict_policy"] = "overwrite_server";
  const Case kCases[] = {
      {"delta without a base", FileUpload("/d.bin", v2, 0, delta), SPROTO_ERR_UPLOAD_BASE_CHANGED},
      {"delta naming no version", FileUpload("/new.bin", v2, 999999, delta), SPROTO_ERR_UPLOAD_NOBASE},
      {"whole file, wrong MD4", bad_hash, SPROTO_ERR_UPLOAD_HASH_MISMATCH},
      {"delta, wrong MD4 after patching", bad_delta, SPROTO_ERR_UPLOAD_PATCH_FAILED},
      {"delta on its base", FileUpload("/d.bin", v2, base_id, delta), 0},
      {"older sync id", FileUpload("/d.bin", other, base_id), SPROTO_ERR_UPLOAD_BASE_CHANGED},
      {"older sync id, overwrite_server", overwrite, 0},
  };
  uint64_t overwritten_id = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string before = Stored("d.bin");
    const PObject reply = Send(c.request);
    EXPECT_EQ(Code(reply), c.code) << reply.toString().c_str_utf8();
    if (c.code != 0) {
      EXPECT_TRUE(Stored("d.bin") == before) << "a refused upload changes nothing";
    }
    overwritten_id = reply["sync_id"].asUInt64();
  }
  EXPECT_TRUE(Stored("d.bin") == ReadFile(other));
  // The pull side sees the overwrite as the path's newest version: its one
  // record carries the overwrite's sync id and contents.
  PObject pull = Request("pull_event");
  pull["path"] = "/";
  pull["sync_id"] = base_id;
  const PObject pulled = Send(pull);
  std::vector<const PObject*> d_records;
  for (const PObject& r : pulled["event_list"].asArray()) {
    if (r["path"].asString() == ustring("/d.bin")) d_records.push_back(&r);
  }
  ASSERT_EQ(d_records.size(), 1u) << pulled.toString().c_str_utf8();
  EXPECT_EQ((*d_records[0])["sync_id"].asUInt64(), overwritten_id);
  EXPECT_GT(overwritten_id, base_id);
  EXPECT_EQ((*d_records[0])["file"]["size"].asUInt64(), fs::file_size(other));
  EXPECT_FALSE((*d_records[0])["is_removed"].asBool());
  EXPECT_TRUE(fs::is_empty(server_.storage().incoming_dir())) << "received files never stay behind";

  // The dry run finds known contents by their MD4.
  PObject dry = FileUpload("/copy.bin", v1, 0);
  dry["dry_run"] = true;
  dry["file"].asMap().erase("data");
  const PObject known = Send(dry);
  const uint64_t file_id = known["file"]["file_id"].asUInt64();
  std::string same;
  ASSERT_EQ(server_.storage().ReadVersion(file_id, &same), 0) << known.toString().c_str_utf8();
  EXPECT_TRUE(same == ReadFile(v1));
  PObject refer = FileUpload("/copy.bin", v1, 0);
  refer["file"]["refer"] = true;
  refer["file"]["file_id"] = file_id;
  refer["file"].asMap().erase("data");
  EXPECT_FALSE(Send(refer).hasMember("error"));
  EXPECT_TRUE(Stored("copy.bin") == ReadFile(v1));

  // The export is the newest tree, for diff -r.
  LARKSPAN_REQUIRE_PROGRAM("diff");
  const std::string out = local_.path() + "/export";
  ASSERT_EQ(platform::RunProgram({LARKSPAN_BINARY_DIR "/bin/nas-server", "--data", dir_.path(), "--export", "1", out},
                                 "", &r),
            0);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string want = local_.path() + "/want";
  fs::create_directories(want + "/hb/deep");
  fs::create_directories(want + "/one/deep");
  fs::copy_file(v1, want + "/hb/deep/f.bin");
  fs::copy_file(v1, want + "/one/deep/f.bin");
  fs::copy_file(other, want + "/d.bin");
  fs::copy_file(v1, want + "/copy.bin");
  ASSERT_EQ(platform::RunProgram({"diff", "-r", want, out}, "", &r), 0);
  EXPECT_EQ(r.exit_code, 0) << r.out;
}

TEST_F(NasWriteTest, AnUploadIsCheckedAgainstItsMd4AndStoredWithItAtEverySize) {
  // Uploads are digested as they arrive, large ones on a helper thread, in
  // the request's header message or in a body message alike.
  struct Case {
    size_t size;
    bool right_md4;
    bool header_body;
  };
  const Case kCases[] = {{100, true, false},    {100, false, false},    {100, true, true},  {0, true, false},
                         {9 << 20, true, false}, {9 << 20, false, false}, {9 << 20, true, true}};
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.right_md4 ? " bytes, right MD4" : " bytes, wrong MD4") +
                 (c.header_body ? ", header and body" : ", one message"));
    const std::string remote = "h/f" + std::to_string(n) + ".bin";
    const std::string file = MakeFile("digest" + std::to_string(n), c.size, 40 + n);
    ++n;
    PObject upload = FileUpload("/" + remote, file, 0);
    if (!c.right_md4) upload["file"]["hash"] = Md4Of(MakeFile("other", c.size + 1, 7)).c_str();
    const PObject reply = Send(upload, c.header_body);
    if (!c.right_md4) {
      EXPECT_EQ(Code(reply), SPROTO_ERR_UPLOAD_HASH_MISMATCH) << reply.toString().c_str_utf8();
      EXPECT_EQ(Stored(remote), "<none>");
      continue;
    }
    ASSERT_FALSE(reply.hasMember("error")) << reply.toString().c_str_utf8();
    EXPECT_TRUE(Stored(remote) == ReadFile(file));
    nas::FileVersion v;
    ASSERT_EQ(server_.storage().Latest(kAliceHome, remote, &v), 0);
    EXPECT_EQ(v.md4, Md4Of(file));
    EXPECT_EQ(v.content_hash(), v.md4);
    EXPECT_EQ(v.size, c.size);
  }
}

TEST_F(NasWriteTest, CutUploadResumesFromTheBytesKept) {
  // All bytes in, whatever action they are counted under: bytes of the
  // request that reach the socket before its TLS set-up is counted go to
  // the set-up's count.
  auto bytes_in = [&] {
    uint64_t sum = 0;
    for (const auto& [action, bytes] : server_.counters().Get().bytes_in_by_action) sum += bytes;
    return sum;
  };
  // The larger file is cut while the digest threads still have its bytes.
  for (const uint64_t size : {uint64_t{4} << 20, uint64_t{12} << 20}) {
    SCOPED_TRACE(size);
    const std::string name = "big" + std::to_string(size);
    const std::string file = MakeFile(name, size, 3);
    const PObject token = Send(Request("resume_get_token"));
    const std::string resume_token = token["resume_token"].asString().str();
    ASSERT_FALSE(resume_token.empty()) << token.toString().c_str_utf8();
    PObject status = Request("resume_get_status");
    status["resume_token"] = resume_token.c_str();

    PObject upload = FileUpload("/r/" + name, file, 0, "", "resume_upload");
    upload["resume_token"] = resume_token.c_str();
    const uint64_t cut = size * 6 / 10;
    WriteFile(dir_.path() + "/faults.conf", "cut_request.resume_upload=" + std::to_string(cut) + "\n");
    const uint64_t stored_before = server_.counters().Get().stored_bytes;
    EXPECT_TRUE(Send(upload).hasMember("exchange_failed"));
    EXPECT_EQ(server_.counters().Get().stored_bytes, stored_before) << "nothing is stored before the commit";
    const uint64_t offset = Send(status)["file"]["offset"].asUInt64();
    EXPECT_GT(offset, cut - 4096);
    EXPECT_LE(offset, cut);
    EXPECT_EQ(Stored("r/" + name), "<none>");

    WriteFile(dir_.path() + "/faults.conf", "");
    const uint64_t before_resume = bytes_in();
    upload["file"]["data"] = Data(file, offset);
    const PObject done = Send(upload);
    ASSERT_FALSE(done.hasMember("error")) << done.toString().c_str_utf8();
    EXPECT_TRUE(Stored("r/" + name) == ReadFile(file));
    EXPECT_EQ(server_.counters().Get().stored_bytes - stored_before, size) << "the whole version, once";
    // The resumed request carries the rest and no more. (The cut
    // connection's own count also holds what was still in flight when it
    // closed, which depends on the socket buffers: it is not compared.)
    const uint64_t resumed = bytes_in() - before_resume;
    EXPECT_GT(resumed, size - offset);
    EXPECT_LT(resumed, size - offset + (uint64_t{64} << 10)) << "the rest, not the whole file";
    EXPECT_EQ(Code(Send(status)), SPROTO_ERR_RESUME_NOTOKEN) << "a committed token is gone";
    EXPECT_TRUE(fs::is_empty(server_.storage().incoming_dir()));
  }
}

// faults.conf's receive limit holds an upload to its rate (the channel's
// bandwidth control sleeps after each read), the file still arrives whole;
// the limit is read again for the next request. Only a floor is checked: a
// loaded machine can make the upload slower, never faster.
TEST_F(NasWriteTest, ReceiveLimitHoldsAnUploadToItsRate) {
  const std::string file = MakeFile("slow", 48 << 10, 7);
  WriteFile(dir_.path() + "/faults.conf", "receive_bytes_per_second=16384\n");
  const auto start = std::chrono::steady_clock::now();
  const PObject put = Send(FileUpload("/slow.bin", file, 0));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(put.hasMember("error")) << put.toString().c_str_utf8();
  EXPECT_TRUE(Stored("slow.bin") == ReadFile(file));
  EXPECT_GE(took, std::chrono::seconds(2)) << "48 KiB at 16 KiB/s";

  WriteFile(dir_.path() + "/faults.conf", "receive_bytes_per_second=0\n");
  const PObject again = Send(FileUpload("/fast.bin", file, 0));
  ASSERT_FALSE(again.hasMember("error")) << again.toString().c_str_utf8();
  EXPECT_TRUE(Stored("fast.bin") == ReadFile(file));
}

TEST_F(NasWriteTest, RemoveAndRenameLeaveTombstonesAndAnswerTheirCodes) {
  const std::string small = MakeFile("s", 100, 5);
  const uint64_t a = Send(FileUpload("/t/a.txt", small, 0))["sync_id"].asUInt64();
  const uint64_t b = Send(FileUpload("/t/sub/b.txt", small, 0))["sync_id"].asUInt64();
  ASSERT_NE(a, 0u);
  auto remove = [](const char* path, uint64_t sync_id) {
    PObject r = Request("remove");
    r["path"] = path;
    r["sync_id"] = sync_id;
    r["max_id"] = sync_id;
    return r;
  };
  auto rename = [](const char* from, const char* to, uint64_t sync_id) {
    PObject r = Request("rename");
    r["src_path"] = from;
    r["dst_path"] = to;
    r["sync_id"] = sync_id;
    r["max_id"] = sync_id;
    return r;
  };
  nas::FileVersion t;
  ASSERT_EQ(server_.storage().Latest(kAliceHome, "t", &t), 0);
  struct Case {
    const char* name;
    PObject request;
    unsigned code;
  };
  const Case kCases[] = {
      {"remove of nothing", remove("/t/none", 5), SPROTO_ERR_REMOVE_NOFILE},
      {"remove with an older sync id", remove("/t/a.txt", a - 1), SPROTO_ERR_REMOVE_MODIFIED},
      {"remove leaving the tree", remove("/../x", 99), SPROTO_ERR_VIEW_INVALID_PATH},
      {"rename of nothing", rename("/t/none", "/u", 5), SPROTO_ERR_REMOVE_NOFILE},
      {"rename into itself", rename("/t", "/t/in", t.sync_id), SPROTO_ERR_VIEW_INVALID_PATH},
      {"rename leaving the tree", rename("/t", "/a/../../x", t.sync_id), SPROTO_ERR_VIEW_INVALID_PATH},
      {"rename of the folder", rename("/t", "/moved/t2", t.sync_id), 0},
      {"remove of the moved file", remove("/moved/t2/a.txt", b + 100), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_.path() + "/faults.conf", "");
    const PObject reply = Send(c.request);
    EXPECT_EQ(Code(reply), c.code) << reply.toString().c_str_utf8();
  }
  EXPECT_EQ(Tree(server_.storage(), kAliceHome, false), "moved dir\nmoved/t2 dir\nmoved/t2/sub dir\nmoved/t2/sub/b.txt file\n");
  // The fault plan's codes for "remove".
  for (unsigned code : {SPROTO_ERR_REMOVE_NO_ACCESS, SPROTO_ERR_REMOVE_NO_PERM, SPROTO_ERR_REMOVE_FILTERED}) {
    WriteFile(dir_.path() + "/faults.conf", "error.remove=" + std::to_string(code) + "\n");
    EXPECT_EQ(Code(Send(remove("/moved/t2", 1 << 30))), code);
  }
  WriteFile(dir_.path() + "/faults.conf", "");
  // The move's reply: the moved folder's new sync id and the newest below it.
  const PObject moved = Send(rename("/moved", "/m", 1 << 30));
  ASSERT_FALSE(moved.hasMember("error")) << moved.toString().c_str_utf8();
  uint64_t max_id = 0;
  ASSERT_EQ(server_.storage().MaxId(kAliceHome, "m", &max_id), 0);
  EXPECT_EQ(moved["max_id"].asUInt64(), max_id);
  EXPECT_GT(moved["max_id"].asUInt64(), moved["sync_id"].asUInt64());
  EXPECT_EQ(Stored("m/t2/sub/b.txt"), ReadFile(small));
}

}  // namespace
