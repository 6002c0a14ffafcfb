// The stand-in NAS: accounts, storage that survives a restart, the fault
// plan and the server's request handling, spoken to over real loopback
// connections with the system's own channel and value stream.
#include "tools/nas-server/nas-server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <memory>
#include <atomic>

#include "lib/channel/channel.h"
#include "lib/platform/child-process.h"
#include "lib/protocol/proto-common.h"
#include "lib/protocol/stream.h"
#include "lib/testing/peers.h"

namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/nas-server-test-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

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
             int max_messages = 8) {
  Channel channel(81920);
  channel.SetTimeout(10);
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
      {"wrong password", "alice", "Wonder", "", 0x1004},
      {"unknown user reads like a wrong password", "zed", "wonder", "", 0x1004},
      {"hashed password", "carol", "s3cret!", "", 0},
      {"hashed password, wrong", "carol", "s3cret", "", 0x1004},
      {"code required", "bob", "builder", "", 0x1008},
      {"right code", "bob", "builder", code, 0},
      {"code of the previous step", "bob", "builder", nas::Accounts::TotpCode(kSecret, now - 30), 0},
      {"stale code", "bob", "builder", nas::Accounts::TotpCode(kSecret, now - 300), 0x1009},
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
    EXPECT_EQ(v.hash, "8b04d5e3775d298e78455efc5ca404d5");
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
  // Only the database and numbered blobs are ever written.
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    const std::string rel = fs::relative(e.path(), dir.path()).string();
    EXPECT_TRUE(rel == "nas.db" || rel == "blobs" || rel.rfind("blobs/", 0) == 0 || rel.rfind("nas.db-", 0) == 0)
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
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    nas::FaultPlan plan;
    EXPECT_EQ(plan.Apply(c.text), c.want);
  }
  nas::FaultPlan plan;
  ASSERT_EQ(plan.Apply("error.auth=0x1004"), 0);
  EXPECT_EQ(plan.error_for_action["auth"], 0x1004u);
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
    else EXPECT_EQ(got.back()["error"]["code"].asUInt32(), 0x2001u);
  }
}

TEST_F(NasServerTest, ControlFileInjectsFaultsWhileRunning) {
  WriteFile(dir_.path() + "/faults.conf", "keepalives=2\nerror.query_server_info=0x7000\n");
  std::vector<PObject> got;
  ASSERT_EQ(Exchange(server_.port(), SCMD_QUERY_SERVER_INFO, Request("query_server_info"), &got), 0);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0]["type"].asString(), ustring("keep_alive"));
  EXPECT_EQ(got[2]["error"]["code"].asUInt32(), 0x7000u);

  WriteFile(dir_.path() + "/faults.conf", "drop_after_bytes=5\n");
  got.clear();
  EXPECT_NE(Exchange(server_.port(), SCMD_QUERY_SERVER_INFO, Request("query_server_info"), &got), 0)
      << "a reply cut after 5 bytes cannot be read";

  WriteFile(dir_.path() + "/faults.conf", "");
  got.clear();
  ASSERT_EQ(Exchange(server_.port(), SCMD_QUERY_SERVER_INFO, Request("query_server_info"), &got), 0);
  EXPECT_EQ(got.back()["database_serial"].asString().str(), server_.storage().database_id());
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
#if !defined(__SANITIZE_ADDRESS__)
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

TEST_F(NasServerTest, UnknownActionIsRefused) {
  std::vector<PObject> got;
  ASSERT_EQ(Exchange(server_.port(), SCMD_REQUEST, Request("no_such_action"), &got), 0);
  EXPECT_EQ(got.back()["error"]["code"].asUInt32(), 2u);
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

}  // namespace
