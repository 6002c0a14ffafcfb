// Whole backups end to end, beside rsync in the same run: the real engine
// (larkspan-daemon, linked by engine-ctl as the GUI) backing up to the real
// stand-in NAS program (EngineE2E), and `rsync -a` to an rsync daemon on
// 127.0.0.1 (a private configuration on a free loopback port). Every
// folder lies on disk under the build tree, the engine's and rsync's alike.
// Each figure is one run (manual time) repeated; min and median are shown.
//
// BM_EngineFirstMerge / BM_RsyncInitial: a folder that already holds its
//   files when the task is added (10,000 files of 4 KiB in 1,000 folders,
//   or one file of 1 GiB) is backed up by the task's first merge; timed
//   from "resume" until the stand-in has committed the contents of every
//   file and taken an upload of every folder (files_per_second,
//   MiB_per_second). Every file system is synced just before the clock
//   starts, for both, so that the disk is not still writing out the tree
//   just made (or rsync's last target, removed) in the timed part. The
//   export is then compared with the folder (not timed). `nas_shm:1`
//   keeps the stand-in's data on the memory file system, so that its syncs
//   cost nothing: the engine's own figure. rsync runs plain (no syncs,
//   like the stand-in on /dev/shm) and with --fsync (a sync per file, like
//   the stand-in on disk). BM_EngineFirstMergeWithoutGui: the same with the GUI's listener
//   ended before the resume (every notification then fails to connect);
//   rss_peak_MiB is the engine's highest resident size (VmHWM).
//   engine_cpu_s and nas_cpu_s: the CPU time (user + system) each process
//   spent in the timed part, which a busy machine changes far less than
//   the wall time.
// BM_EngineFirstBackupBesideALargeFile: a two-way task's first backup of
//   one large file (300 MiB or 1 GiB) beside 20,000 or 10,000 files of 4
//   KiB: what reached the stand-in against the data's size, what of it the
//   large file's transfers took, and how many of them began.
// BM_EngineDelta1KiB / BM_RsyncDelta1KiB: 1 KiB rewritten in the middle of
//   a backed-up 100 MiB file; bytes_sent is what reached the stand-in
//   (its bytes_in counter) or what rsync sent (--stats "Total bytes sent").
// BM_EngineSaveLatency: 200 single saves of a 4 KiB file, each timed from
//   the writer's close until the stand-in has taken its 4 KiB in uploads or
//   stored them (counters polled every millisecond); p50_ms and p99_ms.
// BM_EngineWatchRss: the engine's resident memory with 100,000 and
//   1,000,000 empty files in 10,000 folders under watch, on an ext4 image
//   made, loop-mounted and removed by the benchmark (root only; skipped
//   otherwise). rss_paused_MiB: the task added and its tree watched,
//   paused; rss_peak_MiB: the highest resident size while the first merge
//   runs for kRssMergeSeconds (files_uploaded counts its uploads by then).
//   Goal: under 300 MiB at 1,000,000 files.
// BM_StoreSyncFloor: the stand-in's disk work for a first backup of
//   10,000 files of 4 KiB and nothing else, on the same disk: `workers`
//   threads (the engine's worker count: each worker has one upload in
//   flight) each take the next file and do what the stand-in does for
//   its upload, in its order: write the staged file and sync its data,
//   move it into "blobs" and wait for a shared sync of that folder, append
//   one page to a log and wait for a shared sync of the log (the
//   database's commit, at its smallest). No engine, no network, no SQL:
//   the least time any engine can take for this first backup against
//   this stand-in, to set beside BM_RsyncInitial's --fsync row.
//
// --engine_workers=N gives the engine N workers ("worker_count"); without
// it the engine runs with its own default of 3, as larkspan-ui leaves it
// (--engine_workers=0: the test harness's 2, which the figures before this
// default were taken with).
// The engine logs at the levels larkspan-ui's log template gives it
// ("client_debug=7": its commands at DEBUG, its workers at WARNING);
// --engine_worker_debug adds the tests' "worker_debug=7", which the
// figures before this option were taken with.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/testing/engine-e2e.h"
#include "lib/platform/child-process.h"
#include "lib/platform/fs.h"
#include "lib/platform/socket.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"
#include "tools/nas-server/group-sync.h"

namespace {

namespace stdfs = std::filesystem;
using larkspan::testing::EngineE2E;
using larkspan::testing::TempDir;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kTask = 11;
constexpr int kRepeats = 3;
constexpr int kBackupCeilingMs = 1800000;
constexpr int kRssMergeSeconds = 60;
// The engine uploads a file above this size with a resumable upload.
constexpr uint64_t kResumableAboveBytes = 512 << 10;

int g_engine_workers = 3;  // --engine_workers; 0: the harness's own
bool g_worker_debug = false;  // --engine_worker_debug: the tests' log levels

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// One timed run per repeat; only the aggregates, the min among them, are shown.
void Repeated(benchmark::internal::Benchmark* b) {
  b->Iterations(1)
      ->Repetitions(kRepeats)
      ->ComputeStatistics("min", Min)
      ->DisplayAggregatesOnly()
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::string Body(size_t bytes, int seed) {
  std::string body(bytes, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 131 + seed * 7 + (i >> 12) + 1);
  return body;
}

// `files` files of `bytes` each, spread evenly over `folders` folders
// below `root` ("d<i>/f<j>.bin"; all in `root` itself when `folders` is 0).
bool MakeTree(const std::string& root, int files, int folders, size_t bytes) {
  std::error_code ec;
  stdfs::create_directories(root, ec);
  const std::string body = Body(bytes, 1);
  for (int i = 0; i < files; ++i) {
    const std::string dir = folders > 0 ? root + "/d" + std::to_string(i % folders) : root;
    if (folders > 0 && i < folders) stdfs::create_directories(dir, ec);
    std::ofstream out(dir + "/f" + std::to_string(i) + ".bin", std::ios::binary);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    if (!out) return false;
  }
  return true;
}

// One large file at `path`, written in 1 MiB pieces.
bool MakeLargeFile(const std::string& path, uint64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  const std::string piece = Body(1 << 20, 3);
  for (uint64_t done = 0; done < bytes && out; done += piece.size()) {
    std::string chunk = piece;
    std::snprintf(chunk.data(), 32, "%020llu", static_cast<unsigned long long>(done));  // no two pieces alike
    out.write(chunk.data(), static_cast<std::streamsize>(std::min<uint64_t>(chunk.size(), bytes - done)));
  }
  return static_cast<bool>(out);
}

// Overwrites 1 KiB in the middle of the file, keeping its size.
bool Rewrite1KiB(const std::string& path, int seed) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const std::string kib = Body(1024, 100 + seed);
  const off_t middle = static_cast<off_t>(stdfs::file_size(path) / 2);
  const bool ok = ::pwrite(fd, kib.data(), kib.size(), middle) == static_cast<ssize_t>(kib.size());
  if (::close(fd) != 0 || !ok) return false;
  // A later whole second: rsync compares sizes and times in seconds, and
  // would take a change within the second of its last copy as none.
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  const struct timespec times[2] = {{now + 2 + seed, 0}, {now + 2 + seed, 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

int Run(const std::vector<std::string>& argv, platform::ProgramResult* result = nullptr) {
  platform::ProgramResult r;
  if (platform::RunProgram(argv, "", &r) != 0) return -1;
  if (result != nullptr) *result = r;
  return r.exit_code;
}

// An rsync daemon on 127.0.0.1 with a private configuration, serving one
// writable module ("bench") below `folder`.
class RsyncDaemon {
 public:
  explicit RsyncDaemon(const std::string& folder) : module_(folder + "/module") {
    std::error_code ec;
    stdfs::create_directories(module_, ec);
    const int probe = platform::sockets::ListenLoopback(platform::sockets::Family::kIPv4, &port_);
    platform::sockets::Close(probe);
    std::ofstream(folder + "/rsyncd.conf") << "use chroot = no\n"
                                           << "uid = " << getuid() << "\ngid = " << getgid() << "\n"
                                           << "pid file = " << folder << "/rsyncd.pid\n"
                                           << "[bench]\n  path = " << module_ << "\n  read only = no\n";
    if (!daemon_.Start("rsync --daemon --no-detach --address=127.0.0.1 --port=" + std::to_string(port_) +
                       " --config=" + folder + "/rsyncd.conf")) {
      return;
    }
    for (int attempt = 0; attempt < 500 && !up_; ++attempt) {
      up_ = Run({"rsync", Url("")}) == 0;
      if (!up_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~RsyncDaemon() {
    int status = 0;
    if (daemon_.Signal(SIGTERM)) (void)daemon_.WaitWithin(30000, &status);
  }
  bool up() const { return up_; }
  std::string Url(const std::string& target) const {
    return "rsync://127.0.0.1:" + std::to_string(port_) + "/bench/" + target;
  }
  const std::string& module() const { return module_; }

 private:
  std::string module_;
  int port_ = 0;
  bool up_ = false;
  platform::testing::ChildProcess daemon_;
};

// Keeps the stand-in's data folder on /dev/shm: EngineE2E's data folder
// becomes a link to it.
class ShmNasData {
 public:
  explicit ShmNasData(const EngineE2E& e2e) {
    std::string tmpl = "/dev/shm/larkspan-bench-nas-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) return;
    path_ = tmpl;
    std::error_code ec;
    stdfs::create_symlink(path_, e2e.nas_data(), ec);
    if (ec) path_.clear();
  }
  ~ShmNasData() {
    std::error_code ec;
    if (!path_.empty()) stdfs::remove_all(path_, ec);
  }
  bool ok() const { return !path_.empty(); }

 private:
  std::string path_;
};

// The engine and the stand-in, linked, with task kTask added for
// Local("bench") (which may already hold files), still paused. `why` says
// what failed.
bool StartLinked(EngineE2E& e2e, std::string* why) {
  if (!g_worker_debug) e2e.set_log_levels("client_debug=7\n");
  if (!e2e.StartNas()) {
    *why = "the stand-in did not start";
  } else if (!e2e.StartEngine(g_engine_workers > 0 ? "worker_count=" + std::to_string(g_engine_workers) + "\n"
                                                    : std::string())) {
    *why = "the engine did not start";
  } else if (std::string e = e2e.LinkConnection(1); !e.empty()) {
    *why = "link_connection: " + e;
  } else if (std::string e2 = e2e.AddTask(kTask, 1, "bench"); !e2.empty()) {
    *why = "add_session: " + e2;
  } else {
    return true;
  }
  return false;
}

bool WaitForUploads(const EngineE2E& e2e, uint64_t want, int ceiling_ms = kBackupCeilingMs) {
  return EngineE2E::Eventually([&] { return e2e.Counter("requests.upload") >= want; }, ceiling_ms);
}

// The first backup is in: the stand-in has committed `bytes` of contents
// more than `stored_before`, and counts at least `uploads` "upload"
// requests. A large file travels by "resume_upload", whose dry run comes
// first: only the stored contents tell that it has arrived.
bool WaitForFirstBackup(const EngineE2E& e2e, uint64_t stored_before, uint64_t bytes, uint64_t uploads) {
  return EngineE2E::Eventually(
      [&] { return e2e.Counter("stored_bytes") >= stored_before + bytes && e2e.Counter("requests.upload") >= uploads; },
      kBackupCeilingMs);
}

double StatusMiB(int pid, const char* key);

// User + system CPU seconds of process `pid` so far; -1 when unreadable.
double CpuSeconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command's name, which ends with the last ')'.
  const size_t end = stat.rfind(')');
  if (end == std::string::npos) return -1;
  std::istringstream fields(stat.substr(end + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::strtod(field.c_str(), nullptr);  // utime, stime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Args: files, folders, bytes per file in KiB, stand-in data on /dev/shm;
// `with_gui` false ends the GUI's listener before the resume.
void EngineFirstMerge(benchmark::State& state, bool with_gui) {
  const int files = static_cast<int>(state.range(0));
  const int folders = static_cast<int>(state.range(1));
  const uint64_t bytes = static_cast<uint64_t>(state.range(2)) << 10;
  const bool shm = state.range(3) != 0;
  for (auto _ : state) {
    TempDir dir("first-merge-bench");
    EngineE2E e2e(dir.path());
    std::unique_ptr<ShmNasData> nas_shm;
    if (shm && !(nas_shm = std::make_unique<ShmNasData>(e2e))->ok()) {
      state.SkipWithError("no folder on /dev/shm");
      return;
    }
    const bool made = files == 1 ? (stdfs::create_directories(e2e.Local("bench")),
                                    MakeLargeFile(e2e.Local("bench") + "/large.bin", bytes))
                                 : MakeTree(e2e.Local("bench"), files, folders, bytes);
    std::string why;
    if (!made || !StartLinked(e2e, &why)) {
      state.SkipWithError(made ? why.c_str() : "cannot write the files");
      return;
    }
    if (!with_gui) e2e.engine().StopGui();
    // The tree just made is written out before the clock starts, as it is
    // before rsync's: otherwise the disk takes its 40 MB within the timed
    // part, beside the stand-in's syncs.
    ::sync();
    const uint64_t before = e2e.Counter("requests.upload");
    const uint64_t stored_before = e2e.Counter("stored_bytes");
    const double engine_cpu_before = CpuSeconds(e2e.engine().engine_pid());
    const double nas_cpu_before = CpuSeconds(e2e.nas_pid());
    const auto start = Clock::now();
    // Files above the resumable size go by "resume_upload"; small ones and
    // the folders by "upload".
    const uint64_t uploads = before + folders + (bytes > kResumableAboveBytes ? 0 : files);
    if (!e2e.Resume(kTask).empty() ||
        !WaitForFirstBackup(e2e, stored_before, static_cast<uint64_t>(files) * bytes, uploads)) {
      state.SkipWithError("the first merge did not upload every file and folder");
      return;
    }
    state.SetIterationTime(Seconds(start));
    state.counters["engine_cpu_s"] = CpuSeconds(e2e.engine().engine_pid()) - engine_cpu_before;
    state.counters["nas_cpu_s"] = CpuSeconds(e2e.nas_pid()) - nas_cpu_before;
    if (!e2e.WaitIdle(kTask, kBackupCeilingMs) || !e2e.DiffWithExport("bench").empty()) {
      state.SkipWithError("the export does not match the folder");
      return;
    }
    state.counters["requests_upload"] = static_cast<double>(e2e.Counter("requests.upload") - before);
    state.counters["rss_peak_MiB"] = StatusMiB(e2e.engine().engine_pid(), "VmHWM:");
  }
  state.SetItemsProcessed(state.iterations() * files);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files * bytes));
}

void BM_EngineFirstMerge(benchmark::State& state) { EngineFirstMerge(state, true); }
void BM_EngineFirstMergeWithoutGui(benchmark::State& state) { EngineFirstMerge(state, false); }
BENCHMARK(BM_EngineFirstMerge)
    ->ArgNames({"files", "folders", "KiB", "nas_shm"})
    ->Args({10000, 1000, 4, 0})
    ->Args({10000, 1000, 4, 1})
    ->Args({1, 0, 1 << 20, 0})
    ->Args({1, 0, 1 << 20, 1})
    ->Apply(Repeated);
BENCHMARK(BM_EngineFirstMergeWithoutGui)
    ->ArgNames({"files", "folders", "KiB", "nas_shm"})
    ->Args({10000, 1000, 4, 1})
    ->Apply(Repeated);

// Args: MiB of the large file, small files (4 KiB each, in 1,000
// folders), stand-in data on /dev/shm, the stand-in's receive rate in MB a
// second (0: loopback's own; 12: a 100 Mbit/s network). A two-way task,
// whose first merge a rescan of the whole folder follows: on a network the
// large file's upload still runs then.
// Timed from "resume" until the stand-in has stored every file; then the
// counters: data_MB, what the stand-in received (nas_in_MB, TLS and every
// request's header included) and its ratio to the data (nas_in_ratio),
// what its resumable uploads received against the large file's size
// (large_in_ratio: about 1 when the file went once) and how many resumable
// transfers began (large_transfers). Goal: nas_in_ratio within 1.02.
void BM_EngineFirstBackupBesideALargeFile(benchmark::State& state) {
  const uint64_t large = static_cast<uint64_t>(state.range(0)) << 20;
  const int files = static_cast<int>(state.range(1));
  const bool shm = state.range(2) != 0;
  const int64_t receive_mb_per_second = state.range(3);
  constexpr uint64_t kSmall = 4 << 10;
  constexpr int kFolders = 1000;
  for (auto _ : state) {
    TempDir dir("large-beside-small-bench");
    EngineE2E e2e(dir.path());
    std::unique_ptr<ShmNasData> nas_shm;
    if (shm && !(nas_shm = std::make_unique<ShmNasData>(e2e))->ok()) {
      state.SkipWithError("no folder on /dev/shm");
      return;
    }
    const std::string root = e2e.Local("bench");
    // The large file at the top, beside the small files' folders: its
    // upload starts with the merge, and still runs when the rescan that
    // follows the merge of every folder meets it.
    const bool made = MakeTree(root, files, kFolders, kSmall) && MakeLargeFile(root + "/big file.bin", large);
    if (!made) {
      state.SkipWithError("cannot write the files");
      return;
    }
    if (!g_worker_debug) e2e.set_log_levels("client_debug=7\n");
    if (!e2e.StartNas() ||
        !e2e.StartEngine(g_engine_workers > 0 ? "worker_count=" + std::to_string(g_engine_workers) + "\n"
                                              : std::string()) ||
        !e2e.LinkConnection(1).empty() || !e2e.AddTask(kTask, 1, "bench", ",\"sync_direction\":0").empty()) {
      state.SkipWithError("the engine and the stand-in did not start and link");
      return;
    }
    if (receive_mb_per_second > 0) {
      e2e.Faults("receive_bytes_per_second=" + std::to_string(receive_mb_per_second * 1000000) + "\n");
    }
    ::sync();
    const uint64_t in_before = e2e.Counter("bytes_in");
    const uint64_t stored_before = e2e.Counter("stored_bytes");
    const uint64_t data = large + static_cast<uint64_t>(files) * kSmall;
    const auto start = Clock::now();
    if (!e2e.Resume(kTask).empty() || !WaitForFirstBackup(e2e, stored_before, data, static_cast<uint64_t>(files))) {
      state.SkipWithError("the first backup did not store every file");
      return;
    }
    state.SetIterationTime(Seconds(start));
    if (!e2e.WaitIdle(kTask, kBackupCeilingMs) || !e2e.DiffWithExport("bench").empty()) {
      state.SkipWithError("the export does not match the folder");
      return;
    }
    const uint64_t in = e2e.Counter("bytes_in") - in_before;
    const uint64_t large_in = e2e.Counter("bytes_in.resume_upload");
    state.counters["data_MB"] = static_cast<double>(data) / 1e6;
    state.counters["nas_in_MB"] = static_cast<double>(in) / 1e6;
    state.counters["nas_in_ratio"] = static_cast<double>(in) / static_cast<double>(data);
    state.counters["large_in_ratio"] = static_cast<double>(large_in) / static_cast<double>(large);
    state.counters["large_transfers"] = static_cast<double>(e2e.Counter("requests.resume_get_token"));
  }
}
BENCHMARK(BM_EngineFirstBackupBesideALargeFile)
    ->ArgNames({"large_MiB", "files", "nas_shm", "MBps"})
    ->Args({300, 20000, 1, 0})
    ->Args({300, 20000, 1, 12})
    ->Args({1024, 10000, 1, 0})
    ->Args({1024, 10000, 1, 12})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Args: files, folders, KiB per file, rsync --fsync.
void BM_RsyncInitial(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const int folders = static_cast<int>(state.range(1));
  const uint64_t bytes = static_cast<uint64_t>(state.range(2)) << 10;
  const bool fsync = state.range(3) != 0;
  TempDir dir("rsync-initial-bench");
  const std::string source = dir.path("source");
  const bool made = files == 1 ? (stdfs::create_directories(source), MakeLargeFile(source + "/large.bin", bytes))
                               : MakeTree(source, files, folders, bytes);
  RsyncDaemon daemon(dir.path());
  if (!made || !daemon.up()) {
    state.SkipWithError("no source files or no rsync daemon");
    return;
  }
  int run = 0;
  for (auto _ : state) {
    // A new target folder each time, so that every file travels.
    std::vector<std::string> argv = {"rsync", "-a"};
    if (fsync) argv.push_back("--fsync");
    argv.push_back(source + "/");
    argv.push_back(daemon.Url("run" + std::to_string(run++) + "/"));
    // As before the engine's: the source made, or the last run's target
    // removed, is on the disk before the clock starts.
    ::sync();
    const auto start = Clock::now();
    if (Run(argv) != 0) {
      state.SkipWithError("rsync failed");
      return;
    }
    state.SetIterationTime(Seconds(start));
    std::error_code ec;
    stdfs::remove_all(daemon.module() + "/run" + std::to_string(run - 1), ec);
  }
  state.SetItemsProcessed(state.iterations() * files);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files * bytes));
}
BENCHMARK(BM_RsyncInitial)
    ->ArgNames({"files", "folders", "KiB", "fsync"})
    ->Args({10000, 1000, 4, 0})
    ->Args({10000, 1000, 4, 1})
    ->Args({1, 0, 1 << 20, 0})
    ->Args({1, 0, 1 << 20, 1})
    ->Apply(Repeated);

// Args: files, workers.
void BM_StoreSyncFloor(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const int workers = static_cast<int>(state.range(1));
  const std::string page = Body(4096, 3);
  int run = 0;
  for (auto _ : state) {
    TempDir dir("store-sync-floor-bench-" + std::to_string(run++));
    const std::string incoming = dir.path("incoming"), blobs = dir.path("blobs");
    stdfs::create_directories(incoming);
    stdfs::create_directories(blobs);
    const int log = ::open(dir.path("log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0) {
      state.SkipWithError("no log file");
      return;
    }
    nas::GroupSync folder_sync, log_sync;
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    auto upload = [&] {
      for (int i; (i = next.fetch_add(1)) < files && !failed;) {
        const std::string staged = incoming + "/" + std::to_string(i);
        const std::string blob = blobs + "/" + std::to_string(i + 1);
        const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        bool ok = fd >= 0 && ::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size()) &&
                  ::fdatasync(fd) == 0;
        if (fd >= 0) ok = ::close(fd) == 0 && ok;
        ok = ok && platform::RenameReplaceUnsynced(staged, blob) == 0;
        ok = ok && folder_sync.Wait(folder_sync.Note(),
                                    [&blob] { return platform::SyncParentFolder(blob); }) == 0;
        // A whole page per commit; O_APPEND keeps the writers' pages apart.
        ok = ok && ::write(log, page.data(), page.size()) == static_cast<ssize_t>(page.size());
        ok = ok && log_sync.Wait(log_sync.Note(), [log] { return ::fdatasync(log) == 0 ? 0 : -errno; }) == 0;
        if (!ok) failed = true;
      }
    };
    ::sync();
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) threads.emplace_back(upload);
    for (std::thread& t : threads) t.join();
    state.SetIterationTime(Seconds(start));
    ::close(log);
    if (failed) {
      state.SkipWithError("a write or sync failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * files);
}
BENCHMARK(BM_StoreSyncFloor)->ArgNames({"files", "workers"})->Args({10000, 3})->Args({10000, 6})->Apply(Repeated);

constexpr uint64_t kDeltaFileBytes = 100ull << 20;

void BM_EngineDelta1KiB(benchmark::State& state) {
  TempDir dir("delta-bench");
  EngineE2E e2e(dir.path());
  stdfs::create_directories(e2e.Local("bench"));
  const std::string file = e2e.Local("bench") + "/large.bin";
  std::string why;
  if (!MakeLargeFile(file, kDeltaFileBytes) || !StartLinked(e2e, &why) || !e2e.Resume(kTask).empty() ||
      !WaitForUploads(e2e, 1) || !e2e.WaitIdle(kTask, kBackupCeilingMs)) {
    state.SkipWithError(why.empty() ? "the first backup did not finish" : why.c_str());
    return;
  }
  int round = 0;
  for (auto _ : state) {
    const std::map<std::string, std::string> counters_before = e2e.Counters();
    const uint64_t bytes_before = e2e.Counter("bytes_in");
    const uint64_t uploads_before = e2e.Counter("requests.upload");
    const auto start = Clock::now();
    if (!Rewrite1KiB(file, round++) || !WaitForUploads(e2e, uploads_before + 1) ||
        !e2e.WaitIdle(kTask, kBackupCeilingMs)) {
      state.SkipWithError("the change was not backed up");
      return;
    }
    state.SetIterationTime(Seconds(start));
    state.counters["bytes_sent"] = static_cast<double>(e2e.Counter("bytes_in") - bytes_before);
    // By action ("sent.upload", "sent.resume_upload", ...): where the bytes went.
    for (const auto& [key, value] : e2e.Counters()) {
      if (key.rfind("bytes_in.", 0) != 0) continue;
      const auto it = counters_before.find(key);
      const double before = it == counters_before.end() ? 0 : std::strtod(it->second.c_str(), nullptr);
      const double sent = std::strtod(value.c_str(), nullptr) - before;
      if (sent > 0) state.counters["sent." + key.substr(9)] = sent;
    }
  }
  if (!e2e.DiffWithExport("bench").empty()) state.SkipWithError("the export does not match the file");
}
BENCHMARK(BM_EngineDelta1KiB)->Apply(Repeated);

// "Total bytes sent: 1,234" of rsync --stats; -1 when absent.
double RsyncBytesSent(const std::string& stats) {
  const std::string key = "Total bytes sent: ";
  const size_t at = stats.find(key);
  if (at == std::string::npos) return -1;
  std::string digits;
  for (size_t i = at + key.size(); i < stats.size() && (std::isdigit(static_cast<unsigned char>(stats[i])) ||
                                                       stats[i] == ',' || stats[i] == '.');
       ++i) {
    if (std::isdigit(static_cast<unsigned char>(stats[i]))) digits += stats[i];
  }
  return digits.empty() ? -1 : std::strtod(digits.c_str(), nullptr);
}

void BM_RsyncDelta1KiB(benchmark::State& state) {
  TempDir dir("rsync-delta-bench");
  stdfs::create_directories(dir.path("source"));
  const std::string file = dir.path("source/large.bin");
  RsyncDaemon daemon(dir.path());
  if (!MakeLargeFile(file, kDeltaFileBytes) || !daemon.up() ||
      Run({"rsync", "-a", dir.path("source/"), daemon.Url("copy/")}) != 0) {
    state.SkipWithError("no file, no rsync daemon or no first copy");
    return;
  }
  int round = 0;
  for (auto _ : state) {
    if (!Rewrite1KiB(file, round++)) {
      state.SkipWithError("cannot change the file");
      return;
    }
    platform::ProgramResult r;
    const auto start = Clock::now();
    if (Run({"rsync", "-a", "--stats", dir.path("source/"), daemon.Url("copy/")}, &r) != 0) {
      state.SkipWithError("rsync failed");
      return;
    }
    state.SetIterationTime(Seconds(start));
    state.counters["bytes_sent"] = RsyncBytesSent(r.out);
  }
}
BENCHMARK(BM_RsyncDelta1KiB)->Apply(Repeated);

void BM_EngineSaveLatency(benchmark::State& state) {
  const int saves = static_cast<int>(state.range(0));
  TempDir dir("save-latency-bench");
  EngineE2E e2e(dir.path());
  std::string why;
  if (!StartLinked(e2e, &why) || !e2e.Resume(kTask).empty() || !e2e.WaitIdle(kTask)) {
    state.SkipWithError(why.empty() ? "the task did not become idle" : why.c_str());
    return;
  }
  const std::string body = Body(4096, 5);
  for (auto _ : state) {
    std::vector<double> ms;
    for (int i = 0; i < saves; ++i) {
      const uint64_t before = e2e.Counter("bytes_in.upload");
      const uint64_t stored_before = e2e.Counter("stored_bytes");
      const std::string path = e2e.Local("bench") + "/save" + std::to_string(i) + ".bin";
      {
        // A body of its own: a content the stand-in holds already would
        // travel as a reference, without its bytes.
        const std::string own = Body(body.size(), 1000 + i);
        std::ofstream out(path, std::ios::binary);
        out.write(own.data(), static_cast<std::streamsize>(own.size()));
      }  // closed here
      const auto closed = Clock::now();
      // Polled every millisecond: the stand-in rewrites its counters
      // after every request. Until the stand-in has taken at least the
      // body's bytes in uploads: an upload of the file caught before the
      // writer wrote it (an empty file) does not count. Or until it has
      // stored the body: the stand-in counts the bytes a connection
      // brought in as the kernel saw them, so an upload that follows the
      // connection's TLS hand-shake at once is counted with the
      // hand-shake, under no request, and bytes_in.upload never grows.
      while (e2e.Counter("bytes_in.upload") < before + body.size() &&
             e2e.Counter("stored_bytes") < stored_before + body.size()) {
        if (Seconds(closed) > 120) {
          state.SkipWithError("a save was not backed up");
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ms.push_back(Seconds(closed) * 1000);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["max_ms"] = ms.back();
  }
}
BENCHMARK(BM_EngineSaveLatency)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

// An ext4 image under the build tree, loop-mounted at `mount_point` with
// room for `inodes` inodes; unmounted and removed with the object.
class LoopExt4 {
 public:
  LoopExt4(const std::string& image, const std::string& mount_point, uint64_t inodes)
      : image_(image), mount_point_(mount_point) {
    std::error_code ec;
    stdfs::create_directories(mount_point, ec);
    // Sparse: only the inode tables and folders take room.
    if (Run({"truncate", "-s", std::to_string((inodes / 1000 + 512) << 20), image}) != 0) return;
    if (Run({"mkfs.ext4", "-q", "-F", "-N", std::to_string(inodes), "-E", "lazy_itable_init=1", image}) != 0) return;
    mounted_ = Run({"mount", "-o", "loop", image, mount_point}) == 0;
  }
  ~LoopExt4() {
    if (mounted_) (void)Run({"umount", "-l", mount_point_});
    std::error_code ec;
    stdfs::remove(image_, ec);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string image_;
  std::string mount_point_;
  bool mounted_ = false;
};

// VmRSS or VmHWM of /proc/<pid>/status in MiB; -1 when unreadable.
double StatusMiB(int pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + std::strlen(key) + 1, nullptr) / 1024;
  }
  return -1;
}

// Args: files, folders.
void BM_EngineWatchRss(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const int folders = static_cast<int>(state.range(1));
  if (geteuid() != 0) {
    state.SkipWithError("needs root for the loop mount");
    return;
  }
  for (auto _ : state) {
    TempDir dir("watch-rss-bench");
    EngineE2E e2e(dir.path());
    LoopExt4 volume(dir.path("volume.ext4"), e2e.Local("bench"), static_cast<uint64_t>(files + folders) * 11 / 10);
    if (!volume.mounted()) {
      state.SkipWithError("cannot make or mount the ext4 image");
      return;
    }
    const auto made_start = Clock::now();
    if (!MakeTree(e2e.Local("bench"), files, folders, 0)) {
      state.SkipWithError("cannot make the files");
      return;
    }
    state.counters["setup_s"] = Seconds(made_start);
    std::string why;
    if (!StartLinked(e2e, &why)) {
      state.SkipWithError(why.c_str());
      return;
    }
    const int pid = e2e.engine().engine_pid();
    state.counters["rss_paused_MiB"] = StatusMiB(pid, "VmRSS:");
    const auto start = Clock::now();
    if (!e2e.Resume(kTask).empty()) {
      state.SkipWithError("resume failed");
      return;
    }
    double peak = 0;
    while (Seconds(start) < kRssMergeSeconds) {
      peak = std::max(peak, StatusMiB(pid, "VmRSS:"));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    state.counters["rss_peak_MiB"] = std::max(peak, StatusMiB(pid, "VmHWM:"));
    state.counters["rss_end_MiB"] = StatusMiB(pid, "VmRSS:");
    state.counters["files_uploaded"] = static_cast<double>(e2e.Counter("requests.upload"));
    state.SetIterationTime(Seconds(start));
    e2e.StopEngine();
    e2e.StopNas();
  }
}
BENCHMARK(BM_EngineWatchRss)
    ->ArgNames({"files", "folders"})
    ->Args({100000, 10000})
    ->Args({250000, 10000})
    ->Args({1000000, 10000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kWorkersFlag = "--engine_workers=";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--engine_worker_debug") == 0) {
      g_worker_debug = true;
    } else if (std::strncmp(argv[i], kWorkersFlag, std::strlen(kWorkersFlag)) == 0) {
      g_engine_workers = std::max(0, std::atoi(argv[i] + std::strlen(kWorkersFlag)));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
