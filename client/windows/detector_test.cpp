#include "client/windows/detector.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/core/event-manager.h"
#include "client/core/local-change-intake.h"
#include "client/core/syncer-event-manager.h"
#include "client/core/testing/registered-task.h"
#include "client/event/event-type.h"
#include "client/event/user-event.h"
#include "filter/black-list.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/peers.h"
#include "libquilcat/lib/lock/lock-guard.h"
#include "libquilcat/lib/lock/thread-mutex.h"

namespace {

namespace fs = std::filesystem;
constexpr uint64_t kTask = 31;
constexpr auto kCeiling = std::chrono::seconds(20);  // guards against a hang only

void WriteFile(const std::string& path, const std::string& text, bool append = false) {
  std::ofstream out(path, append ? std::ios::app : std::ios::trunc);
  out << text;
}

// "Add /a/" style text of a pool event: class, path(s), "/" for a folder.
std::string Describe(const EventHandle& handle) {
  const auto* event = dynamic_cast<const FileEvent*>(handle.Get());
  if (event == nullptr) return "?";
  std::string kind = handle.GetTypeName().c_str_utf8();
  if (kind.rfind("File", 0) == 0) kind = kind.substr(4);
  if (kind.size() > 5 && kind.substr(kind.size() - 5) == "Event") kind.resize(kind.size() - 5);
  std::string text = kind + " " + event->GetPath().c_str_utf8();
  if (const auto* rename = dynamic_cast<const FileRenameEvent*>(event)) {
    text += std::string(" -> ") + rename->GetToPath().c_str_utf8();
  }
  if (event->IsDirectory()) text += "/";
  return text;
}

std::string Join(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& s : list) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// `item` is in the list, or one of its "|"-separated alternatives is.
bool HasAny(const std::vector<std::string>& list, const std::string& item) {
  size_t start = 0;
  for (;;) {
    const size_t bar = item.find('|', start);
    const std::string one = item.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (std::find(list.begin(), list.end(), one) != list.end()) return true;
    if (bar == std::string::npos) return false;
    start = bar + 1;
  }
}

class DetectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(task_.init_result(), 0);
    local_ = task_.dir().path("local");
    working_ = local_ + "/.QuillmarWorkingDirectory";
    fs::create_directories(local_);
    EventManager::getInstance().Clear();
    SyncerEventManager::GetInstance()->Clear();
    entry_ = task_.entry();
    entry_.working_dir = ustring(working_);
    entry_.remote_path = ustring("/home/backup");
    Registry::getInstance().Set(entry_);
    Detector::CreateWorkingDirectory(ustring(local_), ustring(working_));
    ASSERT_EQ(detector_.AddWatch(ustring(local_), kTask, ustring(working_)), 0);
    ASSERT_EQ(detector_.Run(), 0);
  }
  void TearDown() override {
    // Run may have failed in SetUp.
    (void)detector_.Stop();
    (void)detector_.Join();
    detector_.Clear();
    EventManager::getInstance().Clear();
    SyncerEventManager::GetInstance()->Clear();
  }

  std::string P(const std::string& rel) const { return local_ + "/" + rel; }

  // Takes every event the task's pool hands out now (marking each done).
  void Drain() {
    EventManager::EventPool* pool = EventManager::getInstance().GetEventPool(kTask);
    EventHandle event;
    while (pool->PullEvent(event) == 1) {
      seen_.push_back(Describe(event));
      ASSERT_EQ(pool->DoneEvent(event), 1);
    }
  }
  // Waits until every item in `want` was handed out ("A|B": either one; the
  // tree merges an addition and the modification that follows it when both
  // wait at once); returns what was handed out since the last call, and
  // starts afresh.
  std::vector<std::string> WaitFor(const std::vector<std::string>& want) {
    const auto deadline = std::chrono::steady_clock::now() + kCeiling;
    for (;;) {
      Drain();
      bool all = true;
      for (const std::string& w : want) {
        if (!HasAny(seen_, w)) all = false;
      }
      if (all || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<std::string> got;
    got.swap(seen_);
    return got;
  }
  // Waits for the add of a fresh file: everything changed before it was
  // translated before it, so what came until then is all there is.
  std::vector<std::string> UntilSentinel() {
    const std::string name = "sentinel" + std::to_string(++sentinels_);
    WriteFile(P(name), "");  // made empty: one addition, nothing to merge
    std::vector<std::string> got = WaitFor({"Add /" + name});
    EXPECT_TRUE(HasAny(got, "Add /" + name)) << Join(got);
    std::vector<std::string> rest;
    for (const std::string& g : got) {
      if (g.find("/sentinel") == std::string::npos) rest.push_back(g);
    }
    return rest;
  }
  // The queued syncer events of the task: "Expand /a", "Rescan /".
  std::vector<std::string> SyncerEvents() {
    std::vector<std::string> out;
    for (const EventHandle& event : SyncerEventManager::GetInstance()->GetEventPool(kTask)->Snapshot()) {
      const PObject& content = static_cast<const UserEvent*>(event.Get())->GetContent();
      const char* kind = event.GetType() == EventSystem::EventTrait<RescanEvent>::type_id   ? "Rescan"
                         : event.GetType() == EventSystem::EventTrait<ExpandEvent>::type_id ? "Expand"
                                                                                            : "Other";
      out.push_back(std::string(kind) + " " + content["path"].asString().c_str_utf8() +
                    (content["merge_mode"].asBool() ? " merge" : ""));
    }
    return out;
  }
  void Know(const std::string& path, DBFileInfo::FileType type) {
    DBFileInfo info;
    info.isExist = 1;
    info.path = ustring(path);
    info.fileType = type;
    ASSERT_EQ(task_.db().setEventInfo(info), 0);
  }

  larkspan::testing::RegisteredTask task_{kTask};
  larkspan::testing::TempDir outside_{"detector-out"};
  Registry::Entry entry_;
  std::string local_;
  std::string working_;
  Detector detector_{std::make_unique<LocalChangeIntake>()};
  std::vector<std::string> seen_;
  int sentinels_ = 0;
};


TEST_F(DetectorTest, ScriptedWorkloadGivesTheExpectedEvents) {
  LARKSPAN_REQUIRE_PROGRAM("inotifywait");
  const std::string kernel_log = outside_.path("inotifywait.log");
  platform::testing::ChildProcess inotifywait;
  ASSERT_TRUE(inotifywait.Start("inotifywait -m -r --format '%e %w%f' -o " + kernel_log + " " + local_));
  std::string line;
  ASSERT_TRUE(inotifywait.WaitForLine("Watches established", &line));

  // Removed items are known to the event database, as after a backup.
  Know("/g", DBFileInfo::FT_REGULAR_FILE);
  Know("/a", DBFileInfo::FT_DIRECTORY);
  Know("/a/b", DBFileInfo::FT_DIRECTORY);
  Know("/a/b/f", DBFileInfo::FT_REGULAR_FILE);

  const std::string out = outside_.path();
  struct Step {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> want;
    std::vector<std::string> syncer;  // queued syncer events afterwards
  };
  const std::vector<Step> steps = {
      {"create", [&] { WriteFile(P("f"), "one"); }, {"Add /f|Modify /f"}, {}},
      {"modify", [&] { WriteFile(P("f"), "two", true); }, {"Modify /f"}, {}},
      {"touch", [&] { ASSERT_EQ(system(("touch " + P("f")).c_str()), 0); }, {"Modify /f"}, {}},
      {"rename inside", [&] { fs::rename(P("f"), P("g")); }, {"Rename /f -> /g"}, {}},
      {"move out", [&] { fs::rename(P("g"), out + "/g"); }, {"Remove /g"}, {}},
      {"move in", [&] { fs::rename(out + "/g", P("h")); }, {"Add /h"}, {}},
      {"mkdir -p with files",
       [&] { ASSERT_EQ(system(("mkdir -p " + P("a/b") + " && echo x > " + P("a/b/f")).c_str()), 0); },
       {"Add /a/", "Add /a/b/", "Add /a/b/f|Modify /a/b/f"},
       {"Expand /a", "Expand /a/b"}},
      {"rm -rf", [&] { ASSERT_EQ(system(("rm -rf " + P("a")).c_str()), 0); },
       {"Remove /a/"}, {}},  // the tree takes the removals below it into the folder's
      {"rename of a folder, then a change inside it",
       [&] {
         fs::create_directories(P("d"));
         WaitFor({"Add /d/"});
         SyncerEventManager::GetInstance()->Clear();
         fs::rename(P("d"), P("e"));
         WriteFile(P("e/x"), "1");
       },
       {"Rename /d -> /e/", "Add /e/x|Modify /e/x"},
       {"Expand /e"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    SyncerEventManager::GetInstance()->Clear();
    step.act();
    const std::vector<std::string> got = WaitFor(step.want);
    for (const std::string& w : step.want) EXPECT_TRUE(HasAny(got, w)) << w << " not in: " << Join(got);
    for (const std::string& g : got) {
      // Nothing under an old name, nothing of the working folder.
      EXPECT_EQ(g.find("Quillmar"), std::string::npos) << g;
    }
    if (!step.syncer.empty()) {
      // A folder made while its parent's watch is being set up can be
      // reported by both the set-up walk and its own creation: the same
      // expand twice, which is idempotent work. Compare without repeats.
      std::vector<std::string> queued = SyncerEvents();
      std::vector<std::string> once;
      for (const std::string& q : queued) {
        if (std::find(once.begin(), once.end(), q) == once.end()) once.push_back(q);
      }
      EXPECT_EQ(Join(once), Join(step.syncer));
    }
  }
  // Only the last step's own events may still come late (a write's modify
  // after its add); nothing else may follow.
  std::vector<std::string> late;
  for (const std::string& g : UntilSentinel()) {
    bool of_last_step = false;
    for (const std::string& w : steps.back().want) of_last_step = of_last_step || HasAny({g}, w);
    if (!of_last_step) late.push_back(g);
  }
  EXPECT_EQ(Join(late), "");

  // The kernel's own view of the same run, recorded beside it.
  std::string kernel;
  const auto deadline = std::chrono::steady_clock::now() + kCeiling;
  do {
    std::ifstream in(kernel_log);
    std::stringstream text;
    text << in.rdbuf();
    kernel = text.str();
  } while (kernel.find("/sentinel") == std::string::npos && std::chrono::steady_clock::now() < deadline &&
           (std::this_thread::sleep_for(std::chrono::milliseconds(5)), true));
  RecordProperty("inotifywait", kernel);
  for (const char* expected : {"MOVED_FROM " , "MOVED_TO ", "ATTRIB ", "CREATE,ISDIR ", "DELETE,ISDIR "}) {
    EXPECT_NE(kernel.find(expected), std::string::npos) << expected << " in:\n" << kernel;
  }
  EXPECT_NE(kernel.find("MOVED_FROM " + P("f")), std::string::npos) << kernel;
  EXPECT_NE(kernel.find("MOVED_TO " + P("g")), std::string::npos) << kernel;
  EXPECT_NE(kernel.find("MOVED_FROM,ISDIR " + P("d")), std::string::npos) << kernel;
}

TEST_F(DetectorTest, OverflowGivesExactlyOneRescanOfTheRoot) {
  // Paused, the watcher reads nothing and the kernel's queue (16384 events
  // unless the machine says otherwise) overflows.
  ASSERT_EQ(detector_.Pause(), 0);
  for (int i = 0; i < 17000; ++i) WriteFile(P("n" + std::to_string(i)), "");
  ASSERT_EQ(detector_.Resume(), 0);
  // Until the queue is read, the kernel drops what comes; so the rescan
  // first, then a sentinel to show that no file event came of the lost read.
  const auto deadline = std::chrono::steady_clock::now() + kCeiling;
  while (SyncerEvents().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(Join(UntilSentinel()), "");
  EXPECT_EQ(Join(SyncerEvents()), "Rescan /");
}

TEST_F(DetectorTest, FifoAndLinkGiveNothingAndHangNothing) {
  ASSERT_EQ(mkfifo(P("pipe").c_str(), 0600), 0);
  fs::create_symlink(outside_.path(), P("link"));
  EXPECT_EQ(Join(UntilSentinel()), "");
}

TEST_F(DetectorTest, DeletedWorkingFolderComesBackAndChangesInsideGiveNothing) {
  WriteFile(working_ + "/#QuilRecycle/old", "x");
  // rm may fail on the folder itself: the recycle folder is made again as
  // soon as its removal is seen.
  (void)!system(("rm -rf " + working_ + " 2>/dev/null").c_str());
  const auto deadline = std::chrono::steady_clock::now() + kCeiling;
  while (!fs::is_directory(working_ + "/#QuilRecycle") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(fs::is_directory(working_ + "/#QuilRecycle"));
  WriteFile(working_ + "/#QuilRecycle/new", "x");
  EXPECT_EQ(Join(UntilSentinel()), "");
}

TEST_F(DetectorTest, RemovalTakesItsTypeFromTheEventDatabase) {
  WriteFile(P("known"), "");
  WriteFile(P("unknown"), "");
  WaitFor({"Add /known", "Add /unknown"});
  Know("/known", DBFileInfo::FT_DIRECTORY);
  fs::remove(P("known"));
  fs::remove(P("unknown"));
  EXPECT_EQ(Join(UntilSentinel()), "Remove /known/");
}

// An item that is never backed up (a link, a FIFO, a socket) taking the
// place of one the task backed up: the backed-up item is gone, so its
// removal comes, with the recorded type; in place of a path never backed
// up it gives nothing, as before.
TEST_F(DetectorTest, AnItemNeverBackedUpInPlaceOfABackedUpOneIsItsRemoval) {
  struct Case {
    const char* name;
    const char* path;
    DBFileInfo::FileType recorded;  // FT_UNKNOWN: never backed up
    std::function<void(const std::string& path, const std::string& outside)> replace;
    const char* want;
  };
  const auto link = [](const std::string& path, const std::string& outside) {
    fs::remove_all(path);
    fs::create_symlink(outside, path);
  };
  const auto link_over_by_rename = [](const std::string& path, const std::string& outside) {
    fs::create_symlink(outside, path + ".new");
    fs::rename(path + ".new", path);  // as ln -sf does
  };
  const auto fifo = [](const std::string& path, const std::string&) {
    fs::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  };
  const Case kCases[] = {
      {"a file replaced by a link", "a.txt", DBFileInfo::FT_REGULAR_FILE, link, "Remove /a.txt"},
      {"a link renamed over a file", "b.txt", DBFileInfo::FT_REGULAR_FILE, link_over_by_rename, "Remove /b.txt"},
      {"a file replaced by a FIFO", "c.txt", DBFileInfo::FT_REGULAR_FILE, fifo, "Remove /c.txt"},
      {"a folder replaced by a link to a folder", "d", DBFileInfo::FT_DIRECTORY, link, "Remove /d/"},
      {"a file never backed up replaced by a link", "e.txt", DBFileInfo::FT_UNKNOWN, link, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = P(c.path);
    if (c.recorded == DBFileInfo::FT_DIRECTORY) {
      fs::create_directories(path);
    } else {
      WriteFile(path, "x");
    }
    (void)UntilSentinel();
    if (c.recorded != DBFileInfo::FT_UNKNOWN) Know(std::string("/") + c.path, c.recorded);
    c.replace(path, outside_.path());
    std::vector<std::string> got = UntilSentinel();
    // The replacing item's own change may follow as a second removal,
    // which the tree merges or finds nothing to do for.
    got.erase(std::unique(got.begin(), got.end()), got.end());
    EXPECT_EQ(Join(got), c.want);
  }
}

TEST_F(DetectorTest, OnlyPrefixAndFolderExclusionsAreTheWatchersToDrop) {
  const std::string rules = outside_.path("black.filter");
  WriteFile(rules,
            "[Common]\nblack_dir_prefix = \"/skip\"\nblack_prefix = \"tmp-\"\n"
            "[File]\nblack_ext = \"bak\"\n");
  shared_pointer<BlackList2> black(new BlackList2);
  ASSERT_EQ(black->Load(ustring(rules)), 0);
  entry_.black_list = black;
  Registry::getInstance().Set(entry_);

  fs::create_directories(P("skip/deep"));
  WriteFile(P("skip/deep/file.txt"), "");
  WriteFile(P("tmp-scratch"), "");
  WriteFile(P("copy.bak"), "");
  fs::create_directories(P("keep"));
  EXPECT_EQ(Join(UntilSentinel()), "Add /copy.bak, Add /keep/");
  // A rename out of the excluded area reaches the pool.
  fs::rename(P("skip/deep/file.txt"), P("keep/file.txt"));
  EXPECT_EQ(Join(UntilSentinel()), "Rename /skip/deep/file.txt -> /keep/file.txt");
}

// The watcher on its own, with a sink that records what reaches it: the
// watcher needs nothing of the engine but its sink.
class RecordingSink : public LocalChangeSink {
 public:
  int RecordedType(uint64_t, const ustring& path, SupportedFileType* type) override {
    Note("recorded " + path.str());
    if (path.str() != "/known") return 0;
    *type = SFT_DIRECTORY;
    return 1;
  }
  bool IsFiltered(const FileEvent& event, bool*) override { return event.GetPath().str().rfind("/skip", 0) == 0; }
  void PushLocalEvent(EventHandle& event) override { Note("push " + Describe(event)); }
  void RequestExpand(uint64_t sess_id, const ustring& path) override {
    Note("expand " + std::to_string(sess_id) + " " + path.str());
  }
  void RequestRescan(uint64_t, const ustring& path) override { Note("rescan " + path.str()); }
  void ReportBeyondPathLimit(uint64_t, const ustring& path, bool) override { Note("too long " + path.str()); }

  // Waits until every call in `want` came ("A|B": either); what came by then.
  std::vector<std::string> WaitFor(const std::vector<std::string>& want) {
    const auto deadline = std::chrono::steady_clock::now() + kCeiling;
    for (;;) {
      std::vector<std::string> got;
      {
        cat::LockGuard lock(mu_);
        got = calls_;
      }
      bool all = true;
      for (const std::string& w : want) all = all && HasAny(got, w);
      if (all || std::chrono::steady_clock::now() > deadline) return got;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  void Note(const std::string& call) {
    cat::LockGuard lock(mu_);
    calls_.push_back(call);
  }

  cat::ThreadMutex mu_;
  std::vector<std::string> calls_;  // guarded by mu_
};

TEST(DetectorSinkTest, EveryReportGoesToTheSinkItWasGiven) {
  larkspan::testing::TempDir dir("detector-sink");
  const std::string root = dir.path("local");
  fs::create_directories(root);
  WriteFile(root + "/known", "");
  auto owned = std::make_unique<RecordingSink>();
  RecordingSink* sink = owned.get();
  Detector detector(std::move(owned));
  ASSERT_EQ(detector.AddWatch(ustring(root), 7, ustring("")), 0);
  ASSERT_EQ(detector.Run(), 0);

  WriteFile(root + "/file", "x");
  fs::create_directories(root + "/folder");
  WriteFile(root + "/skipped", "x");
  fs::remove(root + "/known");
  WriteFile(root + "/last", "");
  const std::vector<std::string> got = sink->WaitFor(
      {"push Add /file|push Modify /file", "push Add /folder/", "expand 7 /folder", "recorded /known",
       "push Remove /known/", "push Add /last"});
  EXPECT_EQ(detector.Stop(), 0);
  EXPECT_EQ(detector.Join(), 0);
  for (const char* want : {"push Add /file|push Modify /file", "push Add /folder/", "expand 7 /folder",
                           "recorded /known", "push Remove /known/", "push Add /last"}) {
    EXPECT_TRUE(HasAny(got, want)) << want << " not in: " << Join(got);
  }
  for (const std::string& call : got) EXPECT_EQ(call.find("skipped"), std::string::npos) << call;
}

TEST_F(DetectorTest, RemovedWatchTranslatesNothingMore) {
  ASSERT_EQ(detector_.Pause(), 0);
  WriteFile(P("queued"), "x");
  detector_.RemoveWatch(kTask);
  ASSERT_EQ(detector_.Resume(), 0);
  EXPECT_EQ(detector_.AddWatch(ustring(P("missing")), kTask + 1, ustring("")), -1);
  ASSERT_EQ(detector_.AddWatch(ustring(local_), kTask, ustring(working_)), 0);
  EXPECT_EQ(Join(UntilSentinel()), "");
  EXPECT_EQ(detector_.UnwatchedFolderCount(kTask), 0u);
}

}  // namespace
