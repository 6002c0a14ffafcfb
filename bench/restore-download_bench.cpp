// Restores and downloads from the stand-in NAS over TLS on loopback as the
// explorer's queue runs them: requests into the hub, OperationManager on
// its own thread, each job a runner on a channel of its own (its own
// connection, TLS set-up and receive folder), the received file made
// complete beside the target and renamed in.
//
//   BM_QueueDownload1GiB/downloads:1   one version of 1 GiB saved
//   BM_QueueDownload1GiB/downloads:5   five at once, each its own 1 GiB
//   BM_QueueRestoreSmallFiles          a folder of 10,000 files of 1 KiB
//                                      (and of 100 files of 20 bytes)
//                                      restored through the queue, its
//                                      runs one after another on the
//                                      restore task's one channel, items
//                                      per second
//   BM_NasClientGetLoop                the 100 files got one by one by
//                                      `nas-client get` (a process, a
//                                      sign-in and a TLS connection each)
//   BM_RsyncRestoreSmallFiles          the same folder by `rsync -a` from
//   BM_ResticRestoreSmallFiles         an rsync daemon on loopback, by
//   BM_BorgRestoreSmallFiles           `restic restore` from a local
//                                      repository and by `borg extract`
//                                      from one without encryption
//   BM_EngineRestoreNewMachine         the engine (larkspan-daemon, linked by
//                                      engine-ctl as the GUI) restoring to a
//                                      new machine: a one-way download task
//                                      on an empty folder brings down the
//                                      view's folder of 10,000 or 100,000
//                                      files of 4 KiB from the stand-in
//                                      program, timed from "resume" until
//                                      every file is in place;
//                                      engine_cpu_s is the engine's CPU in
//                                      that time ($LARKSPAN_ENGINE_PROGRAM
//                                      names another larkspan-daemon to
//                                      time, an earlier build's, for a
//                                      before and after). The peers above restore
//                                      the same folders (files:10000 and
//                                      files:100000 at bytes:4096)
//   BM_OpensslSTimeNewConnections      new TLS connections per second from
//                                      `openssl s_time -new` to s_server
//
// The downloads' peers are download-whole_bench's two figures, the
// engine's download of the same gibibyte and `openssl s_server` to
// `s_client`; run them all in one interleaved run:
//   ROUNDS=3 bench/interleave.sh build/bench/restore-download_bench bytes_per_second
//     BM_QueueDownload1GiB/downloads:1 BM_QueueDownload1GiB/downloads:5
//     "build/bench/download-whole_bench BM_DownloadWhole1GiB"
//     "build/bench/download-whole_bench BM_OpensslSServerSClient1GiB"
//   ROUNDS=3 bench/interleave.sh build/bench/restore-download_bench items_per_second
//     BM_QueueRestoreSmallFiles/files:10000/ BM_RsyncRestoreSmallFiles/files:10000/
//     BM_ResticRestoreSmallFiles/files:10000/ BM_BorgRestoreSmallFiles/files:10000/
//   ROUNDS=3 bench/interleave.sh build/bench/restore-download_bench items_per_second
//     BM_QueueRestoreSmallFiles/files:100/ BM_NasClientGetLoop BM_RsyncRestoreSmallFiles/files:100/
// Each times only the transfers (manual time): from the requests to the
// last sigTaskDone on the hub; storing on the stand-in is not timed.
//   ROUNDS=1 bench/interleave.sh build/bench/restore-download_bench items_per_second,engine_cpu_s
//     BM_EngineRestoreNewMachine/files:10000/ BM_EngineRestoreNewMachine/files:100000/
//     BM_ResticRestoreSmallFiles/files:10000/bytes:4096 BM_BorgRestoreSmallFiles/files:10000/bytes:4096
//     BM_RsyncRestoreSmallFiles/files:10000/bytes:4096
// Goals: one download at least 70% of the openssl figure, as the
// engine's; five at once together no slower than one; the queue's small
// restores at least 2,000 files per second and at most twice restic's
// time, and never slower than nas-client; the engine's restore of
// 100,000 files at most 12 times its 10,000 (no cost per file that grows
// with the task) and of 10,000 at most twice restic's time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "bench/gib-file.h"
#include "bench/gui-standin.h"
#include "bench/loopback-port.h"
#include "client/testing/engine-e2e.h"
#include "gui-data/connection-entry.h"
#include "lib/platform/child-process.h"
#include "libui/bh-manager.h"
#include "libui/protocol-ui.h"
#include "libui/ui-pause-cache.h"
#include "tools/nas-server/storage.h"
#include "ui-backup/explorer/protocol/operation-manager.h"
#include "ui-backup/global-connecter.h"

namespace {

using benchstandin::kGiB;

constexpr uint64_t kConnId = 1;
constexpr int kSmallFiles = 10000;
constexpr int kCeilingMs = 30 * 60 * 1000;  // guards against a hang only

// The contents of small file `i` of `bytes` bytes: its number, then filler,
// so that no two files are alike (a restore that finds a file by its
// contents, or a peer that stores alike chunks once, meets what a user's
// folder holds).
std::string SmallContent(int i, size_t bytes) {
  std::string content = std::to_string(i) + "\n";
  content.resize(bytes, 'r');
  return content.substr(0, bytes);
}

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "restore-download_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// The stand-in signed in once, the registry holding its connection, and
// the queue on its thread receiving into a data folder of its own.
class Queue {
 public:
  Queue() : standin_("restore-download"), registry_(&pause_cache_, [] { return int64_t{0}; }) {
    if (!standin_.ok()) return;
    std::list<View> views;
    ConnectionEntry& e = standin_.entry();
    if (ProBHGetListViewBySession(&views, e.conn_info, e.proxy_info, e.tunnel_info, nullptr) != 0 || views.empty())
      return;
    view_ = views.front().view_id;
    e.conn_info.conn_id = kConnId;
    registry_.addConnection(e);
    registry_.stopShareMonitor(kConnId);
    const QString data = QString::fromStdString(standin_.dir()) + "/gui-data";
    local_ = QString::fromStdString(standin_.dir()) + "/local";
    if (!QDir().mkpath(data + "/tmp") || !QDir().mkpath(local_)) return;
    manager_ = std::make_unique<OperationManager>(&registry_);
    manager_->setReceiveFolder(data + "/tmp");
    manager_->setForceHashListFile(data + "/no-list.filter");
    QObject::connect(GlobalConnecter::getInstance(), &GlobalConnecter::sigTaskDone, &context_,
                     [this](int, int code) {
                       ++ended_;
                       failed_ += code != 0;
                     });
    QObject::connect(GlobalConnecter::getInstance(), &GlobalConnecter::sigStartWaitingTask, &context_,
                     [this](int, bool fake) { skipped_ += fake; });
    manager_->start();
    ok_ = true;
  }
  ~Queue() {
    if (manager_) {
      Q_EMIT GlobalConnecter::getInstance()->sigAbortAllOperationTask();
      manager_->wait();
    }
  }

  bool ok() const { return ok_; }
  uint64_t view() const { return view_; }
  nas::Storage& storage() { return standin_.server().storage(); }
  const QString& local() const { return local_; }
  const std::string& dir() const { return standin_.dir(); }
  std::string cert() { return standin_.server().cert_path(); }
  int port() { return standin_.server().port(); }

  // The node `name` of the view's root as the explorer lists it.
  Larkspan::Node Node(const std::string& name) {
    std::vector<Larkspan::Node> nodes;
    int32_t total = 0;
    Larkspan::SearchNodeFilter filter;
    filter.limit = 0;
    if (ProBHGetNodeListBySessionWithFilter(&nodes, &total, standin_.entry(), view_, ustring("/"), filter) == 0) {
      for (const Larkspan::Node& n : nodes) {
        if (n.name == name) return n;
      }
    }
    return {};
  }

  // Runs the main thread's loop until `n` operations have ended since the
  // last call; false when one failed or the ceiling passed.
  bool WaitEnded(int n) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (ended_ + skipped_ >= n) loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(kCeilingMs, &loop, &QEventLoop::quit);
    loop.exec();
    const bool good = ended_ + skipped_ >= n && failed_ == 0 && skipped_ == 0;
    ended_ = failed_ = skipped_ = 0;
    return good;
  }

 private:
  [[maybe_unused]] QCoreApplication& app_ = App();  // before the registry and the queue
  benchstandin::GuiStandin standin_;
  UIPauseCache pause_cache_;
  BHManager registry_;
  std::unique_ptr<OperationManager> manager_;
  QObject context_;
  QString local_;
  uint64_t view_ = 0;
  int ended_ = 0;
  int failed_ = 0;
  int skipped_ = 0;
  bool ok_ = false;
};

void BM_QueueDownload1GiB(benchmark::State& state) {
  const int downloads = static_cast<int>(state.range(0));
  Queue queue;
  if (!queue.ok()) return state.SkipWithError("the stand-in did not answer");
  std::vector<Larkspan::Node> nodes;
  for (int i = 0; i < downloads; ++i) {
    const std::string name = "big-" + std::to_string(i) + ".bin";
    std::string staged;
    nas::FileVersion stored;
    if (queue.storage().NewStagingFile(&staged) != 0 || !benchstandin::WriteGiB(staged, static_cast<uint32_t>(i + 1)) ||
        queue.storage().PutFile(queue.view(), name, staged, 1700000000 + i, nas::ItemAttributes(), &stored) != 0) {
      return state.SkipWithError("cannot store the file on the stand-in");
    }
    nodes.push_back(queue.Node(name));
    if (nodes.back().node_id == 0) return state.SkipWithError("the stored file is not listed");
  }
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  int round = 0;
  for (auto _ : state) {
    ++round;
    std::vector<QString> targets;
    const auto start = std::chrono::steady_clock::now();
    for (const Larkspan::Node& node : nodes) {
      VersionData version;
      version.view_id = queue.view();
      version.sync_id = node.sync_id;
      targets.push_back(queue.local() + "/" + QString::fromStdString(node.name) + "." + QString::number(round));
      Q_EMIT hub->sigRequestDownloadVersion(targets.back(), version, node.node_id);
    }
    const bool done = queue.WaitEnded(downloads);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    for (const QString& target : targets) {
      std::error_code ec;
      const uintmax_t got = std::filesystem::file_size(target.toStdString(), ec);
      if (!done || ec || got != kGiB) return state.SkipWithError("a download failed");
      std::filesystem::remove(target.toStdString(), ec);
    }
    state.SetIterationTime(took.count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * downloads * static_cast<int64_t>(kGiB));
}
BENCHMARK(BM_QueueDownload1GiB)
    ->ArgName("downloads")
    ->Arg(1)
    ->Arg(5)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A folder of kSmallFiles files restored into an empty local folder: the
// folder's run, then one run per file, one after another.
void BM_QueueRestoreSmallFiles(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  Queue queue;
  if (!queue.ok()) return state.SkipWithError("the stand-in did not answer");
  const size_t bytes = static_cast<size_t>(state.range(1));
  for (int i = 0; i < files; ++i) {
    nas::FileVersion stored;
    if (queue.storage().PutVersion(queue.view(), "small/f-" + std::to_string(i) + ".txt", SmallContent(i, bytes),
                                   1700000000,
                                   &stored) != 0) {
      return state.SkipWithError("cannot store the files on the stand-in");
    }
  }
  const Larkspan::Node folder = queue.Node("small");
  if (!folder.is_dir) return state.SkipWithError("the folder is not listed");
  int round = 0;
  for (auto _ : state) {
    const QString location = queue.local() + "/round-" + QString::number(++round);
    if (!QDir().mkpath(location)) return state.SkipWithError("cannot make the local folder");
    const auto start = std::chrono::steady_clock::now();
    Q_EMIT GlobalConnecter::getInstance()->sigRequestRestore(queue.view(), location, {folder}, 0);
    const bool done = queue.WaitEnded(1);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const int restored = static_cast<int>(QDir(location + "/small").entryList(QDir::Files).size());
    if (!done || restored != files) return state.SkipWithError("the restore failed");
    state.SetIterationTime(took.count());
    QDir(location).removeRecursively();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * files);
}
BENCHMARK(BM_QueueRestoreSmallFiles)
    ->ArgNames({"files", "bytes"})
    ->Args({kSmallFiles, 1024})
    ->Args({100, 20})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The peers of the small restores, each restoring the same folder (files
// of the same count and size) into an empty local folder in the same
// run: nas-client getting each file from the same stand-in, one process
// (sign-in, TLS, request) per file; rsync from an rsync daemon on
// loopback; restic from a local repository; borg from a repository
// without encryption. Only the restore is timed.

// What a shell script printed as its last line: the nanoseconds it took.
bool TimedScript(const std::vector<std::string>& argv, double* seconds) {
  platform::ProgramResult r;
  if (platform::RunProgram(argv, "", &r) != 0 || r.exit_code != 0) return false;
  const size_t last = r.out.find_last_of('\n', r.out.size() >= 2 ? r.out.size() - 2 : 0);
  const double ns = std::strtod(r.out.c_str() + (last == std::string::npos ? 0 : last + 1), nullptr);
  if (ns <= 0) return false;
  *seconds = ns / 1e9;
  return true;
}

// The folder "small" of `files` files of `bytes` bytes below `root`, as the
// stand-in holds them for the queue's restore.
bool MakeSmallFolder(const std::string& root, int files, size_t bytes) {
  std::error_code ec;
  std::filesystem::create_directories(root + "/small", ec);
  if (ec) return false;
  for (int i = 0; i < files; ++i) {
    FILE* f = std::fopen((root + "/small/f-" + std::to_string(i) + ".txt").c_str(), "we");
    if (f == nullptr) return false;
    const std::string content = SmallContent(i, bytes);
    const bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    if (std::fclose(f) != 0 || !written) return false;
  }
  return true;
}

int CountFiles(const std::string& folder) {
  std::error_code ec;
  int n = 0;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    n += it->is_regular_file() ? 1 : 0;
  }
  return n;
}

void BM_NasClientGetLoop(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  Queue queue;
  if (!queue.ok()) return state.SkipWithError("the stand-in did not answer");
  const size_t bytes = static_cast<size_t>(state.range(1));
  for (int i = 0; i < files; ++i) {
    nas::FileVersion stored;
    if (queue.storage().PutVersion(queue.view(), "small/f-" + std::to_string(i) + ".txt", SmallContent(i, bytes),
                                   1700000000,
                                   &stored) != 0) {
      return state.SkipWithError("cannot store the files on the stand-in");
    }
  }
  int round = 0;
  for (auto _ : state) {
    const std::string target = queue.local().toStdString() + "/get-" + std::to_string(++round);
    const std::string script =
        "mkdir -p \"$1\" && s=$(date +%s%N) && i=0 && while [ $i -lt \"$2\" ]; do "
        "LARKSPAN_PASSWORD=wonder \"$0\" --host 127.0.0.1 --port \"$3\" --user alice --view \"$4\" "
        "--trust-on-first-use get /small/f-$i.txt \"$1/f-$i.txt\" > /dev/null 2>&1 || exit 1; i=$((i + 1)); done; "
        "e=$(date +%s%N); echo $((e - s))";
    double seconds = 0;
    if (!TimedScript({"sh", "-c", script, std::string(LARKSPAN_BINARY_DIR) + "/bin/nas-client", target,
                      std::to_string(files), std::to_string(queue.port()), std::to_string(queue.view())},
                     &seconds) ||
        CountFiles(target) != files) {
      return state.SkipWithError("nas-client get failed");
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * files);
}
BENCHMARK(BM_NasClientGetLoop)
    ->ArgNames({"files", "bytes"})
    ->Args({100, 20})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One peer's restore of the small folder: `prepare` (sh, $1 the work
// folder holding "source/small") builds what it restores from, `restore`
// ($1 the work folder, $2 the empty target) is timed.
void PeerRestore(benchmark::State& state, const std::string& name, const std::string& prepare,
                 const std::string& restore, const std::string& cleanup = "true") {
  const int files = static_cast<int>(state.range(0));
  benchstandin::GuiStandin dir(name);  // a work folder of the bench's own
  if (!dir.ok()) return state.SkipWithError("no work folder");
  const std::string work = dir.dir() + "/peer";
  if (!MakeSmallFolder(work + "/source", files, static_cast<size_t>(state.range(1)))) {
    return state.SkipWithError("cannot make the files");
  }
  platform::ProgramResult r;
  if (platform::RunProgram({"sh", "-c", prepare, "sh", work}, "", &r) != 0 || r.exit_code != 0) {
    return state.SkipWithError(("the peer cannot prepare: " + r.err).c_str());
  }
  int round = 0;
  for (auto _ : state) {
    const std::string target = work + "/round-" + std::to_string(++round);
    double seconds = 0;
    const std::string timed = "mkdir -p \"$2\" && s=$(date +%s%N) && { " + restore + "; } > /dev/null 2>&1 && "
                              "e=$(date +%s%N) && echo $((e - s))";
    if (!TimedScript({"sh", "-c", timed, "sh", work, target}, &seconds)) return state.SkipWithError("the restore failed");
    const std::string restored = target + (name == "rsync" ? "/small" : "/source/small");
    if (CountFiles(restored) != files) return state.SkipWithError("the restore is not whole");
    state.SetIterationTime(seconds);
  }
  (void)platform::RunProgram({"sh", "-c", cleanup, "sh", work}, "", &r);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * files);
}

void BM_RsyncRestoreSmallFiles(benchmark::State& state) {
  // An rsync daemon of its own on a free loopback port, serving the source.
  const std::string port = benchstandin::FreeLoopbackPort();
  PeerRestore(state, "rsync",
              "printf 'use chroot = no\\nuid = %s\\ngid = %s\\npid file = %s/rsyncd.pid\\n[bench]\\n  path = %s/source\\n"
              "  read only = yes\\n' \"$(id -u)\" \"$(id -g)\" \"$1\" \"$1\" > \"$1/rsyncd.conf\" && "
              "(rsync --daemon --address=127.0.0.1 --port=" + port + " --config=\"$1/rsyncd.conf\") && "
              "i=0; until rsync rsync://127.0.0.1:" + port + "/bench/ > /dev/null 2>&1; do "
              "i=$((i + 1)); [ $i -gt 500 ] && exit 1; sleep 0.01; done",
              "rsync -a rsync://127.0.0.1:" + port + "/bench/small/ \"$2/small/\"",
              // The daemon detached: its pid file names it.
              "[ -f \"$1/rsyncd.pid\" ] && kill \"$(cat \"$1/rsyncd.pid\")\"; true");
}

void BM_ResticRestoreSmallFiles(benchmark::State& state) {
  PeerRestore(state, "restic",
              "export RESTIC_PASSWORD=bench && restic init --repo \"$1/repo\" > /dev/null && "
              "cd \"$1\" && restic backup --repo \"$1/repo\" source > /dev/null",
              "export RESTIC_PASSWORD=bench && restic restore latest --repo \"$1/repo\" --target \"$2\"");
}

void BM_BorgRestoreSmallFiles(benchmark::State& state) {
  PeerRestore(state, "borg",
              "export BORG_UNKNOWN_UNENCRYPTED_REPO_ACCESS_IS_OK=yes BORG_BASE_DIR=\"$1/borg-base\" && "
              "borg init -e none \"$1/repo\" && cd \"$1\" && borg create \"$1/repo::a\" source",
              "export BORG_UNKNOWN_UNENCRYPTED_REPO_ACCESS_IS_OK=yes BORG_BASE_DIR=\"$1/borg-base\" && "
              "cd \"$2\" && borg extract \"$1/repo::a\"");
}

#define SMALL_PEER(bm)                   \
  BENCHMARK(bm)                          \
      ->ArgNames({"files", "bytes"})     \
      ->Args({kSmallFiles, 1024})        \
      ->Args({100, 20})                  \
      ->Args({10000, 4096})              \
      ->Args({100000, 4096})             \
      ->Iterations(1)                    \
      ->UseManualTime()                  \
      ->Unit(benchmark::kMillisecond)
SMALL_PEER(BM_RsyncRestoreSmallFiles);
SMALL_PEER(BM_ResticRestoreSmallFiles);
SMALL_PEER(BM_BorgRestoreSmallFiles);

// User + system CPU seconds of process `pid` so far; -1 when unreadable.
double CpuSeconds(int pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "re");
  if (f == nullptr) return -1;
  char buffer[4096];
  const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  buffer[n] = '\0';
  // The fields after the command's name, which ends with the last ')'.
  const char* p = std::strrchr(buffer, ')');
  if (p == nullptr) return -1;
  double ticks = 0;
  ++p;
  for (int field = 3; field <= 15 && *p != '\0'; ++field) {
    char* end = nullptr;
    while (*p == ' ') ++p;
    const double value = std::strtod(p, &end);
    if (field == 14 || field == 15) ticks += value;  // utime, stime
    while (*p != ' ' && *p != '\0') ++p;
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A new machine's restore by the engine: the stand-in's home view holds
// "small" with `files` files of `bytes` bytes (stored through the
// stand-in's own store while it is stopped, not timed), and a one-way
// download task of the whole view on an empty folder is resumed.
void BM_EngineRestoreNewMachine(benchmark::State& state) {
  using larkspan::testing::EngineE2E;
  const int files = static_cast<int>(state.range(0));
  const size_t bytes = static_cast<size_t>(state.range(1));
  constexpr uint64_t kTask = 7;
  for (auto _ : state) {
    benchstandin::GuiStandin dir("engine-restore");  // a work folder of the bench's own
    if (!dir.ok()) return state.SkipWithError("no work folder");
    EngineE2E e2e(dir.dir() + "/e2e");
    e2e.set_log_levels("client_debug=7\n");
    if (!e2e.StartNas()) return state.SkipWithError("the stand-in did not start");
    e2e.StopNas();
    {
      nas::Storage storage;
      std::string error;
      uint64_t view = 0;
      if (storage.Open(e2e.nas_data(), &error) != 0 ||
          storage.EnsureView(EngineE2E::kUser, "home", &view) != 0 || view != EngineE2E::kHomeView) {
        return state.SkipWithError("cannot open the stand-in's store");
      }
      std::vector<std::pair<std::string, std::string>> batch;
      for (int i = 0; i < files; ++i) {
        batch.emplace_back("small/f-" + std::to_string(i) + ".txt", SmallContent(i, bytes));
        if ((batch.size() >= 20000 || i + 1 == files) && storage.PutFiles(view, batch, 1700000000) != 0) {
          return state.SkipWithError("cannot store the files on the stand-in");
        }
        if (batch.size() >= 20000) batch.clear();
      }
    }
    if (const char* other = std::getenv("LARKSPAN_ENGINE_PROGRAM"); other != nullptr && *other != '\0') {
      // The harness's command line with the other program in its place.
      e2e.engine().SetEnginePrefix("sh -c 'exec \"$LARKSPAN_ENGINE_PROGRAM\" \"$@\"' ");
    }
    if (!e2e.StartNas() || !e2e.StartEngine()) return state.SkipWithError("the stand-in or the engine did not start");
    if (!e2e.LinkConnection(1).empty()) return state.SkipWithError("link_connection failed");
    // The task's folders and lists as EngineE2E::AddTask makes them, with
    // the download direction.
    std::error_code ec;
    std::filesystem::create_directories(e2e.Local("restore"), ec);
    std::filesystem::create_directories(e2e.Config("restore") + "/conf", ec);
    for (const auto& [list, text] : {std::pair<const char*, const char*>{"blacklist.filter", ""},
                                     {"whitelist.filter", "[File]\nwhite_ext = \"*\"\n"},
                                     {"force-hash-check-list.filter", ""}}) {
      larkspan::testing::WriteFileBytes(e2e.Config("restore") + "/conf/" + list, text);
    }
    const PObject added = e2e.Send(
        "{\"action\":\"add_session\",\"session_id\":" + std::to_string(kTask) + ",\"connection_id\":1,\"view_id\":" +
        std::to_string(EngineE2E::kHomeView) + ",\"config_path\":\"" + e2e.Config("restore") +
        "\",\"sync_folder\":\"" + e2e.Local("restore") + "\",\"sync_direction\":2}");
    if (added.isNull() || !EngineE2E::Error(added).empty()) {
      return state.SkipWithError(("add_session: " + EngineE2E::Error(added)).c_str());
    }
    const std::string target = e2e.Local("restore") + "/small";
    ::sync();
    const double engine_cpu_before = CpuSeconds(e2e.engine().engine_pid());
    const auto start = std::chrono::steady_clock::now();
    if (!e2e.Resume(kTask).empty()) return state.SkipWithError("resume failed");
    const bool whole = EngineE2E::Eventually([&] { return CountFiles(target) == files; }, kCeilingMs);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!whole) return state.SkipWithError("the engine did not restore every file");
    state.SetIterationTime(took.count());
    state.counters["engine_cpu_s"] = CpuSeconds(e2e.engine().engine_pid()) - engine_cpu_before;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * files);
}
BENCHMARK(BM_EngineRestoreNewMachine)
    ->ArgNames({"files", "bytes"})
    ->Args({10000, 4096})
    ->Args({100000, 4096})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// New TLS connections (a full handshake each) from `openssl s_time -new`
// to `openssl s_server` with the stand-in's certificate, for 10 seconds;
// the shell reports the count and the nanoseconds of the s_time run.
void BM_OpensslSTimeNewConnections(benchmark::State& state) {
  benchstandin::GuiStandin standin("restore-download-peer");
  if (!standin.ok()) return state.SkipWithError("no stand-in certificate");
  const std::string port = benchstandin::FreeLoopbackPort();
  const std::string script =
      "timeout 60 openssl s_server -quiet -accept 127.0.0.1:" + port +
      " -cert \"$0\" -key \"$1\" > /dev/null 2>&1 & server=$!; sleep 0.5; s=$(date +%s%N); "
      "out=$(timeout 30 openssl s_time -connect 127.0.0.1:" + port +
      " -new -time 10 2>/dev/null); e=$(date +%s%N); kill $server 2>/dev/null; wait; "
      "n=$(printf '%s\\n' \"$out\" | sed -n 's/^\\([0-9]*\\) connections in [0-9.]* real seconds.*/\\1/p' | head -1); "
      "[ -n \"$n\" ] && echo \"$n $((e - s))\"";
  for (auto _ : state) {
    platform::ProgramResult r;
    if (platform::RunProgram({"sh", "-c", script, standin.server().cert_path(), standin.dir() + "/key.pem"}, "",
                             &r) != 0) {
      return state.SkipWithError("openssl did not run");
    }
    char* rest = nullptr;
    const double connections = std::strtod(r.out.c_str(), &rest);
    const double ns = std::strtod(rest, nullptr);
    if (connections <= 0 || ns <= 0) return state.SkipWithError("openssl s_time failed");
    state.SetIterationTime(ns / 1e9);
    state.SetItemsProcessed(static_cast<int64_t>(connections));
  }
}
BENCHMARK(BM_OpensslSTimeNewConnections)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
