// The stand-in NAS program's start on a large store: from the start of
// `nas-server --data DIR` to the "port" line it prints, on stores of
// 20,000 and 200,000 versions, after an orderly stop and after kill -9,
// beside the named peer: the first start on an empty data folder (the
// store, the certificate and the home view made anew). Also the one start
// that brings a store of the earlier layout to the current one (a copy of
// the same store with its layout mark cleared).
// The stores are made once per run through the stand-in's own Storage
// (folders of ten files, a quarter of the files with a second version, one
// folder removed), then reused by every start. LARKSPAN_NAS_SERVER names
// another nas-server program to time (an earlier build, for a before and
// after on the same stores).
// Run: build/bench/nas-start_bench
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/platform/child-process.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/temp-dir.h"
#include "tools/nas-server/storage.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLineCeilingMs = 4 * 3600 * 1000;  // an earlier build takes nearly an hour at 200,000
constexpr uint64_t kHomeView = 1;

std::string Program() {
  const char* other = std::getenv("LARKSPAN_NAS_SERVER");
  return other != nullptr && other[0] != '\0' ? other : LARKSPAN_BINARY_DIR "/bin/nas-server";
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A data folder with the account "alice" and a store of about `versions`
// versions in her home view; the count made in `*made`. "" on success.
std::string BuildStore(const std::string& data, int versions, uint64_t* made) {
  fs::create_directories(data);
  std::ofstream(data + "/accounts.conf") << "alice plain:wonder\n";
  nas::Storage storage;
  std::string error;
  if (storage.Open(data, &error) != 0) return error;
  uint64_t view = 0;
  if (storage.EnsureView("alice", "home", &view) != 0 || view != kHomeView) return "no home view";
  // versions = folders + files * 1.25, with a folder per ten files.
  const int files = static_cast<int>(versions / (1.25 + 0.1));
  const int folders = std::max(1, files / 10);
  std::vector<std::pair<std::string, std::string>> batch;
  auto path_of = [folders](int k) { return "tree/d" + std::to_string(k % folders) + "/f" + std::to_string(k); };
  auto flush = [&] {
    const int rc = storage.PutFiles(kHomeView, batch, 1700000000);
    batch.clear();
    return rc;
  };
  for (int k = 0; k < files; ++k) {
    batch.emplace_back(path_of(k), "contents " + std::to_string(k % 101) + "\n");
    // A second version of every fourth file, a little later in the log.
    if (k % 4 == 0 && k >= 40) batch.emplace_back(path_of(k - 40), "changed " + std::to_string(k % 89) + "\n");
    if (batch.size() >= 20000 && flush() != 0) return "cannot store the files";
  }
  if (!batch.empty() && flush() != 0) return "cannot store the files";
  nas::FileVersion gone;
  if (storage.Remove(kHomeView, "tree/d0", "", &gone) != 0) return "cannot remove a folder";
  return storage.NewestSyncId(kHomeView, made) == 0 ? "" : "cannot count the versions";
}

struct Store {
  std::string data;
  uint64_t versions = 0;
  std::string error;
};

// The store of `versions`, made at its first use in this run.
const Store& StoreOf(int versions) {
  static std::map<int, Store> stores;
  static larkspan::testing::TempDir root("nas-start-bench");
  auto it = stores.find(versions);
  if (it != stores.end()) return it->second;
  Store s;
  s.data = root.path("store-" + std::to_string(versions));
  s.error = BuildStore(s.data, versions, &s.versions);
  return stores.emplace(versions, std::move(s)).first->second;
}

// Starts the program on `data` and times its start to the "port" line;
// with `kill_after`, its input stays open and it is killed with SIGKILL
// once it printed the line, else its input ends and it stops in order.
// Seconds, or a negative value when no port line came.
double TimedStart(const std::string& data, bool kill_after) {
  platform::testing::ChildProcess server;
  server.set_line_ceiling_ms(kLineCeilingMs);
  const std::string input = kill_after ? " 0<>" + Quote(data + ".fifo") : " </dev/null";
  const auto start = std::chrono::steady_clock::now();
  if (!server.Start(Quote(Program()) + " --data " + Quote(data) + " --port 0" + input)) return -1;
  std::string line;
  const bool listening = server.WaitForLine("port ", &line);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (kill_after) {
    (void)server.Signal(SIGKILL);
    (void)server.Wait();
  } else {
    int status = 0;
    if (!server.WaitWithin(kLineCeilingMs, &status)) return -1;
  }
  return listening ? seconds : -1;
}

bool ClearLayoutMark(const std::string& db_path) {
  sqlite3* db = nullptr;
  const bool ok = sqlite3_open(db_path.c_str(), &db) == SQLITE_OK &&
                  sqlite3_exec(db, "PRAGMA user_version = 0", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

bool MakeFifo(const std::string& path) {
  if (fs::exists(path)) return true;
  platform::ProgramResult r;
  return platform::RunProgram({"mkfifo", "-m", "600", path}, "", &r) == 0 && r.exit_code == 0;
}

// The stand-in's restart on the store of state.range(0) versions, after an
// orderly stop (state.range(1) 0) or after kill -9 (1).
void BM_RestartOnStore(benchmark::State& state) {
  const Store& store = StoreOf(static_cast<int>(state.range(0)));
  if (!store.error.empty()) return state.SkipWithError(store.error.c_str());
  const bool killed = state.range(1) != 0;
  if (killed && !MakeFifo(store.data + ".fifo")) return state.SkipWithError("no fifo");
  // The store was closed in order once made; for a restart after kill -9
  // one start ends so before the first timed one.
  if (killed && TimedStart(store.data, killed) < 0) return state.SkipWithError("no port line");
  for (auto _ : state) {
    const double seconds = TimedStart(store.data, killed);
    if (seconds < 0) return state.SkipWithError("no port line");
    state.SetIterationTime(seconds);
  }
  state.counters["versions"] = static_cast<double>(store.versions);
}
BENCHMARK(BM_RestartOnStore)
    ->ArgNames({"versions", "after_kill"})
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Args({200000, 0})
    ->Args({200000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The named peer: the first start on an empty data folder with one account.
void BM_FirstStartOnEmptyFolder(benchmark::State& state) {
  larkspan::testing::TempDir root("nas-start-empty");
  int round = 0;
  for (auto _ : state) {
    const std::string data = root.path("data-" + std::to_string(round++));
    fs::create_directories(data);
    std::ofstream(data + "/accounts.conf") << "alice plain:wonder\n";
    const double seconds = TimedStart(data, false);
    if (seconds < 0) return state.SkipWithError("no port line");
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_FirstStartOnEmptyFolder)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first start on a copy of the store of state.range(0) versions whose
// layout mark is cleared, as a store of the earlier layout has none: the
// one start that walks every version.
void BM_FirstStartAfterTheEarlierLayout(benchmark::State& state) {
  const Store& store = StoreOf(static_cast<int>(state.range(0)));
  if (!store.error.empty()) return state.SkipWithError(store.error.c_str());
  larkspan::testing::TempDir root("nas-start-layout");
  int round = 0;
  for (auto _ : state) {
    const std::string data = root.path("data-" + std::to_string(round++));
    std::error_code ec;
    fs::copy(store.data, data, fs::copy_options::recursive, ec);
    if (ec) return state.SkipWithError("cannot copy the store");
    if (!ClearLayoutMark(data + "/nas.db")) return state.SkipWithError("cannot clear the layout mark");
    const double seconds = TimedStart(data, false);
    if (seconds < 0) return state.SkipWithError("no port line");
    state.SetIterationTime(seconds);
    fs::remove_all(data, ec);
  }
  state.counters["versions"] = static_cast<double>(store.versions);
}
BENCHMARK(BM_FirstStartAfterTheEarlierLayout)
    ->ArgName("versions")
    ->Arg(20000)
    ->Arg(200000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
