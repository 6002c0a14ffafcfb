// The stand-in NAS's sync answers over real TLS on loopback: change pages,
// listings and node queries against the store, downloads whole, from an
// offset and as rdiff patches, resume tokens, the state file and profiles.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lib/channel/channel.h"
#include "lib/platform/child-process.h"
#include "lib/protocol/proto-common.h"
#include "lib/protocol/stream.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"
#include "lib/platform/fs.h"
#include "tools/nas-server/state-file.h"
#include "tools/nas-server/nas-server.h"

namespace {

using larkspan::testing::TempDir;

// The temporary stream is flushed and closed when the statement ends, so a request sent right
// after the call finds the whole new text. Existing content is replaced, never appended to, and a
// failed open goes unreported.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A missing file and an empty one both give an empty string, so a lost download shows up as a
// content mismatch rather than an exception.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The first element of the array `key` of `o`, or an empty value.
const PObject& First(const PObject& o, const char* key) {
  // The result refers into `o` or to the shared empty value, so `o` must outlive it. A missing
  // element reads as an empty object; tests that check for an absent member therefore assert the
  // array size first.
  const PObject::array_type& a = o[key].asArray();
  return a.empty() ? PObject::empty_object : a.front();
}

// The server runs inside the test process. Tests change its data directly through store() and then
// look at the outcome through Ask(), as a client would. Members are destroyed in reverse order, so
// server_ goes before the data folder it works in.
class SyncActionsTest : public ::testing::Test {
 protected:
  // Used for direct store calls and put into each request by Ask(). The literal "view 1" lines
  // that the view entry test writes to state.conf must match it.
  static constexpr uint64_t kView = 1;

  void SetUp() override {
    WriteFile(dir_.path() + "/accounts.conf", "alice plain:wonder\n");
    Start();
  }

  // Every start uses the same data folder, so a test that calls server_->Stop() and then Start()
  // gets its earlier history back under a new session. Faults passed here belong to this server
  // instance, unlike those in faults.conf, which tests rewrite while it runs.
  void Start(const nas::FaultPlan& faults = nas::FaultPlan()) {
    server_ = std::make_unique<nas::NasServer>();
    nas::ServerOptions options;
    options.data_dir = dir_.path();
    options.faults = faults;
    std::string error;
    // A fatal assertion leaves only this helper, not the calling test. After a failed restart
    // session_ would still hold the previous server's session.
    ASSERT_EQ(server_->Start(options, &error), 0) << error;
    session_ = server_->NewSession("alice");
  }

  // One request over a fresh TLS channel that verifies the stand-in's
  // certificate; received file contents go to recv_.
  PObject Ask(PObject request, int* rc_out = nullptr) {
    // The request is a copy, so callers can send one object many times, and the session is filled
    // in on each call, which keeps a request built before a restart usable after it.
    request["session"] = session_;
    request["view_id"] = kView;
    Channel channel(81920);
    channel.SetTimeout(20);
    // This is a static setting, not one of this channel, so it is set again for each request and
    // follows the server that is current. It has to be in place before the handshake below.
    Channel::SetVerifyCAPath(ustring(server_->cert_path()));
    PObject reply;
    int rc = channel.Open("127.0.0.1", server_->port());
    if (rc == 0) {
      channel.SetAllowUntrust(false);
      channel.SetSSLHostname(ustring("127.0.0.1"));
      // The header that asks for TLS travels in the clear and is flushed before the handshake,
      // since the server must read it before it can answer one. The chain stops at the first
      // failing step.
      rc = ProtoWriteHeader(channel, 0, SCMD_REQUEST_SSL) == 0 && channel.FlushWrite(0) == 0 &&
                   channel.ConvertToSSLChannel(false) == 0
               ? 0
               : -1;
    }
    // The real request header follows inside the encrypted channel. From here each step runs only
    // while rc is 0, so a failed connection falls through to the end with an empty reply.
    if (rc == 0) rc = ProtoWriteHeader(channel, 0, SCMD_REQUEST);
    PStream out;
    if (rc == 0) rc = out.Send(channel, request);
    // Keep-alive messages may come ahead of the answer and are dropped; the first message of
    // another type ends the loop, as does a receive error. The reply is cleared each round so that
    // nothing of a keep-alive remains in the answer.
    while (rc == 0) {
      reply.clear();
      PStream in;
      // Received files stay in recv_ until the fixture ends, so tests can open the paths named in
      // a reply after the channel is gone.
      in.SetDefaultRecvLocation(ustring(recv_.path()));
      rc = in.Recv(channel, reply);
      if (reply["type"].asString() != ustring("keep_alive")) break;
    }
    // Without rc_out a transport failure shows only as an empty or partial reply, which is why the
    // test that cuts a transfer asks for the code.
    if (rc_out != nullptr) *rc_out = rc;
    return reply;
  }

  static PObject Request(const char* action, const char* path = nullptr) {
    PObject r;
    r["_action"] = action;
    // With no path given the member is left out altogether, which is not the same request as one
    // with an empty path.
    if (path != nullptr) r["path"] = path;
    return r;
  }

  // Every page from `since` with pages of `page`: the records in order.
  std::vector<PObject> PullAll(uint64_t since, size_t page, int* pages = nullptr) {
    // This replaces the whole faults.conf and leaves the page size in force after the return. A
    // test that wants an unpaged pull afterwards has to clear the file itself.
    WriteFile(dir_.path() + "/faults.conf", "pull_page_size=" + std::to_string(page) + "\n");
    std::vector<PObject> records;
    // The bound keeps a server whose sync id never settles from hanging the test.
    for (int i = 0; i < 100; ++i) {
      PObject pull = Request("pull_event", "/");
      pull["sync_id"] = since;
      const PObject reply = Ask(pull);
      EXPECT_FALSE(reply.hasMember("error")) << reply.toString().c_str_utf8();
      // The closing reply that brings nothing new is counted as well: four records in pages of two
      // take at least three requests.
      if (pages != nullptr) *pages = i + 1;
      const uint64_t next = reply["next_sync_id"].asUInt64();
      // A sync id that comes back unchanged means the end has been reached. The check stands
      // before the records are collected, so nothing from that last reply is added.
      if (next == since) break;
      EXPECT_LE(reply["event_list"].asArray().size(), page);
      for (const PObject& r : reply["event_list"].asArray()) records.push_back(r);
      since = next;
    }
    return records;
  }

  // Fetch this anew after each Start(), which replaces the server and with it the storage the
  // reference points to.
  nas::Storage& store() { return server_->storage(); }

  TempDir dir_;
  TempDir recv_;
  std::unique_ptr<nas::NasServer> server_;
  std::string session_;
};

// Six changes shrink to four records. The two writes and the removal of a.txt leave one tombstone,
// docs stays a folder, and the rename leaves a tombstone at b.txt and a live c.txt.
TEST_F(SyncActionsTest, PullPagesGiveEachPathsLatestStateOnceInOrder) {
  nas::FileVersion v;
  uint64_t folder = 0;
  ASSERT_EQ(store().PutVersion(kView, "a.txt", "one", 100, &v), 0);
  ASSERT_EQ(store().MakeFolder(kView, "docs", &folder), 0);
  ASSERT_EQ(store().PutVersion(kView, "docs/b.txt", "bee", 200, &v), 0);
  ASSERT_EQ(store().PutVersion(kView, "a.txt", "two!", 300, &v), 0);
  ASSERT_EQ(store().Rename(kView, "docs/b.txt", "docs/c.txt", "s1", &v), 0);
  ASSERT_EQ(store().Remove(kView, "a.txt", "s2", &v), 0);

  int pages = 0;
  const std::vector<PObject> records = PullAll(0, 2, &pages);
  // The map points into `records`, which must stay alive and unchanged while it is used.
  std::map<std::string, const PObject*> by_path;
  uint64_t last = 0;
  for (const PObject& r : records) {
    const std::string path = r["path"].asString().str();
    EXPECT_EQ(by_path.count(path), 0u) << path << " came twice";
    by_path[path] = &r;
    // Strictly greater rules out repeated ids across page borders too, and with `last` starting at
    // 0 the first id has to be at least 1.
    EXPECT_GT(r["sync_id"].asUInt64(), last) << "in sync-id order";
    last = r["sync_id"].asUInt64();
  }
  EXPECT_GE(pages, 3);
  ASSERT_EQ(by_path.size(), 4u);
  EXPECT_TRUE((*by_path["/a.txt"])["is_removed"].asBool());
  EXPECT_TRUE((*by_path["/docs/b.txt"])["is_removed"].asBool());
  EXPECT_FALSE((*by_path["/docs/c.txt"])["is_removed"].asBool());
  // The three bytes of "bee" were written to b.txt; the rename carries size and hash over to the
  // new path without a new upload.
  EXPECT_EQ((*by_path["/docs/c.txt"])["file"]["size"].asUInt64(), 3u);
  // The engine compares this hash with the MD4 it records for "bee".
  EXPECT_EQ((*by_path["/docs/c.txt"])["file"]["hash"].asString(), ustring("241449a8e50470c68e2ae8b4ebfe65c1"));
  // The session name handed to Rename() comes back as the committer, so a client can tell who made
  // a change.
  EXPECT_EQ((*by_path["/docs/c.txt"])["committer"]["session_id"].asString(), ustring("s1"));
  EXPECT_EQ((*by_path["/docs"])["file_type"].asString(), ustring("dir"));
  // Permission digits are carried as hex digits, not octal: 0x777 is 1911, whereas octal 0777
  // would be 511.
  EXPECT_EQ((*by_path["/docs/c.txt"])["unix_perm"]["mode"].asUInt64(), 0x777u);

  // Nothing newer: the sync id sent comes back.
  PObject pull = Request("pull_event", "/");
  pull["sync_id"] = last;
  EXPECT_EQ(Ask(pull)["next_sync_id"].asUInt64(), last);
  // Paths are relative to the folder asked.
  WriteFile(dir_.path() + "/faults.conf", "");
  pull = Request("pull_event", "/docs");
  pull["sync_id"] = uint64_t{0};
  const PObject docs = Ask(pull);
  std::vector<std::string> paths;
  for (const PObject& r : docs["event_list"].asArray()) paths.push_back(r["path"].asString().str());
  // A move writes the new path before the old one's tombstone.
  EXPECT_EQ(paths, (std::vector<std::string>{"/", "/c.txt", "/b.txt"}));

  // The same pages after a restart.
  server_->Stop();
  Start();
  EXPECT_EQ(PullAll(0, 2).size(), records.size());
}

TEST_F(SyncActionsTest, MovesArePulledAsRemovalPlusRenamedAddition) {
  nas::FileVersion v;
  ASSERT_EQ(store().PutVersion(kView, "task/dir/a.txt", "aa", 100, &v), 0);
  ASSERT_EQ(store().PutVersion(kView, "outside/b.txt", "bb", 100, &v), 0);
  PObject pull = Request("pull_event", "/task");
  pull["sync_id"] = uint64_t{0};
  // Taking the position before the renames keeps the two original files out of the next pull, so
  // it holds the effects of the renames alone.
  const uint64_t before = Ask(pull)["next_sync_id"].asUInt64();
  ASSERT_EQ(store().Rename(kView, "task/dir", "task/moved", "s1", &v), 0);
  ASSERT_EQ(store().Rename(kView, "outside/b.txt", "task/b.txt", "s1", &v), 0);

  pull["sync_id"] = before;
  const PObject reply = Ask(pull);
  std::map<std::string, std::string> seen;  // path -> "removed" or the rename source
  for (const PObject& r : reply["event_list"].asArray()) {
    const std::string path = r["path"].asString().str();
    // A removal is tested first, so a tombstone counts as "removed" whatever else it carries. The
    // rename source is relative to the folder asked: "/dir/a.txt", not "/task/dir/a.txt".
    seen[path] = r["is_removed"].asBool() ? "removed"
                 : r.hasMember("rename")  ? r["rename"]["opt"].asString().str()
                                          : "added";
  }
  // Moving the folder gives two records for each of its two items, while the file moved in gives
  // one, since its tombstone at outside/b.txt lies beyond the folder asked.
  EXPECT_EQ(seen, (std::map<std::string, std::string>{{"/dir", "removed"},
                                                      {"/dir/a.txt", "removed"},
                                                      {"/moved", "/dir"},
                                                      {"/moved/a.txt", "/dir/a.txt"},
                                                      // moved in from outside the folder: an addition
                                                      {"/b.txt", "added"}}));
  // Each tombstone names where its item went.
  ASSERT_EQ(store().Latest(kView, "task/dir/a.txt", &v), 0);
  EXPECT_TRUE(v.is_removed);
  // Store paths start at the view and have no leading slash, unlike the paths in replies, which
  // start with one and are relative to the folder asked.
  EXPECT_EQ(v.moved_to, "task/moved/a.txt");
  ASSERT_EQ(store().Latest(kView, "task/moved/a.txt", &v), 0);
  EXPECT_EQ(v.moved_from, "task/dir/a.txt");
  // A later change of the moved file is no rename any more.
  ASSERT_EQ(store().PutVersion(kView, "task/moved/a.txt", "changed", 200, &v), 0);
  pull["sync_id"] = reply["next_sync_id"].asUInt64();
  const PObject changed = Ask(pull);
  // Fatal on purpose: for an empty list First() would return an empty object and the check for a
  // missing rename would pass without having looked at a record.
  ASSERT_EQ(changed["event_list"].asArray().size(), 1u);
  EXPECT_FALSE(First(changed, "event_list").hasMember("rename"));
  // The links survive a restart.
  server_->Stop();
  Start();
  ASSERT_EQ(store().Latest(kView, "task/dir/a.txt", &v), 0);
  EXPECT_EQ(v.moved_to, "task/moved/a.txt");
}

TEST_F(SyncActionsTest, PullFaultAddsRecordsThatLeaveTheFolder) {
  // The store is still empty here, so every record counted below comes from the fault.
  WriteFile(dir_.path() + "/faults.conf", "bad_paths.pull_event=1\n");
  PObject pull = Request("pull_event", "/");
  pull["sync_id"] = uint64_t{0};
  const PObject reply = Ask(pull);
  size_t bad_paths = 0, bad_sources = 0, removals = 0;
  for (const PObject& r : reply["event_list"].asArray()) {
    const std::string path = r["path"].asString().str();
    // A path is bad if it contains ".." anywhere or begins with "//"; rfind with position 0 can
    // match only at the start. The three counters are independent, so one record may raise
    // several.
    if (path.find("..") != std::string::npos || path.rfind("//", 0) == 0) ++bad_paths;
    if (r.hasMember("rename")) ++bad_sources;
    if (r["is_removed"].asBool()) ++removals;
  }
  EXPECT_EQ(bad_paths, 4u);
  EXPECT_EQ(bad_sources, 3u);
  EXPECT_EQ(removals, 1u);
}

// The explorer's histogram counts each version in the interval of the
// moment it was stored, the moment from which the listing at a moment
// shows it: a file stored today with an old time of its own is no bar of
// its old day. A history made at chosen times (stored_at_file_time) puts
// the version and its bar at its own time alike.
TEST_F(SyncActionsTest, HistogramCountsEachVersionWhereTheListingAtThatMomentShowsIt) {
  constexpr uint32_t kFileTime = 1600000000;  // 2020-09-13
  constexpr uint64_t kDay = 86400;
  // Rounds down to the start of the UTC day: 1600000000 % 86400 is 44800, which gives 1599955200.
  // All intervals are counted from here.
  const uint64_t start = kFileTime - kFileTime % kDay;
  auto bins = [&](uint64_t end) {
    PObject ask = Request("list", "/");
    ask["list_activity"] = true;
    ask["activity_start_date"] = start;
    ask["activity_end_date"] = end;
    ask["activity_interval"] = static_cast<uint32_t>(kDay);
    std::map<uint64_t, uint64_t> counts;
    const PObject reply = Ask(ask);
    for (const PObject& a : reply["activity_list"].asArray()) {
      // Intervals without activity are left out, so the comparisons below hold whether or not the
      // reply lists empty bars.
      if (a["activity_count"].asUInt64() != 0) counts[a["timestamp"].asUInt64()] = a["activity_count"].asUInt64();
    }
    return counts;
  };
  auto listed_at = [&](uint64_t moment, const std::string& name) {
    PObject ask = Request("list", "/");
    // The bound is inclusive: a version stored exactly at `moment` is listed, one stored a second
    // later is not.
    ask["search_criteria"]["version_ctime_upper_bound"] = moment;
    const PObject reply = Ask(ask);
    for (const PObject& n : reply["node_list"].asArray()) {
      if (n["name"].asString().str() == name) return true;
    }
    return false;
  };
  // Reaching a day past now keeps the interval that contains the present inside the range asked
  // for.
  const uint64_t end = static_cast<uint64_t>(::time(nullptr)) + kDay;

  nas::FileVersion stored;
  ASSERT_EQ(store().PutVersion(kView, "stored-today.txt", "x", kFileTime, &stored), 0);
  // The two times must lie more than a day apart; otherwise both could fall into one bar and the
  // test could not tell which of them was counted.
  ASSERT_GT(stored.stored_at, kFileTime + kDay);
  EXPECT_FALSE(listed_at(kFileTime + 60, "stored-today.txt"));
  EXPECT_TRUE(listed_at(stored.stored_at, "stored-today.txt"));
  // The start of the interval holding stored_at, on the grid that begins at `start`. For a version
  // stored at start + 3 * 86400 + 500 this yields start + 3 * 86400.
  const uint64_t today = stored.stored_at - (stored.stored_at - start) % kDay;
  // Comparing the whole map also proves that no bar stands at `start`, the day of the file's own
  // time.
  EXPECT_EQ(bins(end), (std::map<uint64_t, uint64_t>{{today, 1}}));

  server_->Stop();
  nas::FaultPlan history;
  history.stored_at_file_time = true;
  Start(history);
  nas::FileVersion made_then;
  ASSERT_EQ(store().PutVersion(kView, "made-then.txt", "y", kFileTime, &made_then), 0);
  EXPECT_EQ(made_then.stored_at, kFileTime);
  EXPECT_FALSE(listed_at(kFileTime - 1, "made-then.txt"));
  EXPECT_TRUE(listed_at(kFileTime, "made-then.txt"));
  // The first file was stored before the restart and keeps its bar at `today`; the new setting
  // affects only the version written under it.
  EXPECT_EQ(bins(end), (std::map<uint64_t, uint64_t>{{start, 1}, {today, 1}}));
}

TEST_F(SyncActionsTest, ListingAndNodeQueryAgreeWithTheStore) {
  nas::FileVersion v;
  // No folder is made beforehand: storing a file creates the missing parents, so docs and docs/sub
  // exist as entries of their own.
  ASSERT_EQ(store().PutVersion(kView, "docs/b.txt", "bee", 200, &v), 0);
  ASSERT_EQ(store().PutVersion(kView, "docs/sub/c.txt", "sea", 200, &v), 0);
  ASSERT_EQ(store().PutVersion(kView, "docs/gone.txt", "x", 200, &v), 0);
  ASSERT_EQ(store().Remove(kView, "docs/gone.txt", "", &v), 0);
  PObject list = Request("list", "/docs");
  list["list_dir_only"] = false;
  list["merge_local"] = false;
  const PObject reply = Ask(list);
  ASSERT_TRUE(reply["node_list"].isArray()) << reply.toString().c_str_utf8();
  std::vector<nas::FileVersion> below;
  ASSERT_EQ(store().ListLatest(kView, "docs", false, &below), 0);
  std::map<std::string, nas::FileVersion> expected;
  for (const nas::FileVersion& e : below) {
    // Picks the two live direct children from whatever the store returns and cuts the five
    // characters of "docs/", so "docs/sub" becomes "sub", the form in which the reply names it.
    if (e.path == "docs/b.txt" || e.path == "docs/sub") expected[e.path.substr(5)] = e;
  }
  ASSERT_EQ(reply["node_list"].asArray().size(), expected.size()) << "no tombstones, no grandchildren";
  for (const PObject& n : reply["node_list"].asArray()) {
    const std::string name = n["name"].asString().str();
    ASSERT_EQ(expected.count(name), 1u) << name;
    EXPECT_EQ(n["sync_id"].asUInt64(), expected[name].sync_id);
    EXPECT_EQ(n["max_id"].asUInt64(), expected[name].max_id);
    EXPECT_EQ(n["file_hash"].asString().str(), expected[name].md4) << "the MD4 the engine records";
    PObject query = Request("query_node");
    query["path"] = ("/docs/" + name).c_str();
    const PObject node = Ask(query)["node"];
    EXPECT_EQ(node["sync_id"].asUInt64(), n["sync_id"].asUInt64());
    EXPECT_EQ(node["max_id"].asUInt64(), n["max_id"].asUInt64());
  }
  uint64_t max_id = 0;
  // The store calls the root of the view "", the protocol calls it "/".
  ASSERT_EQ(store().MaxId(kView, "", &max_id), 0);
  EXPECT_EQ(Ask(Request("get_max_sync_id", "/"))["max_sync_id"].asUInt64(), max_id);

  struct Case { const char* name; const char* path; unsigned code; };
  const Case kCases[] = {
      {"missing folder", "/nope", SPROTO_ERR_INTERNAL_PATH_NOT_FOUND},
      {"removed file", "/docs/gone.txt", SPROTO_ERR_INTERNAL_PATH_NOT_FOUND},
      {"path leaving the view", "/../etc", SPROTO_ERR_VIEW_INVALID_PATH},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PObject missing = list;
    missing["path"] = c.path;
    EXPECT_EQ(Ask(missing)["error"]["code"].asUInt32(), c.code);
  }
  // The same listing by the folder's node id; the root by node id 0.
  nas::FileVersion docs;
  ASSERT_EQ(store().Latest(kView, "docs", &docs), 0);
  PObject by_id = list;
  // The path is erased so that the node id alone names the folder. As the next step shows, that id
  // is the sync id of the folder's latest version.
  by_id.asMap().erase("path");
  by_id["node_id"] = docs.sync_id;
  const PObject id_reply = Ask(by_id);
  EXPECT_EQ(id_reply["node_list"].asArray().size(), expected.size()) << id_reply.toString().c_str_utf8();
  by_id["node_id"] = uint64_t{0};
  EXPECT_EQ(Ask(by_id)["node_list"].asArray().size(), 1u) << "the root holds docs only";
  by_id["node_id"] = uint64_t{999999};
  EXPECT_EQ(Ask(by_id)["error"]["code"].asUInt32(), SPROTO_ERR_INTERNAL_PATH_NOT_FOUND);

  // Unsafe names on demand, in the engine's form and in the GUI's, which
  // also gets an empty name; the real folders are still listed.
  WriteFile(dir_.path() + "/faults.conf", "bad_paths.list=1\n");
  EXPECT_EQ(Ask(list)["node_list"].asArray().size(), expected.size() + 3);
  PObject gui = list;
  gui["merge_local"] = true;
  gui["list_dir_only"] = true;
  const PObject gui_reply = Ask(gui);
  std::multiset<std::string> names;
  // A multiset rather than a set, so that a name listed twice would make the comparison fail.
  // b.txt is absent because the GUI request asks for folders only.
  for (const PObject& n : gui_reply["node_list"].asArray()) names.insert(n["name"].asString().str());
  EXPECT_EQ(names, (std::multiset<std::string>{"sub", "..", "/etc/passwd", "a/b", ""}));
}

TEST_F(SyncActionsTest, DownloadsWholeFromAnOffsetAndAsAPatch) {
  std::string old_bytes, new_bytes;
  for (int i = 0; i < 20000; ++i) old_bytes += "line " + std::to_string(i) + "\n";
  new_bytes = old_bytes;
  // Ten bytes replace ten, so the length stays at 208890 and the versions differ in one spot. This
  // is what lets a patch come out far smaller than the file.
  new_bytes.replace(50000, 10, "CHANGED!!!");
  nas::FileVersion first, second;
  ASSERT_EQ(store().PutVersion(kView, "f.txt", old_bytes, 100, &first), 0);
  ASSERT_EQ(store().PutVersion(kView, "f.txt", new_bytes, 200, &second), 0);

  // `held` is the sync id of the version the client already has, 0 for none, and it decides
  // between no file at all, a patch and the full content. `offset` is where the file data starts.
  auto download = [&](uint64_t held, uint64_t offset) {
    PObject d = Request("download", "/f.txt");
    d["sync_id"] = held;
    d["file"]["offset"] = offset;
    d["mtime"]["offset"] = uint64_t{0};
    return Ask(d);
  };
  PObject whole = download(0, 0);
  ASSERT_FALSE(whole.hasMember("error")) << whole.toString().c_str_utf8();
  EXPECT_EQ(whole["sync_id"].asUInt64(), second.sync_id);
  EXPECT_EQ(whole["mtime"]["mtime"].asUInt32(), 200u);
  EXPECT_EQ(ReadFile(whole["file"]["data"].asBinary().path.str()), new_bytes);

  const PObject tail = download(0, 1000);
  EXPECT_EQ(ReadFile(tail["file"]["data"].asBinary().path.str()), new_bytes.substr(1000));

  // A client that holds the latest version gets only the sync id back, with no content or
  // metadata.
  const PObject current = download(second.sync_id, 0);
  for (const char* part : {"file", "mtime", "max_id", "path"}) EXPECT_FALSE(current.hasMember(part)) << part;
  EXPECT_EQ(current["sync_id"].asUInt64(), second.sync_id);

  // Stands below the checks that need no outside program, so those run whether or not rdiff is
  // installed.
  LARKSPAN_REQUIRE_PROGRAM("rdiff");
  WriteFile(dir_.path() + "/faults.conf", "download_delta=rdiff\n");
  const PObject patch = download(first.sync_id, 0);
  ASSERT_TRUE(patch["file"]["is_delta"].asBool()) << patch.toString().c_str_utf8();
  const std::string patch_path = patch["file"]["data"].asBinary().path.str();
  EXPECT_LT(ReadFile(patch_path).size(), new_bytes.size() / 10);
  // A patch applies only to the exact bytes it was made against, here those of the first version,
  // whose sync id was sent as the one held.
  WriteFile(recv_.path() + "/old", old_bytes);
  platform::ProgramResult r;
  ASSERT_EQ(platform::RunProgram({"rdiff", "patch", recv_.path() + "/old", patch_path, recv_.path() + "/rebuilt"}, "",
                                 &r),
            0);
  // RunProgram returning 0 and the program succeeding are separate results, so both are checked
  // before the output is read.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(recv_.path() + "/rebuilt"), new_bytes);

  // The corrupt form: the same patch with one byte flipped, kept apart
  // from the sound one.
  const std::string sound = ReadFile(patch_path);
  WriteFile(dir_.path() + "/faults.conf", "download_delta=corrupt\n");
  const PObject bad = download(first.sync_id, 0);
  ASSERT_TRUE(bad["file"]["is_delta"].asBool()) << bad.toString().c_str_utf8();
  const std::string bad_bytes = ReadFile(bad["file"]["data"].asBinary().path.str());
  // Fatal because the loop below indexes both strings by the length of the first.
  ASSERT_EQ(bad_bytes.size(), sound.size());
  size_t differing = 0;
  for (size_t i = 0; i < sound.size(); ++i) differing += sound[i] != bad_bytes[i] ? 1 : 0;
  EXPECT_EQ(differing, 1u);
  EXPECT_EQ(ReadFile(patch_path), sound);
  WriteFile(dir_.path() + "/faults.conf", "");

  nas::FileVersion gone;
  ASSERT_EQ(store().Remove(kView, "f.txt", "", &gone), 0);
  EXPECT_EQ(download(0, 0)["error"]["code"].asUInt32(), SPROTO_ERR_DOWNLOAD_NOFILE);
}

TEST_F(SyncActionsTest, ResumeAfterACutSendsTheRestAndTokensGoStale) {
  const std::string bytes(300000, 'z');
  nas::FileVersion v;
  ASSERT_EQ(store().PutVersion(kView, "big.bin", bytes, 100, &v), 0);
  const std::string token = Ask(Request("resume_get_token"))["resume_token"].asString().str();
  ASSERT_FALSE(token.empty());
  PObject resume = Request("resume_download", "/big.bin");
  resume["resume_token"] = token;
  resume["file"]["offset"] = uint64_t{0};

  WriteFile(dir_.path() + "/faults.conf", "drop_after_bytes.resume_download=100000\n");
  int rc = 0;
  (void)Ask(resume, &rc);
  EXPECT_NE(rc, 0) << "the reply was cut";
  WriteFile(dir_.path() + "/faults.conf", "");
  // Read after the cut transfer, so the difference below counts only the bytes of the resumed one.
  const uint64_t before = server_->counters().Get().file_bytes_by_action["resume_download"];
  // Less than the 100000 bytes at which the reply was cut, as for a client that kept only part of
  // what was sent. The rest is then 300000 - 99000 = 201000 bytes.
  constexpr uint64_t kReceived = 99000;
  resume["file"]["offset"] = kReceived;
  const PObject rest = Ask(resume);
  ASSERT_FALSE(rest.hasMember("error")) << rest.toString().c_str_utf8();
  EXPECT_EQ(server_->counters().Get().file_bytes_by_action["resume_download"] - before, bytes.size() - kReceived);
  EXPECT_EQ(ReadFile(rest["file"]["data"].asBinary().path.str()), bytes.substr(kReceived));

  // A newer version makes the token stale; so does another path.
  PObject other = resume;
  // Tried while the token still fits /big.bin. After the newer version is stored the token is
  // refused for that reason alone, and the path would prove nothing.
  other["path"] = "/elsewhere.bin";
  EXPECT_EQ(Ask(other)["error"]["code"].asUInt32(), SPROTO_ERR_RESUME_NOTOKEN);
  ASSERT_EQ(store().PutVersion(kView, "big.bin", "newer", 200, &v), 0);
  EXPECT_EQ(Ask(resume)["error"]["code"].asUInt32(), SPROTO_ERR_RESUME_NOTOKEN);
  resume["resume_token"] = "not-a-token";
  EXPECT_EQ(Ask(resume)["error"]["code"].asUInt32(), SPROTO_ERR_RESUME_NOTOKEN);
}

TEST_F(SyncActionsTest, StateFileAndProfilesShowInTheNextPull) {
  nas::FileVersion v;
  ASSERT_EQ(store().PutVersion(kView, "a.txt", "one", 100, &v), 0);
  PObject pull = Request("pull_event", "/");
  pull["sync_id"] = uint64_t{0};
  PObject reply = Ask(pull);
  ASSERT_EQ(reply["event_list"].asArray().size(), 1u) << reply.toString().c_str_utf8();
  EXPECT_FALSE(reply["is_admin"].asBool());
  ASSERT_EQ(reply["group"].asArray().size(), 1u) << reply.toString().c_str_utf8();
  EXPECT_EQ(reply["group"].asArray()[0].asUInt64(), 100u);
  EXPECT_EQ(First(reply, "event_list")["unix_perm"]["mode"].asUInt64(), 0x777u);

  ASSERT_EQ(platform::MakeDir(dir_.path() + "/profiles"), 0);
  WriteFile(dir_.path() + "/profiles/p1", "profile one\n");
  // The server keeps running and the store is not touched, so any difference in the next pull from
  // 0 comes from this file. The acl value runs to the end of the line, spaces included, and
  // therefore stands last.
  WriteFile(dir_.path() + "/state.conf",
            "user alice admin=1 groups=100,101 profiles=p1\n"
            "path /a.txt uid=1005 mode=0x750 acl=allow everyone read\n"
            "super_node / uid=0 gid=0 mode=0x755 acl=root acl\n");
  reply = Ask(pull);
  ASSERT_EQ(reply["event_list"].asArray().size(), 1u) << reply.toString().c_str_utf8();
  ASSERT_EQ(reply["super_node"]["node_list"].asArray().size(), 1u) << reply.toString().c_str_utf8();
  ASSERT_EQ(reply["profile_list"].asArray().size(), 1u) << reply.toString().c_str_utf8();
  EXPECT_TRUE(reply["is_admin"].asBool());
  ASSERT_EQ(reply["group"].asArray().size(), 2u);
  EXPECT_EQ(First(reply, "event_list")["unix_perm"]["mode"].asUInt64(), 0x750u);
  EXPECT_EQ(First(reply, "event_list")["unix_perm"]["uid"].asUInt64(), 1005u);
  EXPECT_EQ(First(reply, "event_list")["quillmar_acl"]["acl"].asString(), ustring("allow everyone read"));
  // A super node carries its acl directly as a string, whereas an event wraps it in an object with
  // an "acl" member.
  EXPECT_EQ(First(reply["super_node"], "node_list")["quillmar_acl"].asString(), ustring("root acl"));

  LARKSPAN_REQUIRE_PROGRAM("md5sum");
  platform::ProgramResult r;
  ASSERT_EQ(platform::RunProgram({"md5sum", dir_.path() + "/profiles/p1"}, "", &r), 0);
  // md5sum prints 32 hex digits before the file name, which gives a hash computed independently of
  // the server.
  const std::string md5 = r.out.substr(0, 32);
  EXPECT_EQ(First(reply, "profile_list")["hash"].asString().str(), md5);
  const PObject profiles = Ask(Request("get_profile"));
  ASSERT_EQ(profiles["profile_list"].asArray().size(), 1u);
  EXPECT_EQ(First(profiles, "profile_list")["hash"].asString().str(), md5);
  // The pull is checked for the profile's hash; its content is fetched with get_profile.
  EXPECT_EQ(ReadFile(First(profiles, "profile_list")["file"].asBinary().path.str()), "profile one\n");

  PObject super = Request("query_node", "/");
  super["get_node_info"] = false;
  super["get_super_node"] = true;
  super["sync_id"] = uint64_t{0};
  const PObject node = Ask(super);
  EXPECT_FALSE(node.hasMember("node"));
  EXPECT_EQ(First(node["super_node"], "node_list")["unix_mode"].asUInt64(), 0x755u);
}

// The view entries change what the user listing says of a view, read again
// for every request; without an entry a view keeps the default answer.
TEST_F(SyncActionsTest, ViewEntriesOverrideTheUserListingWhileTheServerRuns) {
  auto only_view = [&] {
    const PObject reply = Ask(Request("query_user_info"));
    EXPECT_EQ(reply["view_list"].asArray().size(), 1u) << reply.toString().c_str_utf8();
    // The lambda returns by value, so the view is copied out before the local reply it lives in is
    // destroyed.
    return First(reply, "view_list");
  };
  PObject view = only_view();
  EXPECT_EQ(view["view_id"].asUInt64(), kView);
  EXPECT_EQ(view["node_id"].asUInt64(), 1u);
  EXPECT_EQ(view["privilege"].asString(), ustring("read-write"));
  EXPECT_FALSE(view.hasMember("is_encryption"));
  // Kept for the last step, where an entry without a name must bring the default name back.
  const ustring home = view["name"].asString();

  // node_id=none removes the member instead of sending a value. The line for view 99 must neither
  // add a view nor alter view 1.
  WriteFile(dir_.path() + "/state.conf",
            "view 1 name=Renamed node_id=none privilege=read-only encrypted=1 mounted=1\n"
            "view 99 name=NotThisOne\n");
  view = only_view();
  EXPECT_EQ(view["name"].asString(), ustring("Renamed"));
  EXPECT_FALSE(view.hasMember("node_id"));
  EXPECT_EQ(view["privilege"].asString(), ustring("read-only"));
  EXPECT_TRUE(view["is_encryption"].asBool());
  EXPECT_TRUE(view["is_mounted"].asBool());

  // The new text replaces the earlier entry completely: settings do not add up, so the name, no
  // longer given, returns to its default. A view with privilege none is still listed.
  WriteFile(dir_.path() + "/state.conf", "view 1 node_id=42 privilege=none mounted=0\n");
  view = only_view();
  EXPECT_EQ(view["name"].asString(), home);
  EXPECT_EQ(view["node_id"].asUInt64(), 42u);
  EXPECT_EQ(view["privilege"].asString(), ustring("none"));
  EXPECT_FALSE(view["is_mounted"].asBool());
}

// One bad line makes Load() return -1 for the file. Profile names are held to plain names, because
// "../secret" or ".." would point outside the profiles folder.
TEST(StateFileTest, RefusesNamesThatLeaveTheProfilesFolder) {
  struct Case { const char* name; const char* text; int want; };
  const Case kCases[] = {
      {"plain entries", "user a admin=1 groups=1,2 profiles=x,y\npath /p mode=0x700 acl=a b c\n", 0},
      {"profile with a slash", "user a profiles=../secret\n", -1},
      {"dot dot profile", "user a profiles=..\n", -1},
      {"unknown kind", "group a\n", -1},
      {"relative path", "path p uid=1\n", -1},
      {"bad number", "path /p uid=x\n", -1},
      {"view entry", "view 1 name=Photos node_id=none privilege=none encrypted=1 mounted=0\n", 0},
      {"view with a node id", "view 2 node_id=77 privilege=read-only\n", 0},
      {"view id not a number", "view home name=x\n", -1},
      {"unknown privilege", "view 1 privilege=admin\n", -1},
      {"mount flag not 0 or 1", "view 1 mounted=2\n", -1},
      {"empty view name", "view 1 name=\n", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.path() + "/state.conf", c.text);
    nas::StateFile state;
    std::string error;
    // Only the return code is compared, so the wording of the error may change freely.
    EXPECT_EQ(state.Load(dir.path() + "/state.conf", &error), c.want);
  }
}

}  // namespace
