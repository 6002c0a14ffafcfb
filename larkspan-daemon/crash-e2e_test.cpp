// Crash safety end to end: the real engine program backs up a folder of
// about 2,000 files, some of several MiB, to the real stand-in NAS program
// and is killed with SIGKILL many times at random moments on the way (any
// time, inside the upload of a big file, right at a write of one of its
// databases), then started again as larkspan-ui starts it. After every kill
// the engine's databases are read with the SQLite library, read-only:
//   - each database answers "ok" to "PRAGMA integrity_check";
//   - every file row of the task's event_table names a version that the
//     stand-in holds at that path, with that MD4 and size;
//   - no file the test left alone has more than one version on the stand-in.
// At the end every file the test left alone has exactly one version, the
// stand-in's export equals the folder and the working folder holds no
// temporary file.
//
// The moments come from a seed that the test prints; LARKSPAN_CRASH_SEED
// gives it again (the kills land at the same kinds of moment, not at the
// same instructions), LARKSPAN_CRASH_KILLS changes the number of kills.
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/testing/engine-e2e.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::EngineE2E;
using Clock = std::chrono::steady_clock;

#if defined(LARKSPAN_SANITIZED)
// The sanitized engine starts and uploads several times slower.
constexpr int kDefaultKills = 12;
constexpr bool kSanitized = true;
#else
constexpr int kDefaultKills = 50;
constexpr bool kSanitized = false;
#endif
constexpr uint64_t kSession = 41;
constexpr int kSmallFiles = 1990;
constexpr int kBigFiles = 10;
constexpr uint64_t kMiB = 1024 * 1024;

// One SQLite database opened read-only with the library; the engine's own
// files are never written by the test.
class ReadOnlyDb {
 public:
  explicit ReadOnlyDb(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      error_ = "cannot open " + path + ": " + (db_ != nullptr ? sqlite3_errmsg(db_) : "no memory");
      return;
    }
    sqlite3_busy_timeout(db_, 10000);
  }
  ~ReadOnlyDb() { sqlite3_close(db_); }
  ReadOnlyDb(const ReadOnlyDb&) = delete;
  ReadOnlyDb& operator=(const ReadOnlyDb&) = delete;

  // The rows of `sql`, each column as text (NULL as ""); false with
  // error() set when the statement fails.
  bool Query(const std::string& sql, std::vector<std::vector<std::string>>* rows) {
    rows->clear();
    if (!error_.empty()) return false;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      error_ = std::string("prepare: ") + sqlite3_errmsg(db_);
      return false;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const unsigned char* text = sqlite3_column_text(stmt, i);
        row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
      }
      rows->push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
      error_ = std::string("step: ") + sqlite3_errmsg(db_);
      return false;
    }
    return true;
  }
  const std::string& error() const { return error_; }

 private:
  sqlite3* db_ = nullptr;
  std::string error_;
};

// "ok", or what integrity_check (or opening the file) reported.
std::string IntegrityOf(const std::string& path) {
  if (!std::filesystem::exists(path)) return "missing " + path;
  ReadOnlyDb db(path);
  std::vector<std::vector<std::string>> rows;
  if (!db.Query("PRAGMA integrity_check;", &rows)) return db.error();
  std::string text;
  for (const auto& row : rows) text += (text.empty() ? "" : "; ") + (row.empty() ? std::string() : row[0]);
  return text;
}

// One version row of the stand-in.
struct NasVersion {
  std::string path;  // without the leading "/"
  std::string md4;
  uint64_t size = 0;
  std::string file_type;
  bool removed = false;
};

// Where the engine was when it was killed.
enum class Moment { kAnyTime, kBigUpload, kDatabaseWrite };

const char* MomentName(Moment m) {
  switch (m) {
    case Moment::kAnyTime: return "any time";
    case Moment::kBigUpload: return "inside a big upload";
    case Moment::kDatabaseWrite: return "at a database write";
  }
  return "?";
}

uint64_t Env(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

class CrashE2ETest : public ::testing::Test {
 protected:
  void SetUp() override { LARKSPAN_REQUIRE_PROGRAM("diff"); }
  void TearDown() override {
    if (HasFailure()) {
      // The engine's lines about the paths found wrong, then its last lines.
      const std::string log = e2e_.Log();
      for (size_t i = 0; i < problem_paths_.size() && i < 10; ++i) {
        const std::string& path = problem_paths_[i];
        std::cerr << "--- the engine's lines naming " << path << " ---\n";
        size_t from = 0;
        for (int shown = 0; shown < 40; ++shown) {
          const size_t at = log.find(path, from);
          if (at == std::string::npos) break;
          const size_t begin = log.rfind('\n', at) + 1;
          const size_t end = log.find('\n', at);
          std::cerr << log.substr(begin, end - begin) << "\n";
          from = end;
        }
      }
      if (const char* keep = std::getenv("LARKSPAN_CRASH_KEEP"); keep != nullptr && *keep != '\0') {
        // Everything of the run, for a closer look.
        std::error_code ec;
        std::filesystem::copy(dir_.path(), keep, std::filesystem::copy_options::recursive, ec);
        std::cerr << "--- the run's folders are kept in " << keep << (ec ? " (copy failed)" : "") << " ---\n";
      }
      std::cerr << "--- end of the engine's log ---\n" << e2e_.LogTail(40000) << "\n--- replay with LARKSPAN_CRASH_SEED="
                << seed_ << " ---\n";
    }
  }

  // INFO lines only: DEBUG lines of 2,000 files over fifty runs would
  // slow the engine down more than the kills do.
  std::string EngineConfig() {
    const std::string levels = dir_.path("levels.debug");
    larkspan::testing::WriteFileBytes(levels, "client_debug=6\nworker_debug=6\nsyncer_debug=6\n");
    return "log_level_file_path=" + levels + "\n";
  }

  // Starts the engine as larkspan-ui does after a crash: a new process,
  // "link", the connection and the task again, resumed.
  void StartAll() {
    e2e_.engine().SkipNotifications();
    ASSERT_TRUE(e2e_.StartEngine(EngineConfig())) << e2e_.engine().Read("engine.err");
    ASSERT_EQ(e2e_.LinkConnection(1), "");
    ASSERT_EQ(e2e_.AddTask(kSession, 1, kTask), "");
    ASSERT_EQ(e2e_.Resume(kSession), "");
  }

  std::string EventDb() const { return e2e_.Config(kTask) + "/db/event-db.sqlite"; }
  std::vector<std::string> EngineDbs() {
    return {EventDb(), e2e_.engine().Path("filter.sqlite"), e2e_.engine().Path("file-status.sqlite")};
  }

  // Bytes made from the test's generator.
  std::string RandomBytes(uint64_t size) {
    std::string bytes(size, '\0');
    for (uint64_t i = 0; i < size; i += 8) {
      const uint64_t word = rng_();
      std::memcpy(bytes.data() + i, &word, std::min<uint64_t>(8, size - i));
    }
    return bytes;
  }

  // The tree: 50 folders (ten of them nested, some names with blanks and
  // non-ASCII), kSmallFiles files of 0 to 24 KiB and kBigFiles files of
  // 2 to 7 MiB spread over them. Paths relative to the task folder.
  void WriteTree() {
    std::vector<std::string> folders;
    for (int i = 0; i < 40; ++i) folders.push_back((i % 7 == 3 ? "dossier é " : "d") + std::to_string(i));
    for (int i = 0; i < 10; ++i) folders.push_back(folders[i * 4 + 1] + "/inner " + std::to_string(i));
    for (const std::string& f : folders) std::filesystem::create_directories(e2e_.Local(kTask) + "/" + f);
    for (int i = 0; i < kSmallFiles + kBigFiles; ++i) {
      const std::string& folder = folders[rng_() % folders.size()];
      const bool big = i % ((kSmallFiles + kBigFiles) / kBigFiles) == 7;
      uint64_t size;
      if (big) {
        size = 2 * kMiB + rng_() % (5 * kMiB);
      } else {
        const uint64_t pick = rng_() % 100;
        size = pick < 5 ? 0 : pick < 65 ? 1 + rng_() % 4096 : 1 + rng_() % (24 * 1024);
      }
      const std::string path = folder + "/" + (big ? "big " : "f") + std::to_string(i) + (big ? ".bin" : ".txt");
      larkspan::testing::WriteFileBytes(e2e_.Local(kTask) + "/" + path, RandomBytes(size));
      files_.push_back(path);
      if (big) bigs_.push_back(path);
    }
  }

  // Appends to one file of the tree (a big one now and then), which then
  // may have more than one version.
  void ChangeAFile() {
    const bool big = rng_() % 4 == 0;
    const std::string& path = big ? bigs_[rng_() % bigs_.size()] : files_[rng_() % files_.size()];
    std::ofstream out(e2e_.Local(kTask) + "/" + path, std::ios::binary | std::ios::app);
    out << RandomBytes(1 + rng_() % 3000);
    changed_.insert(path);
  }

  // The stand-in's versions of the home view by sync id.
  bool NasVersions(std::map<uint64_t, NasVersion>* versions, std::string* error) {
    ReadOnlyDb nas(e2e_.nas_data() + "/nas.db");
    std::vector<std::vector<std::string>> rows;
    if (!nas.Query("SELECT sync_id, path, md4, size, file_type, is_removed FROM versions WHERE view_id = " +
                       std::to_string(EngineE2E::kHomeView) + ";",
                   &rows)) {
      *error = "stand-in: " + nas.error();
      return false;
    }
    versions->clear();
    for (const auto& r : rows) {
      (*versions)[std::strtoull(r[0].c_str(), nullptr, 10)] =
          NasVersion{r[1], r[2], std::strtoull(r[3].c_str(), nullptr, 10), r[4], r[5] != "0"};
    }
    return true;
  }

  // How many files of the tree the stand-in holds a live version of.
  size_t FilesOnNas() {
    ReadOnlyDb nas(e2e_.nas_data() + "/nas.db");
    std::vector<std::vector<std::string>> rows;
    if (!nas.Query("SELECT count(DISTINCT path) FROM versions WHERE file_type = 'file' AND is_removed = 0;", &rows) ||
        rows.empty()) {
      return 0;
    }
    return std::strtoull(rows[0][0].c_str(), nullptr, 10);
  }

  // The files of the tree whose newest version on the stand-in is missing
  // or not of the file's size now.
  std::vector<std::string> Missing() {
    std::vector<std::string> missing;
    ReadOnlyDb nas(e2e_.nas_data() + "/nas.db");
    std::vector<std::vector<std::string>> rows;
    if (!nas.Query("SELECT path, size FROM versions AS v WHERE view_id = " + std::to_string(EngineE2E::kHomeView) +
                       " AND file_type = 'file' AND is_removed = 0 AND version = (SELECT max(version) FROM versions"
                       " WHERE view_id = v.view_id AND path = v.path);",
                   &rows)) {
      return {"(stand-in: " + nas.error() + ")"};
    }
    std::map<std::string, uint64_t> sizes;
    for (const auto& r : rows) sizes[r[0]] = std::strtoull(r[1].c_str(), nullptr, 10);
    for (const std::string& path : files_) {
      const auto it = sizes.find(path);
      std::error_code ec;
      if (it == sizes.end() || it->second != std::filesystem::file_size(e2e_.Local(kTask) + "/" + path, ec)) {
        missing.push_back(path);
      }
    }
    return missing;
  }

  // What is wrong with the engine's databases and the stand-in now (the
  // engine is not running); `final`: the backup is over, so every file the
  // test left alone has exactly one version. Empty when all is well.
  std::vector<std::string> Problems(bool final) {
    std::vector<std::string> problems;
    for (const std::string& db : EngineDbs()) {
      const std::string integrity = IntegrityOf(db);
      if (integrity != "ok") problems.push_back("integrity of " + db + ": " + integrity);
    }
    std::map<uint64_t, NasVersion> versions;
    std::string error;
    if (!NasVersions(&versions, &error)) {
      problems.push_back(error);
      return problems;
    }
    ReadOnlyDb engine(EventDb());
    std::vector<std::vector<std::string>> rows;
    if (!engine.Query("SELECT path, syncID, fileCheckSum, fileSize FROM event_table WHERE fileType = 0;", &rows)) {
      problems.push_back("event_table: " + engine.error());
    }
    for (const auto& r : rows) {
      const std::string& path = r[0];
      const uint64_t sync_id = std::strtoull(r[1].c_str(), nullptr, 10);
      const auto it = versions.find(sync_id);
      const std::string row = "event_table row " + path + " (sync id " + r[1] + ", md4 " + r[2] + ", " + r[3] +
                              " bytes)";
      problem_paths_.push_back(path.empty() ? path : path.substr(1));
      if (it == versions.end()) {
        problems.push_back(row + ": no such version on the stand-in");
        continue;
      }
      const NasVersion& v = it->second;
      bool good = false;
      if (path.empty() || path[0] != '/' || v.path != path.substr(1)) {
        problems.push_back(row + ": the stand-in's version is of '" + v.path + "'");
      } else if (v.removed || v.file_type != "file") {
        problems.push_back(row + ": the stand-in's version is a " + (v.removed ? "removal" : v.file_type));
      } else if (v.md4 != r[2] || std::to_string(v.size) != r[3]) {
        problems.push_back(row + ": the stand-in holds md4 " + v.md4 + ", " + std::to_string(v.size) + " bytes");
      } else {
        good = true;
      }
      if (good) problem_paths_.pop_back();
    }
    std::map<std::string, int> count;
    for (const auto& [id, v] : versions) ++count[v.path];
    for (const std::string& path : files_) {
      if (changed_.count(path) != 0) continue;
      const int n = count[path];
      if (n > 1 || (final && n != 1)) {
        problems.push_back("unchanged file " + path + " has " + std::to_string(n) + " versions on the stand-in");
        problem_paths_.push_back(path);
      }
    }
    return problems;
  }

  // The files inside the task's working folder (its recycle-bin folder
  // itself is no temporary file).
  std::vector<std::string> WorkingFolderLeftovers() {
    std::vector<std::string> found;
    const std::filesystem::path working = e2e_.Local(kTask) + "/.QuillmarWorkingDirectory";
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(working, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      const std::string rel = std::filesystem::relative(it->path(), working).string();
      if (rel == "#QuilRecycle" && it->is_directory()) continue;
      found.push_back(rel);
    }
    return found;
  }

  // Files in the task's signature folder that are not stored signatures
  // (".<2 hex digits>", in folders of 2 hex digits): signatures of uploads
  // that a kill cut.
  std::vector<std::string> SignatureLeftovers() {
    std::vector<std::string> found;
    const std::filesystem::path sign = e2e_.Config(kTask) + "/db/sign";
    auto hex2 = [](const std::string& t, size_t at) {
      return t.size() == at + 2 && std::isxdigit(static_cast<unsigned char>(t[at])) &&
             std::isxdigit(static_cast<unsigned char>(t[at + 1]));
    };
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(sign, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      const bool stored = it->is_directory() ? hex2(name, 0) : name[0] == '.' && hex2(name, 1);
      if (!stored) found.push_back(std::filesystem::relative(it->path(), sign).string());
    }
    return found;
  }

  // Stat of a file (size and change time in ns); all zero when it is not
  // there, so that its appearance counts as a change.
  static std::pair<int64_t, int64_t> StatOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {-1, 0};
    return {st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
  }

  // True once the stand-in holds `cap` files (looked at every 25 ms): the
  // backup must not run ahead of the kills, or the last ones would fall
  // after its end.
  bool RanAhead(size_t cap, Clock::time_point* next_look) {
    if (Clock::now() < *next_look) return false;
    *next_look = Clock::now() + std::chrono::milliseconds(25);
    return FilesOnNas() >= cap;
  }

  // Waits (bounded) for the moment `m`, or until the stand-in holds `cap`
  // files; a text of what was seen, "" when the moment did not come.
  std::string WaitFor(Moment m, size_t cap) {
    Clock::time_point next_look = Clock::now();
    if (m == Moment::kAnyTime) {
      const int ms = static_cast<int>(rng_() % 2500);
      const auto until = Clock::now() + std::chrono::milliseconds(ms);
      while (Clock::now() < until) {
        if (RanAhead(cap, &next_look)) return "";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      return "after " + std::to_string(ms) + " ms";
    }
    const auto deadline = Clock::now() + std::chrono::seconds(8);
    if (m == Moment::kBigUpload) {
      // A file that grows in the stand-in's incoming folder past a random
      // point: the body of a big upload on its way. Files left there by
      // cut uploads do not grow.
      const uint64_t at = 256 * 1024 + rng_() % (2 * kMiB);
      const std::string incoming = e2e_.nas_data() + "/incoming";
      std::map<std::string, uintmax_t> last;
      while (Clock::now() < deadline && !RanAhead(cap, &next_look)) {
        std::error_code ec;
        for (const auto& item : std::filesystem::directory_iterator(incoming, ec)) {
          const uintmax_t size = item.file_size(ec);
          if (ec) continue;
          const auto seen = last.find(item.path().string());
          if (seen != last.end() && size > seen->second && size >= at) {
            return std::to_string(size) + " bytes received of " + item.path().filename().string();
          }
          last[item.path().string()] = size;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      return "";
    }
    // The n-th write of one of the engine's databases (mostly the task's
    // event database, whose commits record the uploads): its write-ahead
    // log (or the file itself) changes. The kill follows at once or a few
    // hundred microseconds later, while the engine is in the middle of that
    // write or of the commit it belongs to.
    const std::vector<std::string> dbs = EngineDbs();
    const uint64_t pick = rng_() % 6;
    const std::string& db = dbs[pick < 4 ? 0 : pick == 4 ? 1 : 2];
    const std::vector<std::string> watched = {db, db + "-wal", db + "-journal"};
    std::vector<std::pair<int64_t, int64_t>> last;
    for (const std::string& w : watched) last.push_back(StatOf(w));
    const int nth = 1 + static_cast<int>(rng_() % 30);
    const int spin_us = static_cast<int>(rng_() % 400);
    int writes = 0;
    while (Clock::now() < deadline && !RanAhead(cap, &next_look)) {
      for (size_t i = 0; i < watched.size(); ++i) {
        const auto now = StatOf(watched[i]);
        if (now == last[i]) continue;
        last[i] = now;
        if (++writes < nth) continue;
        const auto until = Clock::now() + std::chrono::microseconds(spin_us);
        while (Clock::now() < until) {
        }
        return "write " + std::to_string(nth) + " of " + std::filesystem::path(watched[i]).filename().string() +
               " + " + std::to_string(spin_us) + " us";
      }
      sched_yield();
    }
    return "";
  }

  static constexpr char kTask[] = "crash";
  larkspan::testing::TempDir dir_{"crash-e2e"};
  EngineE2E e2e_{dir_.path()};
  uint64_t seed_ = 0;
  std::mt19937_64 rng_;
  std::vector<std::string> files_;
  std::vector<std::string> bigs_;
  std::set<std::string> changed_;
  std::vector<std::string> problem_paths_;  // for the report of a failure
};

TEST_F(CrashE2ETest, KilledAtRandomMomentsOfABackupLosesAndDuplicatesNothing) {
  seed_ = Env("LARKSPAN_CRASH_SEED", std::random_device{}());
  rng_.seed(seed_);
  const int kills = static_cast<int>(Env("LARKSPAN_CRASH_KILLS", kDefaultKills));
  std::cout << "crash-e2e: seed " << seed_ << " (LARKSPAN_CRASH_SEED=" << seed_ << " replays it), " << kills
            << " kills" << std::endl;
  if (kSanitized && std::getenv("LARKSPAN_CRASH_KILLS") == nullptr) {
    std::cout << "crash-e2e: sanitizer build: " << kills << " kills instead of 50" << std::endl;
  }
  const auto started = Clock::now();
  WriteTree();
  ASSERT_EQ(files_.size(), static_cast<size_t>(kSmallFiles + kBigFiles));
  ASSERT_TRUE(e2e_.StartNas()) << e2e_.engine().Read("../nas.err");
  // Every answer a little late: uninterrupted, the engine would back the
  // tree up in seconds, before most kills. Here its share between two kills
  // takes about a second, with time for big uploads and commits to be hit.
  e2e_.Faults("delay_ms=25\n");
  ASSERT_NO_FATAL_FAILURE(StartAll());

  std::map<Moment, int> hits;
  for (int kill = 1; kill <= kills; ++kill) {
    // Kills are spread over the whole backup: the k-th waits until the
    // stand-in holds its share of the files.
    const size_t target = files_.size() * kill / (kills + 2);
    ASSERT_TRUE(EngineE2E::Eventually([&] { return FilesOnNas() >= target; }, 180000))
        << "no progress before kill " << kill << ": " << FilesOnNas() << " of " << target << " files";
    if (rng_() % 8 == 0) ChangeAFile();  // a change the running engine sees
    Moment moment = static_cast<Moment>(rng_() % 3);
    const size_t cap = files_.size() * (kill + 2) / (kills + 2);
    std::string seen = WaitFor(moment, cap);
    if (seen.empty()) {
      seen = std::string("no ") + MomentName(moment) + " came" + (FilesOnNas() >= cap ? " before the next share" : "");
      moment = Moment::kAnyTime;
    }
    ASSERT_TRUE(e2e_.engine().SignalEngine(SIGKILL));
    (void)e2e_.engine().WaitEngineExit();
    ++hits[moment];
    const size_t on_nas = FilesOnNas();
    std::cout << "kill " << kill << "/" << kills << " " << MomentName(moment) << " (" << seen << "): " << on_nas
              << " of " << files_.size() << " files on the stand-in" << std::endl;

    const std::vector<std::string> problems = Problems(false);
    for (const std::string& p : problems) ADD_FAILURE() << "after kill " << kill << ": " << p;
    ASSERT_TRUE(problems.empty());
    if (rng_() % 8 == 0) ChangeAFile();  // a change the next start must find
    ASSERT_NO_FATAL_FAILURE(StartAll());
  }

  // The backup is over when the stand-in holds every file at its size
  // now, and the engine is then idle.
  e2e_.Faults("");
  std::vector<std::string> missing;
  ASSERT_TRUE(EngineE2E::Eventually([&] { return (missing = Missing()).empty(); }, 300000))
      << missing.size() << " files not yet on the stand-in as they are, the first: " << missing[0];
  ASSERT_TRUE(e2e_.WaitIdle(kSession, 300000));
  const std::string diff = e2e_.DiffWithExport(kTask);
  EXPECT_TRUE(diff.empty()) << "(the first 4000 bytes of diff's report) " << diff.substr(0, 4000);
  EXPECT_EQ(WorkingFolderLeftovers(), std::vector<std::string>{});
  EXPECT_EQ(SignatureLeftovers(), std::vector<std::string>{});
  EXPECT_EQ(e2e_.StopEngine(), 0);
  for (const std::string& p : Problems(true)) ADD_FAILURE() << "at the end: " << p;
  std::cout << "crash-e2e: " << kills << " kills (" << hits[Moment::kAnyTime] << " any time, "
            << hits[Moment::kBigUpload] << " inside a big upload, " << hits[Moment::kDatabaseWrite]
            << " at a database write), " << changed_.size() << " files changed, "
            << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count() << " s" << std::endl;
}

}  // namespace
