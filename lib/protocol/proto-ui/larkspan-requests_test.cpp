// The client's request operations against the stand-in NAS on loopback
// (TLS on, as in use): sign-in forms and refusals, sessions, user and
// server records, folder listing with paging and criteria, activity,
// versions, sharing links and folder creation; preconditions fail before
// any connection.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lib/protocol/proto-ui/larkspan.h"
#include "quilproxy/lib/testing/proxy-peers.h"
#include "tools/nas-server/nas-server.h"

namespace {

// RFC 6238's test secret ("12345678901234567890") in base32.
constexpr const char* kOtpSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
// This is the one view that alice's user record lists, as ServerAndUserRecords checks; view 2
// belongs to bob.
constexpr uint64_t kView = 1;

// Gives each test its own running server over a temporary directory, and a client that signs in as
// alice by password. Tests that need another identity, or a client without an address, build their
// own Larkspan beside client_.
class RequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the server starts on the directory. Bob's line carries a third field, the one-time
    // code secret, so he needs a code to sign in and alice does not.
    std::ofstream(data_.path() + "/accounts.conf") << "alice plain:wonder\nbob plain:builder " << kOtpSecret << "\n";
    nas::ServerOptions options;
    options.data_dir = data_.path();
    std::string error;
    ASSERT_EQ(server_.Start(options, &error), 0) << error;
    // The port is known only once Start has succeeded, so this has to follow it.
    client_.SetServer("127.0.0.1", server_.port());
    client_.SetUser("alice", "wonder", "");
  }

  // Writes a version straight into the server's storage, without the client, so a test can prepare
  // files without relying on the upload path. Paths here have no leading slash, while the client
  // names the same file with one: "docs/a.txt" is "/docs/a.txt" in a request. The ASSERT ends only
  // this helper, not the test that called it.
  void Put(const std::string& path, const std::string& contents, uint32_t mtime = 1000) {
    nas::FileVersion v;
    ASSERT_EQ(server_.storage().PutVersion(kView, path, contents, mtime, &v), 0) << path;
  }

  // Uses EXPECT because an ASSERT cannot stand in a function that returns a value. After a failed
  // sign-in the returned text is empty, so a caller that depends on the session should check it.
  std::string SignIn(Larkspan& client) {
    Larkspan::AuthInfo info;
    info.client_name = "test-pc";
    std::string session, signature;
    EXPECT_EQ(client.AuthSession(info, session, signature), 0) << client.GetLastErrorMessage();
    return session;
  }

  // Members are destroyed in reverse order: the client first, then the server, and the directory
  // last, so the server never outlives the directory it was started on.
  larkspan::testing::TempDir data_;
  nas::NasServer server_;
  Larkspan client_;
};

// Runs each sign-in form on a client of its own and checks the error, the message where the case
// names one, and what becomes of the outputs.
TEST_F(RequestsTest, SignInFormsAndRefusals) {
  const std::string code = nas::Accounts::TotpCode(kOtpSecret, std::time(nullptr));
  // Picks a value that is sure to differ from the valid code: should that happen to be "000000",
  // then "111111" is used.
  const std::string wrong_code = code == "000000" ? "111111" : "000000";
  struct Case {
    const char* name;
    const char* user;
    const char* password;
    std::string otp;
    const char* client_name;
    Larkspan::Error want;
    // A null message means that the text is not checked. An empty one is checked, so a successful
    // sign-in must also leave no error message behind.
    const char* message;
  };
  const Case cases[] = {
      {"password", "alice", "wonder", "", "pc", Larkspan::ERROR_OK, ""},
      {"wrong password", "alice", "nope", "", "pc", Larkspan::ERROR_USER_PASSWORD, nullptr},
      {"unknown user reads as wrong password", "carol", "x", "", "pc", Larkspan::ERROR_USER_PASSWORD, nullptr},
      {"one-time code", "bob", "builder", code, "pc", Larkspan::ERROR_OK, ""},
      {"code required", "bob", "builder", "", "pc", Larkspan::ERROR_USER_OTP_REQUIRED, nullptr},
      {"bad code", "bob", "builder", wrong_code, "pc", Larkspan::ERROR_USER_OTP_INVALID, nullptr},
      {"no credentials", "", "", "", "pc", Larkspan::ERROR_INVALID_ARGUMENT, "missing authentication info"},
      {"no client name", "alice", "wonder", "", "", Larkspan::ERROR_INVALID_ARGUMENT, "missing client name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new client for each case keeps an error or a setting of one case from hiding a fault in
    // the next.
    Larkspan client;
    client.SetServer("127.0.0.1", server_.port());
    client.SetUser(c.user, c.password, c.otp);
    Larkspan::AuthInfo info;
    info.client_name = c.client_name;
    // The session starts with a marker text, so that a refusal which cleared or overwrote the
    // output would show.
    std::string session = "untouched", signature;
    const int rc = client.AuthSession(info, session, signature);
    EXPECT_EQ(client.GetLastError(), c.want) << client.GetLastErrorMessage();
    if (c.message != nullptr) {
      EXPECT_EQ(client.GetLastErrorMessage(), c.message);
    }
    // Success must fill both outputs; the signature is there because a new client has TLS on by
    // default.
    if (c.want == Larkspan::ERROR_OK) {
      ASSERT_EQ(rc, 0);
      EXPECT_FALSE(session.empty());
      EXPECT_FALSE(signature.empty()) << "the server's certificate signature";
    } else {
      EXPECT_EQ(rc, -1);
      EXPECT_EQ(session, "untouched");
    }
  }
}

// A server that accepts the sign-in but hands out no session has signed
// nobody in.
TEST(RequestsSignInReplyTest, ReplyWithoutSessionIsAServerError) {
  // Each case replaces the body of the server's answer to "auth" and states whether the client may
  // take it as a sign-in.
  struct Case {
    const char* name;
    std::function<void(PObject*)> reply;
    bool dry_run;
    int want;
  };
  // A normal sign-in needs a session that is a non-empty text. A dry run needs the member too, but
  // there an empty text is the right answer: the same reply {"session": ""} gives -1 without
  // dry_run and 0 with it.
  const Case kCases[] = {
      {"no session member", [](PObject* r) { (*r)["other"] = "x"; }, false, -1},
      {"empty session", [](PObject* r) { (*r)["session"] = ""; }, false, -1},
      {"session not a text", [](PObject* r) { (*r)["session"] = uint64_t{5}; }, false, -1},
      {"dry run without session member", [](PObject* r) { (*r)["other"] = "x"; }, true, -1},
      {"dry run with the empty session", [](PObject* r) { (*r)["session"] = ""; }, true, 0},
      {"session handed out", [](PObject* r) { (*r)["session"] = "abc"; }, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    larkspan::testing::TempDir data;
    std::ofstream(data.path() + "/accounts.conf") << "alice plain:wonder\n";
    nas::NasServer server;
    // The handler is put in place before Start, so the first request already meets it. It holds c
    // by reference, which is fine because the table outlives the server of each round. Returning 0
    // accepts the request whatever the reply contains.
    server.RegisterAction("auth", {true, [&c](const nas::ActionContext&, const PObject&, PObject* reply,
                                              std::string*) {
                                     c.reply(reply);
                                     return 0u;
                                   }});
    nas::ServerOptions options;
    options.data_dir = data.path();
    std::string error;
    ASSERT_EQ(server.Start(options, &error), 0) << error;
    Larkspan client;
    client.SetServer("127.0.0.1", server.port());
    client.SetUser("alice", "wonder", "");
    Larkspan::AuthInfo info;
    info.client_name = "pc";
    info.dry_run = c.dry_run;
    std::string session = "untouched", signature;
    EXPECT_EQ(client.AuthSession(info, session, signature), c.want);
    // The server accepted the credentials, so the failure must read as a server error and not as a
    // wrong password, and the caller's session must stay as it was.
    if (c.want != 0) {
      EXPECT_EQ(client.GetLastError(), Larkspan::ERROR_SERVER_INTERNAL);
      EXPECT_EQ(session, "untouched");
    }
  }
}

// Breaks several rules in one call, so that the message shows which check runs first.
TEST_F(RequestsTest, PreconditionsComeInOrder) {
  Larkspan client;  // no address, no credentials
  Larkspan::AuthInfo info;
  std::string s, sig;
  EXPECT_EQ(client.AuthSession(info, s, sig), -1);
  EXPECT_EQ(client.GetLastErrorMessage(), "missing authentication info") << "checked before the address";
  std::vector<Larkspan::Node> nodes;
  // View 0 is an invalid argument in its own right, so getting the address message here proves
  // that the address is checked earlier.
  EXPECT_EQ(client.ListNode(0, "/", false, nodes), -1);
  EXPECT_EQ(client.GetLastErrorMessage(), "missing server ip address") << "checked before the arguments";
}

// Follows one session through its life: made by password, renewed, used to register backup tasks,
// and unlinked. The steps depend on each other, so their order matters.
TEST_F(RequestsTest, SessionsRenewDryRunAndUnlink) {
  const std::string first = SignIn(client_);
  ASSERT_FALSE(first.empty());

  // A dry run checks the credentials and makes nothing.
  Larkspan::AuthInfo dry;
  dry.client_name = "pc";
  dry.dry_run = true;
  // Starts as "x" so that the empty result below proves that the dry run wrote the output.
  std::string dry_session = "x", sig;
  ASSERT_EQ(client_.AuthSession(dry, dry_session, sig), 0) << client_.GetLastErrorMessage();
  EXPECT_EQ(dry_session, "");

  // Renewal hands out a new session and ends the old one.
  Larkspan session_client;
  session_client.SetServer("127.0.0.1", server_.port());
  session_client.SetSession(first);
  Larkspan::AuthInfo renew;
  renew.client_name = "pc";
  // The session to renew is named here as well as set on the client, which signs the request with
  // it.
  renew.renew_session = first;
  std::string second;
  ASSERT_EQ(session_client.AuthSession(renew, second, sig), 0) << session_client.GetLastErrorMessage();
  EXPECT_NE(second, first);
  Larkspan::UserInfo user;
  // AuthSession hands the new session to the caller but does not install it: the client still
  // sends the first one here, which has ended, until SetSession below.
  EXPECT_EQ(session_client.QueryUser(user), -1);
  EXPECT_EQ(session_client.GetLastError(), Larkspan::ERROR_SESSION_INVALID) << "the renewed session has ended";

  // Registration, the backup tasks it shows, and unlinking.
  session_client.SetSession(second);
  // View 2 is bob's: a registration naming it is refused as a whole.
  EXPECT_EQ(session_client.RegisterSession({{kView, "/photos"}, {2, "/other"}}, false), -1);
  ASSERT_EQ(session_client.RegisterSession({{kView, "/photos"}, {kView, "/docs"}}, false), 0)
      << session_client.GetLastErrorMessage();
  // The list starts with an entry and is queried into twice, to show that QueryBackup appends: 1 +
  // 2 + 2 gives five paths. A part of the refused registration that had been kept would show up
  // here as an extra "/photos".
  std::vector<std::string> paths = {"kept"};
  ASSERT_EQ(session_client.QueryBackup(kView, paths), 0);
  ASSERT_EQ(session_client.QueryBackup(kView, paths), 0);
  EXPECT_EQ(paths, (std::vector<std::string>{"kept", "/photos", "/docs", "/photos", "/docs"}));
  ASSERT_EQ(session_client.UnlinkConnection(), 0) << session_client.GetLastErrorMessage();
  EXPECT_EQ(session_client.UnlinkConnection(), -1);
  EXPECT_EQ(session_client.GetLastError(), Larkspan::ERROR_SESSION_INVALID) << "an unlinked session has expired";
}

// A password is not enough for operations that act on the session itself; each must refuse before
// it connects.
TEST_F(RequestsTest, SessionOperationsNeedASession) {
  struct Case {
    const char* name;
    const char* address;
    const char* message;
  };
  // The second case lacks a session as well as an address, and the address is what gets reported.
  // For these operations the address check comes first, whereas AuthSession looks at the
  // credentials first.
  const Case cases[] = {
      {"password but no session", "127.0.0.1", "missing authentication info"},
      {"no address", "", "missing server ip address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Larkspan client;
    client.SetServer(c.address, 1);  // nothing listens there: no connection may be tried
    client.SetUser("alice", "wonder", "");
    std::vector<std::string> paths;
    EXPECT_EQ(client.UnlinkConnection(), -1);
    EXPECT_EQ(client.GetLastErrorMessage(), c.message);
    // The empty task list is not what is refused here: the message must be the same as for the
    // other two operations.
    EXPECT_EQ(client.RegisterSession({}, true), -1);
    EXPECT_EQ(client.GetLastErrorMessage(), c.message);
    EXPECT_EQ(client.QueryBackup(kView, paths), -1);
    EXPECT_EQ(client.GetLastErrorMessage(), c.message);
    EXPECT_EQ(client.GetLastError(), Larkspan::ERROR_INVALID_ARGUMENT);
  }
}

TEST_F(RequestsTest, ServerAndUserRecords) {
  // No user or session is set: the server record can be asked for without signing in.
  Larkspan anonymous;
  anonymous.SetServer("127.0.0.1", server_.port());
  Larkspan::ServerInfo server;
  // An old value is set first, so that the check below shows it being replaced.
  server.server_alias = "old";
  ASSERT_EQ(anonymous.QueryServer(server), 0) << anonymous.GetLastErrorMessage();
  EXPECT_EQ(server.server_id, server_.storage().server_id());
  EXPECT_EQ(server.database_id, server_.storage().database_id());
  EXPECT_EQ(server.server_alias, "standin");
  EXPECT_EQ(server.bhm[0], 7u);

  Larkspan::UserInfo user;
  ASSERT_EQ(client_.QueryUser(user), 0) << client_.GetLastErrorMessage();
  EXPECT_EQ(user.uid, 1000u);
  ASSERT_EQ(user.view_list.size(), 1u);
  EXPECT_EQ(user.view_list[0].view_id, kView);
  EXPECT_EQ(user.view_list[0].privilege, Larkspan::PRIV_RW);
}

// Reads a folder of 1000 entries in pages and checks that together they hold each name exactly
// once, with no gap or overlap at the page borders.
TEST_F(RequestsTest, PagingReturnsEveryEntryOnce) {
  for (int i = 0; i < 1000; ++i) {
    uint64_t id = 0;
    ASSERT_EQ(server_.storage().MakeFolder(kView, "big/d" + std::to_string(i), &id), 0);
  }
  // Signs in once and uses the session for the page requests, in place of the password.
  client_.SetSession(SignIn(client_));
  std::set<std::string> seen;
  std::vector<Larkspan::Node> all;
  Larkspan::SearchNodeFilter filter;
  filter.limit = 300;
  int total = -1;
  // The total is unknown until the first reply, so -1 lets the first round run. With 1000 entries
  // and a limit of 300 the offsets are 0, 300, 600 and 900; the last page holds 100, and offset
  // 1200 ends the loop.
  for (filter.offset = 0; total < 0 || filter.offset < static_cast<uint64_t>(total); filter.offset += filter.limit) {
    std::vector<Larkspan::Node> page;
    ASSERT_EQ(client_.ListNode(kView, "/big", filter, page, total), 0) << client_.GetLastErrorMessage();
    ASSERT_FALSE(page.empty());
    all.insert(all.end(), page.begin(), page.end());
  }
  // The total counts the whole folder, not the entries of the last page.
  EXPECT_EQ(total, 1000);
  for (const Larkspan::Node& n : all) {
    // The insert reports false for a name that is already in the set, which is how an entry
    // returned by two pages is found.
    EXPECT_TRUE(seen.insert(n.name).second) << n.name << " returned twice";
    EXPECT_TRUE(n.is_dir);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

TEST_F(RequestsTest, ListingWithCriteria) {
  // The sizes are chosen for the size case: 4, 8 and 1 bytes, so a lower bound of 5 leaves
  // b-notes.txt alone. The file in "sub" must not appear in any listing of "/docs", as a listing
  // does not descend.
  Put("docs/a-report.txt", "aaaa", 100);
  Put("docs/b-notes.txt", "bbbbbbbb", 200);
  Put("docs/sub/deep.txt", "c", 300);
  uint64_t made = 0;
  ASSERT_EQ(client_.UploadEmptyFolder(kView, "/docs/empty", made), 0) << client_.GetLastErrorMessage();
  struct Case {
    const char* name;
    const char* file_type;
    const char* keyword;
    uint64_t size_low;
    std::vector<std::string> want;
  };
  // The wanted names are compared in sequence, so the table also fixes the order: by name, with
  // files and folders mixed.
  const Case cases[] = {
      {"all", "", "", 0, {"a-report.txt", "b-notes.txt", "empty", "sub"}},
      {"folders", "folder", "", 0, {"empty", "sub"}},
      {"keyword", "", "notes", 0, {"b-notes.txt"}},
      {"size bound", "file", "", 5, {"b-notes.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Larkspan::SearchNodeFilter filter;
    filter.file_type = c.file_type;
    filter.keyword = c.keyword;
    filter.version_file_size_lower_bound = c.size_low;
    std::vector<Larkspan::Node> nodes;
    int total = 0;
    ASSERT_EQ(client_.ListNode(kView, "/docs", filter, nodes, total), 0) << client_.GetLastErrorMessage();
    std::vector<std::string> names;
    for (const auto& n : nodes) names.push_back(n.name);
    EXPECT_EQ(names, c.want);
    // The total follows the criteria: it counts the matching entries, not all that the folder
    // holds.
    EXPECT_EQ(total, static_cast<int>(c.want.size()));
  }

  // The plain listing, by node id of the made folder, and appending.
  std::vector<Larkspan::Node> nodes;
  // The flag asks for folders only. This call adds "empty" and "sub", and the next one appends all
  // four entries, so index 2 is the first entry of the second listing and the size is 6.
  ASSERT_EQ(client_.ListNode(kView, "/docs", true, nodes), 0);
  ASSERT_EQ(client_.ListNode(kView, "/docs", false, nodes), 0);
  ASSERT_EQ(nodes.size(), 6u);
  EXPECT_EQ(nodes[0].name, "empty");
  EXPECT_EQ(nodes[0].node_id, made);
  EXPECT_EQ(nodes[2].name, "a-report.txt");
  EXPECT_EQ(nodes[2].file_size, 4u);
  Put("docs/empty/inside.txt", "i");
  std::vector<Larkspan::Node> inside;
  int total = 0;
  // Uses the overload that takes a node id, with the id that UploadEmptyFolder returned, to show
  // that this id names the folder.
  ASSERT_EQ(client_.ListNode(kView, made, Larkspan::SearchNodeFilter(), inside, total), 0);
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(inside[0].name, "inside.txt");
}

// Runs each failing call twice: on a client that can reach the server, for the error itself, and
// on one without an address, to show that the address is checked before the arguments.
TEST_F(RequestsTest, ErrorsAndArgumentRules) {
  Put("docs/a.txt", "a");
  std::vector<Larkspan::Node> nodes;
  std::vector<Larkspan::VersionData> versions;
  std::vector<Larkspan::NodeActivity> activity;
  Larkspan::DownloadLinkInfo link;
  // Starts at 7 so that the check at the end can tell whether a failed UploadEmptyFolder wrote to
  // it.
  uint64_t node_id = 7;
  int total = 0;
  struct Case {
    const char* name;
    // The calls capture the outputs above by reference, so all cases share them, and a single
    // stray write by any case shows in the checks after the loop.
    std::function<int(Larkspan&)> run;
    Larkspan::Error want;
    const char* message;
  };
  const Case cases[] = {
      {"list of a missing folder", [&](Larkspan& c) { return c.ListNode(kView, "/nope", false, nodes); },
       Larkspan::ERROR_VIEW_INVALID_PATH, nullptr},
      {"list of a file", [&](Larkspan& c) { return c.ListNode(kView, "/docs/a.txt", false, nodes); },
       Larkspan::ERROR_VIEW_INVALID_PATH, nullptr},
      {"versions of a missing file", [&](Larkspan& c) { return c.ListVersion(kView, "/docs/b.txt", versions); },
       Larkspan::ERROR_VIEW_INVALID_PATH, nullptr},
      {"link to a missing file", [&](Larkspan& c) { return c.GetDownloadLink(kView, "/nope", link); },
       Larkspan::ERROR_VIEW_INVALID_PATH, nullptr},
      {"folder with a bad path", [&](Larkspan& c) { return c.UploadEmptyFolder(kView, "/a/../b", node_id); },
       Larkspan::ERROR_VIEW_INVALID_PATH, nullptr},
      {"list with view 0", [&](Larkspan& c) { return c.ListNode(0, "/docs", false, nodes); },
       Larkspan::ERROR_INVALID_ARGUMENT, "invalid arguments"},
      {"filtered list with empty path",
       [&](Larkspan& c) { return c.ListNode(kView, "", Larkspan::SearchNodeFilter(), nodes, total); },
       Larkspan::ERROR_INVALID_ARGUMENT, "invalid arguments"},
      {"activity by node 0", [&](Larkspan& c) { return c.ListActivity(kView, uint64_t{0}, 0, 10, 1, 0, activity); },
       Larkspan::ERROR_INVALID_ARGUMENT, "invalid arguments"},
      {"versions with empty path", [&](Larkspan& c) { return c.ListVersion(kView, "", versions); },
       Larkspan::ERROR_INVALID_ARGUMENT, "invalid arguments"},
      {"folder in view 0", [&](Larkspan& c) { return c.UploadEmptyFolder(0, "/x", node_id); },
       Larkspan::ERROR_INVALID_ARGUMENT, "invalid arguments"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(client_), -1);
    EXPECT_EQ(client_.GetLastError(), c.want) << client_.GetLastErrorMessage();
    if (c.message != nullptr) {
      EXPECT_EQ(client_.GetLastErrorMessage(), c.message);
    }
    // Even the cases with invalid arguments must now report the missing address.
    Larkspan no_address;
    no_address.SetUser("alice", "wonder", "");
    EXPECT_EQ(c.run(no_address), -1);
    EXPECT_EQ(no_address.GetLastErrorMessage(), "missing server ip address");
  }
  EXPECT_EQ(node_id, 7u) << "a failed creation leaves the output";
  EXPECT_TRUE(nodes.empty());
}

TEST_F(RequestsTest, VersionsLinksAndActivity) {
  // Each version as received at its own time, so that the activity counts
  // it in the interval of that time.
  server_.storage().SetStoredAtFileTime(true);
  // Three versions of one path, with contents of 3, 4 and 5 bytes, so that the size of the version
  // at index i is 3 + i and its number is i + 1.
  Put("docs/a.txt", "one", 100);
  Put("docs/a.txt", "two!", 200);
  Put("docs/a.txt", "three", 350);
  std::vector<Larkspan::VersionData> versions;
  ASSERT_EQ(client_.ListVersion(kView, "/docs/a.txt", versions), 0) << client_.GetLastErrorMessage();
  ASSERT_EQ(versions.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(versions[i].version_idx, i + 1);
    EXPECT_EQ(versions[i].view_id, kView);
    EXPECT_EQ(versions[i].size, 3u + i);
    EXPECT_EQ(versions[i].path, "/docs/a.txt");
  }
  EXPECT_EQ(versions[2].mtime, 350u);
  ASSERT_EQ(client_.ListVersion(kView, versions[0].sync_id, versions), 0) << "by node id, appended";
  EXPECT_EQ(versions.size(), 6u);

  struct LinkCase {
    bool tls;
    const char* scheme;
  };
  // The scheme of the link must follow the client's own TLS setting. Neither round verifies or
  // pins the certificate.
  for (const LinkCase& c : {LinkCase{true, "https://"}, LinkCase{false, "http://"}}) {
    SCOPED_TRACE(c.scheme);
    Larkspan client;
    client.SetServer("127.0.0.1", server_.port());
    client.SetUser("alice", "wonder", "");
    client.SetSSL(c.tls, false, "", "");
    Larkspan::DownloadLinkInfo link;
    ASSERT_EQ(client.GetDownloadLink(kView, "/docs/a.txt", link), 0) << client.GetLastErrorMessage();
    EXPECT_EQ(link.host_use_https, c.tls);
    EXPECT_EQ(link.host_external_port, 5001u);
    EXPECT_EQ(link.host_external_ip, "127.0.0.1");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(link.download_link.rfind(c.scheme, 0), 0u) << link.download_link;
    EXPECT_FALSE(link.link_id.empty());
  }

  std::vector<Larkspan::NodeActivity> activity;
  // Asks for the time from 0 to 400 in steps of 100, which gives intervals starting at 0, 100, 200
  // and 300. The versions at 100, 200 and 350 fall into the last three, so a time equal to an
  // interval's start counts in that interval, and the empty first one is still returned with a
  // count of 0.
  ASSERT_EQ(client_.ListActivity(kView, "/docs", 0, 400, 100, 0, activity), 0) << client_.GetLastErrorMessage();
  ASSERT_EQ(activity.size(), 4u);
  const int want[] = {0, 1, 1, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(activity[i].timestamp, i * 100);
    EXPECT_EQ(activity[i].activity_count, want[i]);
  }
}

}  // namespace
