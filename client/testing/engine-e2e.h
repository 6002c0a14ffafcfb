// End-to-end harness of a backup: the real stand-in NAS program
// (nas-server) on 127.0.0.1 with a fresh data folder and one account, the
// real engine (larkspan-daemon) with engine-ctl as the GUI's listener (an
// EngineHarness), linked to the stand-in as larkspan-ui links it, and
// backup tasks whose folders lie under the build tree (the engine refuses
// /tmp and RAM disks).
//
// A test's road:
//   EngineE2E e2e(dir.path());            // a TempDir of the test
//   e2e.StartNas();                        // faults: StartNas({"build=3999"})
//   e2e.StartEngine();                     // GUI listener, engine, "link"
//   e2e.LinkConnection(1);                 // nas-client link-info + link_connection
//   const std::string task = e2e.AddTask(11, 1, "docs");   // one-way upload
//   e2e.Resume(11);
//   ... write below e2e.Local("docs") ...
//   EXPECT_TRUE(e2e.WaitIdle(11));
//   EXPECT_EQ(e2e.DiffWithExport("docs"), "");
//   EXPECT_LT(e2e.Counter("bytes_in.upload"), ...);
//
// The session of the stand-in reaches the engine through a file of mode
// 0600 (`nas-client link-info`, `engine-ctl ... --with FILE`), never a
// command line. Waits have ceilings that only guard against a hang. One
// harness is driven by one thread; the destructor stops the engine and
// the stand-in.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/testing/engine-harness.h"
#include "lib/platform/child-process.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/file-bytes.h"
#include "tools/engine-ctl/pobject-json.h"

namespace larkspan::testing {

class EngineE2E {
 public:
  // The ceiling of a wait for a backup to finish (a 100 MiB file on a slow
  // machine included).
  static constexpr int kIdleCeilingMs = 120000;
  // How long a task must stay "uptodate", with the stand-in's counters
  // unchanged, to count as idle: longer than the engine's delay before it
  // takes up a change.
  static constexpr int kQuietMs = 1500;
  static constexpr char kUser[] = "demo";
  static constexpr uint64_t kHomeView = 1;  // the first account's home view

  // `root` exists, lies under the build tree and belongs to this harness.
  explicit EngineE2E(const std::string& root)
      : root_(std::filesystem::weakly_canonical(root).string()), engine_(MakeFolder(root_ + "/engine")) {}
  EngineE2E(const EngineE2E&) = delete;
  EngineE2E& operator=(const EngineE2E&) = delete;
  ~EngineE2E() {
    StopEngine();
    StopNas();
  }

  const std::string& root() const { return root_; }
  EngineHarness& engine() { return engine_; }
  std::string nas_data() const { return root_ + "/nas"; }
  int nas_port() const { return nas_port_; }
  // The stand-in's process id while it runs, else -1.
  int nas_pid() const { return nas_ != nullptr ? static_cast<int>(nas_->pid()) : -1; }
  // The account's password; set_password before the first StartNas gives
  // the account another one.
  const std::string& password() const { return password_; }
  void set_password(const std::string& password) { password_ = password; }

  // --- The stand-in ---

  // Makes the stand-in's data folder with the account kUser (first run
  // only) and starts nas-server on a port the kernel picks, with `faults`
  // ("key=value", as --fault takes them) and `args` (more options, e.g.
  // "--port" N, "--cert" FILE "--key" FILE). True once it listens.
  bool StartNas(const std::vector<std::string>& faults = {}, const std::vector<std::string>& args = {}) {
    MakeFolder(nas_data());
    if (!std::filesystem::exists(nas_data() + "/accounts.conf")) {
      platform::ProgramResult added;
      if (platform::RunProgram({EngineHarness::Program("nas-server"), "--data", nas_data(), "--add-user", kUser},
                               password() + "\n", &added) != 0 ||
          added.exit_code != 0) {
        return false;
      }
    }
    // The stand-in runs until its standard input ends: a FIFO it holds open
    // for reading and writing never ends.
    const std::string fifo = root_ + "/nas.stdin";
    if (!std::filesystem::exists(fifo)) {
      platform::ProgramResult made;
      if (platform::RunProgram({"mkfifo", "-m", "600", fifo}, "", &made) != 0 || made.exit_code != 0) return false;
    }
    std::string command = Quote(EngineHarness::Program("nas-server")) + " --data " + Quote(nas_data());
    for (const std::string& f : faults) command += " --fault " + Quote(f);
    for (const std::string& a : args) command += " " + Quote(a);
    // Its output goes to files, so that no pipe left unread can stall it.
    const std::string out = root_ + "/nas.out";
    WriteFileBytes(out, "");
    nas_ = std::make_unique<platform::testing::ChildProcess>();
    if (!nas_->Start(command + " 0<>" + Quote(fifo) + " >" + Quote(out) + " 2>>" + Quote(root_ + "/nas.err"))) {
      return false;
    }
    nas_port_ = 0;
    (void)Eventually(
        [&] {
          const std::string text = ReadFileBytes(out);
          if (text.rfind("port ", 0) == 0 && text.find('\n') != std::string::npos) {
            nas_port_ = std::atoi(text.c_str() + 5);
          }
          return nas_port_ > 0;
        },
        EngineHarness::kCeilingMs);
    return nas_port_ > 0;
  }

  // Ends the stand-in (its data folder stays, for a restart or an export).
  void StopNas() {
    if (nas_ == nullptr) return;
    int status = 0;
    if (nas_->Signal(SIGTERM)) (void)nas_->WaitWithin(EngineHarness::kCeilingMs, &status);
    nas_.reset();
  }

  // Replaces the stand-in's faults.conf, read before every request.
  void Faults(const std::string& text) { WriteFileBytes(nas_data() + "/faults.conf", text); }

  // The stand-in's counters now (its stats.conf, rewritten after every
  // request): bytes_in, bytes_in.<action>, file_bytes.<action>,
  // requests.<action>, commands.<n>, requests.<action>.<n>, ...
  std::map<std::string, std::string> Counters() const {
    std::map<std::string, std::string> counters;
    std::istringstream in(ReadFileBytes(nas_data() + "/stats.conf"));
    std::string line;
    while (std::getline(in, line)) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) counters[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return counters;
  }
  // One numeric counter; 0 when the stand-in has not counted it.
  uint64_t Counter(const std::string& key) const {
    const auto counters = Counters();
    const auto it = counters.find(key);
    return it == counters.end() ? 0 : std::strtoull(it->second.c_str(), nullptr, 10);
  }

  // Writes the newest tree of `view` below `out` (made fresh) with
  // `nas-server --export`; "" or what went wrong.
  std::string Export(const std::string& out, uint64_t view = kHomeView) const {
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
    platform::ProgramResult r;
    if (platform::RunProgram({EngineHarness::Program("nas-server"), "--data", nas_data(), "--export",
                              std::to_string(view), out},
                             "", &r) != 0 ||
        r.exit_code != 0) {
      return "export failed: " + r.err;
    }
    return "";
  }

  // `diff -r -x .QuillmarWorkingDirectory` of a task's local folder
  // against a fresh export of the stand-in's store: "" when they are the
  // same, else diff's report (or the export's failure).
  std::string DiffWithExport(const std::string& task, uint64_t view = kHomeView) const {
    const std::string out = root_ + "/export-" + task;
    if (std::string failed = Export(out, view); !failed.empty()) return failed;
    if (!std::filesystem::exists(out)) std::filesystem::create_directories(out);
    platform::ProgramResult r;
    (void)platform::RunProgram({"diff", "-r", "-x", ".QuillmarWorkingDirectory", Local(task), out}, "", &r);
    return r.exit_code == 0 ? std::string() : r.out + r.err + "(diff exit " + std::to_string(r.exit_code) + ")";
  }

  // --- The engine ---

  // Writes the engine's configuration (`extra` lines win), starts the GUI
  // listener and the engine, and links it. The system filter lists hold
  // `system_filter`. True when the engine answered "link" without error.
  bool StartEngine(const std::string& extra = "", const std::string& system_filter = "") {
    setenv("XDG_DATA_HOME", engine_.Path("xdg").c_str(), 1);
    WriteFileBytes(engine_.Path("system.filter"), system_filter);
    WriteFileBytes(engine_.Path("system.filter-v4150"), system_filter);
    if (engine_.ui_port() == 0 && engine_.StartGui() <= 0) return false;
    engine_.WriteConfig("cert_path=" + nas_data() + "/cert.pem\n" + "filter_db_path=" + engine_.Path("filter.sqlite") +
                        "\nfstat_db_path=" + engine_.Path("file-status.sqlite") +
                        "\nsystem_filter_path=" + engine_.Path("system.filter") + "\nworker_count=2\n" + extra);
    WriteFileBytes(engine_.Path("daemon.debug"), log_levels_);
    if (!engine_.StartEngine() || engine_.WaitForDaemonPort() <= 0) return false;
    engine_running_ = true;
    return !Send(R"({"action":"link","device_uuid":"5a1c9e0b-7d2f-4b6a-8e31-c4d5f6a7b8c9"})").hasMember("error");
  }

  // The engine's log levels (its daemon.debug) for the next StartEngine.
  // By default its components and its workers log at DEBUG, which the
  // tests read; larkspan-ui's own template ("client_debug=7" alone) leaves
  // the workers at WARNING.
  void set_log_levels(const std::string& levels) { log_levels_ = levels; }

  // Asks the engine to stop and waits for it; its exit code (-1000: it did
  // not end within the ceiling).
  int StopEngine() {
    if (!engine_running_) return 0;
    engine_running_ = false;
    (void)engine_.Command(R"({"action":"stop"})");
    const int code = engine_.WaitEngineExit();
    if (code == -1000) (void)engine_.SignalEngine(SIGKILL);
    return code;
  }

  // One engine command; its reply parsed (a null object when engine-ctl
  // failed or printed no JSON). `with_file`: a JSON object whose members
  // join the command.
  PObject Send(const std::string& json, const std::string& with_file = "") {
    const platform::ProgramResult r =
        engine_.Command(json, {}, 0, with_file.empty() ? std::vector<std::string>{} : std::vector<std::string>{
                                                                                          "--with", with_file});
    PObject reply;
    std::string error;
    if (r.exit_code != 0 || ParseJsonToPObject(r.out, &reply, &error) != 0) return PObject();
    return reply;
  }
  // The reply's "error", "" when there is none.
  static std::string Error(const PObject& reply) {
    return reply.hasMember("error") ? reply["error"].asString().c_str_utf8() : std::string();
  }

  // Signs in to the stand-in with nas-client (as the GUI would) and links
  // connection `conn_id` to it, directly at 127.0.0.1; `extra` adds
  // members to "link_connection" (",\"k\":v"); `action` "reload_connection"
  // hands a linked connection a new session. "" or the failure.
  std::string LinkConnection(uint64_t conn_id, const std::string& extra = "",
                             const std::string& action = "link_connection") {
    const std::string info = root_ + "/link-" + std::to_string(conn_id) + "-" + std::to_string(link_files_++) + ".json";
    platform::ProgramResult r;
    if (platform::RunProgram({EngineHarness::Program("nas-client"), "--host", "127.0.0.1", "--port",
                              std::to_string(nas_port_), "--user", kUser, "--ca", nas_data() + "/cert.pem",
                              "link-info", info},
                             password() + "\n", &r) != 0 ||
        r.exit_code != 0) {
      return "nas-client link-info failed: " + r.out + r.err;
    }
    const std::string json = "{\"action\":\"" + action + "\",\"connection_id\":" + std::to_string(conn_id) +
                             ",\"server_name\":\"127.0.0.1\",\"server_ip\":\"127.0.0.1\",\"server_port\":" +
                             std::to_string(nas_port_) +
                             ",\"connection_mode\":1,\"find_connection\":false,\"use_ssl\":true" + extra + "}";
    PObject members;
    std::string parse_error;
    if (ParseJsonToPObject(ReadFileBytes(info), &members, &parse_error) == 0) {
      session_ = members["session"].asString().c_str_utf8();
    }
    const PObject reply = Send(json, info);
    std::error_code ec;
    std::filesystem::remove(info, ec);
    if (reply.isNull()) return "no reply to " + action;
    return Error(reply);
  }

  // The session the last LinkConnection handed over (to look for it
  // where it must not appear).
  const std::string& session() const { return session_; }

  // A task's folders: Local(name) (the folder backed up) and
  // root/<name>/config with the three filter lists (Config(name)/conf/).
  std::string Local(const std::string& name) const { return root_ + "/" + name + "/local"; }
  std::string Config(const std::string& name) const { return root_ + "/" + name + "/config"; }

  // Makes the task's folders (Local(name) may already hold files) and adds
  // task `sess_id` on connection `conn_id` for them, one-way upload into
  // the home view's root; `extra` adds members to "add_session" (",\"k\":v"),
  // a "sync_direction" of its own in place of the one-way upload's.
  // "" or the engine's error. The task waits paused until Resume.
  std::string AddTask(uint64_t sess_id, uint64_t conn_id, const std::string& name, const std::string& extra = "") {
    MakeFolder(Local(name));
    MakeFolder(Config(name) + "/conf");
    // The lists a test has not written: no black-listed name, every file
    // admitted (an empty white list admits none), no forced hash check.
    const std::pair<const char*, const char*> kLists[] = {{"blacklist.filter", ""},
                                                          {"whitelist.filter", "[File]\nwhite_ext = \"*\"\n"},
                                                          {"force-hash-check-list.filter", ""}};
    for (const auto& [list, text] : kLists) {
      const std::string path = Config(name) + "/conf/" + list;
      if (!std::filesystem::exists(path)) WriteFileBytes(path, text);
    }
    const PObject reply = Send("{\"action\":\"add_session\",\"session_id\":" + std::to_string(sess_id) +
                               ",\"connection_id\":" + std::to_string(conn_id) +
                               ",\"view_id\":" + std::to_string(kHomeView) + ",\"config_path\":\"" + Config(name) +
                               "\",\"sync_folder\":\"" + Local(name) + "\"" +
                               (extra.find("\"sync_direction\"") == std::string::npos ? ",\"sync_direction\":1" : "") +
                               extra + "}");
    if (reply.isNull()) return "no reply to add_session";
    return Error(reply);
  }

  std::string Resume(uint64_t sess_id) {
    return Error(Send("{\"action\":\"resume\",\"session_id\":" + std::to_string(sess_id) + "}"));
  }
  std::string Pause(uint64_t sess_id) {
    return Error(Send("{\"action\":\"pause\",\"session_id\":" + std::to_string(sess_id) + "}"));
  }

  // The task's entry of "get_status" ("status", "unfinished_files"); a
  // null object when it is not listed.
  PObject TaskStatus(uint64_t sess_id) {
    const PObject status = Send(R"({"action":"get_status"})");
    if (!status["session_list"].isArray()) return PObject();
    for (const PObject& item : status["session_list"].asArray()) {
      if (item["session_id"].asUInt64() == sess_id) return item;
    }
    return PObject();
  }

  // Waits until task `sess_id` is idle: "get_status" shows it "uptodate"
  // for kQuietMs on end while the stand-in's counters stay unchanged.
  // False after `ceiling_ms`.
  bool WaitIdle(uint64_t sess_id, int ceiling_ms = kIdleCeilingMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ceiling_ms);
    auto quiet_since = std::chrono::steady_clock::now();
    std::string last_counters;
    bool was_idle = false;
    while (std::chrono::steady_clock::now() < deadline) {
      const PObject item = TaskStatus(sess_id);
      const bool idle = !item.isNull() && item["status"].asString() == ustring("uptodate");
      const std::string counters = ReadFileBytes(nas_data() + "/stats.conf");
      const auto now = std::chrono::steady_clock::now();
      if (!idle || !was_idle || counters != last_counters) {
        quiet_since = now;
      } else if (now - quiet_since >= std::chrono::milliseconds(kQuietMs)) {
        return true;
      }
      was_idle = idle;
      last_counters = counters;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Polls `done` every 50 ms until it holds; false after `ceiling_ms`.
  template <typename Done>
  static bool Eventually(Done done, int ceiling_ms = kIdleCeilingMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ceiling_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
  }

  // The engine's log so far, as UTF-8.
  std::string Log() const { return engine_.LogText(); }
  // Its last `bytes` bytes (for a failure's report).
  std::string LogTail(size_t bytes) const {
    const std::string log = Log();
    return log.size() > bytes ? log.substr(log.size() - bytes) : log;
  }

  // Runs `sh -c script` with the task's local folder as its working
  // folder (mkdir -p, cp -r, python3 ... as a user would); its result.
  platform::ProgramResult Shell(const std::string& task, const std::string& script) const {
    platform::ProgramResult r;
    (void)platform::RunProgram({"sh", "-c", "cd \"$1\" && " + script, "sh", Local(task)}, "", &r);
    return r;
  }

 private:
  static std::string MakeFolder(const std::string& path) {
    std::filesystem::create_directories(path);
    return path;
  }
  static std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }

  const std::string root_;
  EngineHarness engine_;
  std::unique_ptr<platform::testing::ChildProcess> nas_;
  int nas_port_ = 0;
  bool engine_running_ = false;
  int link_files_ = 0;
  std::string session_;
  std::string password_ = "pw-" + std::to_string(::getpid()) + "-e2e";
  std::string log_levels_ = "client_debug=7\nworker_debug=7\n";
};

}  // namespace larkspan::testing
