// Small-file round trips on loopback, beside their peer: a request with a
// 4 KiB file body and its reply over one TLS channel kept open (as the
// engine's channel pools hold it) against the stand-in NAS, stored as an
// upload or not (see `stored` below), and
// `rsync -a` of 1,000 files of 4 KiB to an rsync daemon. Both keep their
// files on the memory file system (/dev/shm), so that neither figure holds
// disk work: the stand-in's syncs and rsync's writes cost no device time.
// items_per_second is round trips (files) per second for both. Run the
// pair interleaved:
//   bench/interleave.sh build/bench/upload-vs-rsync_bench items_per_second \
//     'BM_UploadOverOneTlsChannel/stored:0' 'BM_UploadOverOneTlsChannel/stored:1' \
//     BM_RsyncDaemonFiles/1000
// Goal: at least 5,000 round trips a second before the stand-in's disk work.
//
// The engine end to end beside rsync (EngineE2E: the stand-in NAS program,
// larkspan-daemon linked by engine-ctl, a one-way-upload task whose folder
// lies under the build tree, on disk): BM_EngineInitialUpload writes 10,000
// files of 4 KiB into the watched folder and stops once the stand-in has
// taken an upload for each (items_per_second: files backed up a second),
// beside BM_RsyncDaemonFiles/10000 (`rsync -a` of as many files to an
// rsync daemon on 127.0.0.1). BM_EngineChangeToUpload times one save, from
// the writer's close until the stand-in has stored the upload, with p50 and
// p99 over the run's saves in its counters. Goal: files a second as close
// to rsync's as the protocol allows.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <algorithm>
#include <chrono>
#include <vector>

#include "client/testing/engine-e2e.h"
#include "lib/channel/channel.h"
#include "lib/platform/socket.h"
#include "lib/platform/testing/child-process.h"
#include "lib/protocol/proto-common.h"
#include "lib/protocol/stream.h"
#include "lib/testing/temp-dir.h"
#include "tools/nas-server/nas-server.h"

namespace {

namespace stdfs = std::filesystem;
constexpr size_t kFileBytes = 4096;
constexpr uint64_t kNames = 1000;  // names the channel benchmark writes versions of

// A fresh folder on the memory file system, removed with the object.
class ShmFolder {
 public:
  explicit ShmFolder(const char* name) {
    std::string tmpl = std::string("/dev/shm/larkspan-") + name + "-XXXXXX";
    if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~ShmFolder() {
    std::error_code ec;
    if (!path_.empty()) stdfs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string FileBody(int seed) {
  std::string body(kFileBytes, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 131 + seed * 7 + 1);
  return body;
}

void BM_UploadOverOneTlsChannel(benchmark::State& state) {
  ShmFolder dir("upload-bench");
  if (dir.path().empty()) {
    state.SkipWithError("no folder on /dev/shm");
    return;
  }
  std::ofstream(dir.path() + "/accounts.conf") << "alice plain:wonder\n";
  // The stand-in keeps the channel open between requests.
  std::ofstream(dir.path() + "/faults.conf") << "alive=30\n";
  nas::NasServer server;
  nas::ServerOptions options;
  options.data_dir = dir.path();
  std::string error;
  if (server.Start(options, &error) != 0) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string session = server.NewSession("alice");

  Channel channel(81920);
  channel.SetTimeout(30);
  Channel::SetVerifyCAPath(ustring(server.cert_path()));
  if (channel.Open("127.0.0.1", server.port()) != 0) {
    state.SkipWithError("no channel to the stand-in");
    server.Stop();
    return;
  }
  // Verified against the stand-in's own certificate (set after Open, which
  // resets the TLS client settings).
  channel.SetAllowUntrust(false);
  channel.SetSSLHostname(ustring("127.0.0.1"));
  if (ProtoWriteHeader(channel, 0, SCMD_REQUEST_SSL) != 0 ||
      channel.FlushWrite(0) != 0 || channel.ConvertToSSLChannel(false) != 0) {
    state.SkipWithError("no TLS channel to the stand-in");
    server.Stop();
    return;
  }
  // stored 1: an upload, stored as a new version (the stand-in's SQLite
  // transaction, blob file, syncs and renames); 0: the same request bytes
  // but for an action that only reads (its 4 KiB body is decoded and
  // dropped), the figure before the stand-in's own disk work.
  const bool stored = state.range(0) != 0;
  PObject request;
  request["_action"] = stored ? "upload" : "query_user_info";
  request["session"] = ustring(session);
  request["view_id"] = uint64_t{1};
  request["is_dir"] = false;
  request["file_type"] = "file";
  request["mtime"] = uint64_t{1765770000};
  PObject::buffer_type data;
  const std::string body = FileBody(1);
  if (data.assign(body.data(), static_cast<uint32_t>(body.size())) != 0) std::abort();
  request["file_data"] = data;

  PStream out;
  uint64_t n = 0;
  for (auto _ : state) {
    // A thousand names, each taking new versions, like a folder backed up
    // again and again.
    request["path"] = ustring("/bench/f" + std::to_string(n++ % kNames) + ".bin");
    if (ProtoWriteHeader(channel, 0, SCMD_LONG_POLLING) != 0 || out.Send(channel, request) != 0) {
      state.SkipWithError("the request failed");
      break;
    }
    PObject reply;
    PStream in;
    int rc = 0;
    do {
      reply.clear();
      rc = in.Recv(channel, reply);
    } while (rc == 0 && reply["type"].asString() == ustring("keep_alive"));
    if (rc != 0 || reply.hasMember("error")) {
      state.SkipWithError("the reply failed or is an error");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  channel.Close();
  server.Stop();
}
BENCHMARK(BM_UploadOverOneTlsChannel)->ArgName("stored")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Runs `command` under /bin/sh; its exit status.
int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_RsyncDaemonFiles(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  ShmFolder dir("rsync-bench");
  if (dir.path().empty() || Shell("command -v rsync > /dev/null") != 0) {
    state.SkipWithError("rsync or /dev/shm missing");
    return;
  }
  const std::string source = dir.path() + "/source";
  const std::string module = dir.path() + "/module";
  stdfs::create_directories(source);
  stdfs::create_directories(module);
  for (int i = 0; i < files; ++i) {
    std::ofstream(source + "/f" + std::to_string(i) + ".bin", std::ios::binary) << FileBody(i);
  }
  int port = 0;
  const int probe = platform::sockets::ListenLoopback(platform::sockets::Family::kIPv4, &port);
  platform::sockets::Close(probe);
  std::ofstream(dir.path() + "/rsyncd.conf") << "use chroot = no\n"
                                             << "uid = " << getuid() << "\ngid = " << getgid() << "\n"
                                             << "pid file = " << dir.path() << "/rsyncd.pid\n"
                                             << "[bench]\n  path = " << module << "\n  read only = no\n";
  platform::testing::ChildProcess daemon;
  if (!daemon.Start("rsync --daemon --no-detach --address=127.0.0.1 --port=" + std::to_string(port) +
                    " --config=" + dir.path() + "/rsyncd.conf")) {
    state.SkipWithError("cannot start the rsync daemon");
    return;
  }
  const std::string url = "rsync://127.0.0.1:" + std::to_string(port) + "/bench/";
  // Until the daemon answers a listing.
  bool up = false;
  for (int attempt = 0; attempt < 200 && !up; ++attempt) {
    up = Shell("rsync " + url + " > /dev/null 2>&1") == 0;
    if (!up) usleep(10000);
  }
  if (!up) {
    state.SkipWithError("the rsync daemon does not answer");
    return;
  }
  int run = 0;
  for (auto _ : state) {
    // A new target folder each time, so every file travels.
    if (Shell("rsync -a " + source + "/ " + url + "run" + std::to_string(run++) + "/") != 0) {
      state.SkipWithError("rsync failed");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * files);
}
BENCHMARK(BM_RsyncDaemonFiles)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// An engine linked to the stand-in with task 11 resumed and idle, for the
// engine's benchmarks; null (and the benchmark skipped) when a step fails.
std::unique_ptr<larkspan::testing::EngineE2E> StartBackup(const larkspan::testing::TempDir& dir,
                                                         benchmark::State& state) {
  auto e2e = std::make_unique<larkspan::testing::EngineE2E>(dir.path());
  if (!e2e->StartNas() || !e2e->StartEngine() || !e2e->LinkConnection(1).empty() ||
      !e2e->AddTask(11, 1, "bench").empty() || !e2e->Resume(11).empty() || !e2e->WaitIdle(11)) {
    state.SkipWithError("the engine or the stand-in did not start");
    return nullptr;
  }
  return e2e;
}

// Waits until the stand-in has counted `want` uploads; false after ten
// minutes.
bool WaitForUploads(larkspan::testing::EngineE2E& e2e, uint64_t want) {
  constexpr int kCeilingMs = 600000;
  return larkspan::testing::EngineE2E::Eventually([&] { return e2e.Counter("requests.upload") >= want; },
                                                  kCeilingMs);
}

void BM_EngineInitialUpload(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  larkspan::testing::TempDir dir("upload-bench");
  auto e2e = StartBackup(dir, state);
  if (e2e == nullptr) return;
  int run = 0;
  for (auto _ : state) {
    const std::string folder = e2e->Local("bench") + "/run" + std::to_string(run++);
    const uint64_t before = e2e->Counter("requests.upload");
    stdfs::create_directories(folder);
    for (int i = 0; i < files; ++i) {
      std::ofstream(folder + "/f" + std::to_string(i) + ".bin", std::ios::binary) << FileBody(i);
    }
    // One upload per file and one for the folder.
    if (!WaitForUploads(*e2e, before + files + 1)) {
      state.SkipWithError("the uploads did not all arrive");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * files);
}
BENCHMARK(BM_EngineInitialUpload)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_EngineChangeToUpload(benchmark::State& state) {
  larkspan::testing::TempDir dir("latency-bench");
  auto e2e = StartBackup(dir, state);
  if (e2e == nullptr) return;
  std::vector<double> seconds;
  int saved = 0;
  for (auto _ : state) {
    const uint64_t before = e2e->Counter("requests.upload");
    const std::string path = e2e->Local("bench") + "/save" + std::to_string(saved++) + ".bin";
    std::ofstream(path, std::ios::binary) << FileBody(saved);  // closed here
    const auto closed = std::chrono::steady_clock::now();
    if (!WaitForUploads(*e2e, before + 1)) {
      state.SkipWithError("the save was not backed up");
      break;
    }
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count());
    state.SetIterationTime(seconds.back());
  }
  if (seconds.empty()) return;
  std::sort(seconds.begin(), seconds.end());
  state.counters["p50_ms"] = seconds[seconds.size() / 2] * 1000;
  state.counters["p99_ms"] = seconds[std::min(seconds.size() - 1, seconds.size() * 99 / 100)] * 1000;
}
BENCHMARK(BM_EngineChangeToUpload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
