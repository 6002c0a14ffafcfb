#include "client/core/resume-mgr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "client/testing/engine-harness.h"
#include "lib/log.h"
#include "lib/testing/temp-dir.h"

namespace {

namespace fs = std::filesystem;
using larkspan::testing::EngineHarness;
using larkspan::testing::TempDir;

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

PObject FileRef(const std::string& path) {
  PObject::binary_type binary;
  binary.path = path;
  binary.length = 1;
  PObject value;
  value = binary;
  return value;
}

// A task's folders and the files of one upload job.
struct JobFiles {
  explicit JobFiles(const TempDir& dir, const std::string& name)
      : working(dir.path("work")), sign(dir.path("sign")), user(dir.path("user")) {
    fs::create_directories(working);
    fs::create_directories(sign);
    fs::create_directories(user);
    delta = working + "/" + name + ".delta";
    upload_sign = sign + "/" + name + ".sig";
    user_file = user + "/" + name;
    received = working + "/" + name + ".recv";
    for (const std::string& path : {delta, upload_sign, user_file, received}) Touch(path);
  }

  // The request names `data` (the delta or the user's own file) and the
  // upload's signature; the reply names a received file and, as a hostile
  // server might, the user's file and the signature store as its own.
  ResumeTransMgr::CachedJob Job(const std::string& token, const std::string& data) const {
    PObject request;
    request["session"] = "secret-login-token";
    request["file"]["data"] = FileRef(data);
    request["file"]["signature"] = FileRef(upload_sign);
    PObject reply;
    reply["file"]["data"] = FileRef(received);
    reply["file"]["signature"] = FileRef(upload_sign);
    reply["mac_attribute"]["data"] = FileRef(user_file);
    ResumeTransMgr::CachedJob job;
    ResumeTransMgr::InitialCachedJob(ustring(token), ustring(upload_sign), ustring(working), request, reply, job);
    return job;
  }

  std::string working, sign, user;
  std::string delta, upload_sign, user_file, received;
};

TEST(ResumeTransMgrTest, TokenNamesTaskKindAndPath) {
  EXPECT_EQ(ResumeTransMgr::GenToken(12, "/a/b.txt", "Upload").str(), "12|Upload|/a/b.txt");
  EXPECT_EQ(ResumeTransMgr::GenToken(18446744073709551615ULL, "/", "Download").str(),
            "18446744073709551615|Download|/");
}

TEST(ResumeTransMgrTest, SecondPushOfATokenIsRefusedAndLogged) {
  TempDir dir("resume-dup");
  const std::string log = dir.path("engine.log");
  ASSERT_EQ(Logger::Initialize(Logger::FILE_LOGGER, log, ""), 0);
  JobFiles files(dir, "a");
  ResumeTransMgr cache;
  EXPECT_EQ(cache.Push(files.Job("1|Upload|/a", files.delta)), 0);
  EXPECT_EQ(cache.Push(files.Job("1|Upload|/a", files.delta)), -1);
  EXPECT_EQ(cache.Size(), 1u);
  Logger::Destroy();
  EXPECT_NE(EngineHarness::ReadUtf16File(log).find("collision of token 1|Upload|/a"), std::string::npos);
  EXPECT_TRUE(fs::exists(files.delta));  // the cached job still owns it
}

TEST(ResumeTransMgrTest, TakeHandsOverTheJobWithItsFiles) {
  TempDir dir("resume-take");
  JobFiles files(dir, "a");
  ResumeTransMgr cache;
  ASSERT_EQ(cache.Push(files.Job("1|Upload|/a", files.delta)), 0);
  ResumeTransMgr::CachedJob out;
  EXPECT_EQ(cache.Take("1|Upload|/b", out), -1);
  EXPECT_TRUE(out.token.empty());
  ASSERT_EQ(cache.Take("1|Upload|/a", out), 0);
  EXPECT_FALSE(cache.HasToken("1|Upload|/a"));
  EXPECT_TRUE(cache.IsEmpty());
  EXPECT_EQ(out.token.str(), "1|Upload|/a");
  EXPECT_EQ(out.cached_req["session"].asString().str(), "secret-login-token");
  for (const std::string& path : {files.delta, files.upload_sign, files.received}) EXPECT_TRUE(fs::exists(path));
  cache.Clear();  // no longer the cache's
  EXPECT_TRUE(fs::exists(files.delta));
}

// What releasing a job removes: the request's data only below the working
// folder; its signature; from the reply only what lies in the working
// folder; the upload signature file.
TEST(ResumeTransMgrTest, ReleaseRemovesOnlyTheJobsOwnFiles) {
  struct Case {
    const char* name;
    bool data_is_delta;
    void (*release)(ResumeTransMgr&, const std::string& token);
  };
  const Case cases[] = {
      {"erase-delta", true, [](ResumeTransMgr& c, const std::string& t) { c.Erase(ustring(t)); }},
      {"erase-whole", false, [](ResumeTransMgr& c, const std::string& t) { c.Erase(ustring(t)); }},
      {"clear-delta", true, [](ResumeTransMgr& c, const std::string&) { c.Clear(); }},
      {"destroy-whole", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("resume-release");
    JobFiles files(dir, c.name);
    const std::string token = std::string("1|Upload|/") + c.name;
    {
      ResumeTransMgr cache;
      ASSERT_EQ(cache.Push(files.Job(token, c.data_is_delta ? files.delta : files.user_file)), 0);
      if (c.release != nullptr) c.release(cache, token);
      if (c.release != nullptr) EXPECT_TRUE(cache.IsEmpty());
    }
    EXPECT_EQ(fs::exists(files.delta), !c.data_is_delta);
    EXPECT_FALSE(fs::exists(files.upload_sign));
    EXPECT_FALSE(fs::exists(files.received));
    EXPECT_TRUE(fs::exists(files.user_file));  // the user's file, whatever names it
  }
}

TEST(ResumeTransMgrTest, ReplyCannotRemoveTheSignatureStore) {
  TempDir dir("resume-reply");
  JobFiles files(dir, "a");
  const std::string stored = files.sign + "/stored.sig";
  Touch(stored);
  ResumeTransMgr::CachedJob job = files.Job("1|Download|/a", files.delta);
  job.upload_sign_file = ustring();  // a download has none
  job.cached_resp["file"]["signature"] = FileRef(stored);
  job.cached_resp["file"]["data"] = FileRef(files.working + "/../user/a");
  job.Release();
  EXPECT_TRUE(fs::exists(stored));
  EXPECT_TRUE(fs::exists(files.user_file));
  EXPECT_FALSE(fs::exists(files.delta));
  EXPECT_TRUE(job.token.empty());
  EXPECT_EQ(job.create_time, 0);
}

// A full cache replaces its oldest job only when that one is older than
// 120 s; otherwise the new job is refused and stays the caller's.
TEST(ResumeTransMgrTest, FullCacheEvictsOnlyAnOldEnoughOldestJob) {
  struct Case {
    int oldest_age;
    bool stored;
  };
  // Ages in whole seconds on the real clock: the young side keeps a margin
  // for a slow run (filling the cache can take seconds under a sanitizer).
  for (const Case c : {Case{100, false}, Case{115, false}, Case{121, true}}) {
    SCOPED_TRACE(c.oldest_age);
    TempDir dir("resume-full");
    JobFiles oldest_files(dir, "oldest");
    JobFiles new_files(dir, "new");
    ResumeTransMgr cache;
    ResumeTransMgr::CachedJob oldest = oldest_files.Job("1|Upload|/oldest", oldest_files.delta);
    oldest.create_time -= c.oldest_age;
    ASSERT_EQ(cache.Push(oldest), 0);
    for (size_t i = 1; i < ResumeTransMgr::kDefaultMaxSize; ++i) {
      ResumeTransMgr::CachedJob job;
      ResumeTransMgr::InitialCachedJob(ustring("1|Upload|/f" + std::to_string(i)), "", "", PObject(), PObject(), job);
      ASSERT_EQ(cache.Push(job), 0);
    }
    ASSERT_EQ(cache.Size(), ResumeTransMgr::kDefaultMaxSize);

    EXPECT_EQ(cache.Push(new_files.Job("1|Upload|/new", new_files.delta)), c.stored ? 0 : -1);
    EXPECT_EQ(cache.Size(), ResumeTransMgr::kDefaultMaxSize);
    EXPECT_EQ(cache.HasToken("1|Upload|/new"), c.stored);
    EXPECT_EQ(cache.HasToken("1|Upload|/oldest"), !c.stored);
    EXPECT_TRUE(cache.HasToken("1|Upload|/f1"));
    EXPECT_EQ(fs::exists(oldest_files.delta), !c.stored);
    EXPECT_EQ(fs::exists(oldest_files.upload_sign), !c.stored);
    EXPECT_TRUE(fs::exists(oldest_files.user_file));
    EXPECT_TRUE(fs::exists(new_files.delta));  // cached, or still the caller's to release
  }
}

TEST(ResumeTransMgrTest, PrintMasksTheLoginToken) {
  TempDir dir("resume-print");
  const std::string log = dir.path("engine.log");
  ASSERT_EQ(Logger::Initialize(Logger::FILE_LOGGER, log, ""), 0);
  JobFiles files(dir, "a");
  ResumeTransMgr cache;
  ASSERT_EQ(cache.Push(files.Job("1|Upload|/a", files.delta)), 0);
  cache.Print();
  Logger::Destroy();
  const std::string text = EngineHarness::ReadUtf16File(log);
  EXPECT_NE(text.find("===== ResumeTransMgr print start ====="), std::string::npos) << text;
  EXPECT_NE(text.find("   - cached_req: "), std::string::npos) << text;
  EXPECT_NE(text.find("   - create time: "), std::string::npos) << text;
  EXPECT_EQ(text.find("secret-login-token"), std::string::npos) << text;
}

TEST(ResumeTransMgrTest, TheProcessWideInstanceIsOne) {
  EXPECT_EQ(&ResumeTransMgr::GetInstance(), &ResumeTransMgr::GetInstance());
}

}  // namespace
