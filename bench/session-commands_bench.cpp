// The backup-task commands of the real engine program: "add_session" for a
// folder of 10,000 files in 1,000 folders (the folder watch of every folder
// included), and a "pause"/"resume" pair while a paused task's file-event
// pool holds 100,000 events. The engine runs once, linked to the stand-in
// NAS, with engine-ctl as the GUI's listener and its log at the default
// levels; task folders lie under the build tree.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/standin.h"
#include "client/testing/engine-harness.h"
#include "lib/ipc.h"
#include "lib/testing/file-bytes.h"
#include "tools/engine-ctl/pobject-json.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 10;
constexpr int kPooledEvents = 100000;

// Holds the one engine that the benchmarks of this program share. The constructor gives up with a
// plain return at the first step that fails, which leaves linked_ false, so a caller must test
// ok() before it sends anything.
class BenchEngine {
 public:
  // The local static is built at the first call and destroyed at program exit. Start and link
  // costs therefore fall in the first benchmark's setup, outside its timed loop, and tasks added
  // by one benchmark stay in the engine until removed.
  static BenchEngine& Get() {
    static BenchEngine engine;
    return engine;
  }
  // A valid port is not enough: the engine may be up while "link" or "link_connection" was
  // refused.
  bool ok() const { return port_ > 0 && linked_; }
  const std::string& folder() const { return folder_; }

  // One command through the engine's port; false when it failed or
  // answered with "error".
  bool Send(const PObject& request, PObject* reply_out = nullptr) const {
    // A new sender connects for every command, so each measured time includes making the
    // connection.
    IPCSender sender;
    PObject reply;
    if (sender.connect(port_) != 0 || sender.send(request, true, reply) != 0) return false;
    // The reply is handed out even if it holds "error"; after a failed connect or send, reply_out
    // is left untouched.
    if (reply_out != nullptr) *reply_out = reply;
    return reply.hasMember("ack") && !reply.hasMember("error");
  }
  bool SendJson(const std::string& json) const {
    PObject request;
    std::string error;
    return ParseJsonToPObject(json, &request, &error) == 0 && Send(request);
  }

  // A task's folders: "<name>/local", "<name>/config" with empty filters.
  std::string TaskFolders(const std::string& name) const {
    const std::string base = folder_ + "/" + name;
    fs::create_directories(base + "/local");
    fs::create_directories(base + "/config/conf");
    // Opening the stream creates the file, or empties an existing one, so a repeated call for the
    // same name gives the same folders.
    for (const char* f : {"blacklist.filter", "whitelist.filter", "force-hash-check-list.filter"}) {
      std::ofstream(base + "/config/conf/" + f).flush();
    }
    return base;
  }
  PObject AddSession(uint64_t sess, const std::string& base) const {
    PObject request;
    request["action"] = "add_session";
    request["session_id"] = sess;
    // Must equal the id that the constructor gives to "link_connection".
    request["connection_id"] = uint64_t{1};
    request["view_id"] = uint64_t{7};
    request["config_path"] = ustring(base + "/config");
    request["sync_folder"] = ustring(base + "/local");
    return request;
  }

 private:
  BenchEngine() {
    const fs::path base = fs::path(LARKSPAN_BINARY_DIR) / "bench-tmp";
    fs::create_directories(base);
    // mkdtemp overwrites the X characters in place, hence the mutable string. folder_ is set only
    // on success, so the destructor never removes a folder that was not made here.
    std::string tmpl = (base / "session-commands-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) return;
    folder_ = tmpl;
    if (!standin_.ok_) return;
    harness_ = std::make_unique<larkspan::testing::EngineHarness>(folder_);
    larkspan::testing::WriteFileBytes(folder_ + "/levels", "");
    larkspan::testing::WriteFileBytes(folder_ + "/system.filter", "");
    larkspan::testing::WriteFileBytes(folder_ + "/system.filter-v4150", "");
    if (harness_->StartGui() <= 0) return;
    harness_->WriteConfig("log_level_file_path=" + folder_ + "/levels\ncert_path=" + standin_.server_.cert_path() +
                          "\nfilter_db_path=" + folder_ + "/filter.sqlite\nfstat_db_path=" + folder_ +
                          "/file-status.sqlite\nsystem_filter_path=" + folder_ + "/system.filter\n");
    if (!harness_->StartEngine()) return;
    port_ = harness_->WaitForDaemonPort();
    if (port_ <= 0) return;
    const ConnectionInfo info = standin_.Record(1);
    PObject link;
    link["action"] = "link";
    link["device_uuid"] = "8d0f3c1e-5b7a-4c2e-9f10-3a6b2d4e5f60";
    PObject conn;
    conn["action"] = "link_connection";
    conn["connection_id"] = uint64_t{1};
    conn["server_name"] = "127.0.0.1";
    conn["server_ip"] = "127.0.0.1";
    conn["server_port"] = static_cast<uint64_t>(info.server_port);
    conn["connection_mode"] = static_cast<uint64_t>(info.c_mode);
    conn["bh_id"] = info.bh_id;
    conn["find_connection"] = uint64_t{0};
    conn["use_ssl"] = uint64_t{1};
    conn["session"] = info.session;
    conn["username"] = "alice";
    conn["package_major"] = uint64_t{4};
    conn["package_minor"] = uint64_t{2};
    conn["package_version"] = uint64_t{4421};
    // The connection is sent only once "link" has succeeded.
    linked_ = Send(link) && Send(conn);
  }
  // The order matters: the engine is asked to stop, the harness is released, and only then is the
  // folder with its databases and configuration deleted. standin_ is a member, so its server
  // outlives this body. The error_code overload keeps a failed removal from throwing out of a
  // destructor.
  ~BenchEngine() {
    if (port_ > 0) (void)SendJson(R"({"action":"stop"})");
    harness_.reset();
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
  }

  benchstandin::Standin standin_;
  std::string folder_;
  std::unique_ptr<larkspan::testing::EngineHarness> harness_;
  int port_ = -1;
  bool linked_ = false;
};

void BM_AddSessionOfTenThousandFiles(benchmark::State& state) {
  BenchEngine& engine = BenchEngine::Get();
  if (!engine.ok()) {
    state.SkipWithError("the engine did not start or link");
    return;
  }
  const std::string base = engine.TaskFolders("big");
  for (int d = 0; d < kFolders; ++d) {
    // Spreads the folders over ten parents of 100 each: d = 257 gives "d2/f257".
    const std::string folder = base + "/local/d" + std::to_string(d / 100) + "/f" + std::to_string(d);
    fs::create_directories(folder);
    for (int f = 0; f < kFilesPerFolder; ++f) std::ofstream(folder + "/file" + std::to_string(f)).flush();
  }
  const PObject request = engine.AddSession(1, base);
  for (auto _ : state) {
    // A second creation of the same task ends its earlier watch first.
    if (!engine.Send(request)) {
      state.SkipWithError("add_session failed");
      return;
    }
  }
  (void)engine.SendJson(R"({"action":"remove_session","session_id":1})");
}
// The fixed count keeps the library from calling the function again to find a suitable number of
// iterations, which would repeat the file setup. Real time is used because this thread mostly
// waits for the engine's reply.
BENCHMARK(BM_AddSessionOfTenThousandFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_PauseResumeWithFullPool(benchmark::State& state) {
  BenchEngine& engine = BenchEngine::Get();
  if (!engine.ok()) {
    state.SkipWithError("the engine did not start or link");
    return;
  }
  // Task 2 stays paused and holds the events; task 3 is paused and resumed.
  if (!engine.Send(engine.AddSession(2, engine.TaskFolders("pooled"))) ||
      !engine.Send(engine.AddSession(3, engine.TaskFolders("switched")))) {
    state.SkipWithError("add_session failed");
    return;
  }
  PObject inject;
  inject["action"] = "add_event";
  inject["session_id"] = uint64_t{2};
  inject["type"] = "upload";
  inject["file_type"] = "file";
  for (int i = 0; i < kPooledEvents; ++i) {
    // Each path is distinct, with 1000 files to a folder: i = 12345 gives "/d12/file12345". Only
    // the path changes between requests.
    inject["path"] = ustring("/d" + std::to_string(i / 1000) + "/file" + std::to_string(i));
    if (!engine.Send(inject)) {
      state.SkipWithError("add_event failed");
      return;
    }
  }
  PObject pause;
  pause["action"] = "pause";
  pause["session_id"] = uint64_t{3};
  PObject resume = pause;
  resume["action"] = "resume";
  // One iteration is both commands, so the reported time covers the pair. Ending on "resume" lets
  // the next iteration start from a running task.
  for (auto _ : state) {
    if (!engine.Send(pause) || !engine.Send(resume)) {
      state.SkipWithError("pause or resume failed");
      return;
    }
  }
  (void)engine.SendJson(R"({"action":"remove_session","session_id":0})");
}
BENCHMARK(BM_PauseResumeWithFullPool)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
