/*
 * Answers requests to take and delete snapshots, using plain folder copies made with cp. Start
 * opens a port, publishes its number in the memory block and starts one thread, in which Serve
 * handles one request per connection and Answer fills in the reply. The ids of live copies and the
 * destination override are shared with callers on other threads, so mutex_ guards both. Stop joins
 * the thread before it closes the listener that the thread uses.
 */
#include "tools/vss-standin/vss-standin.h"

#include "lib/platform/child-process.h"
#include "lib/platform/fs.h"

namespace vssstandin {

int VssStandin::Start(const std::string& root, const std::string& mapped_name, int first_port,
                      const std::string& block_folder) {
  Stop();
  root_ = root;
  const int port = listener_.prepare(first_port);
  if (port < 0) return -1;
  IPCListener::Timeout timeout;
  timeout.tv_sec = 0;
  timeout.tv_usec = 100000;
  listener_.setTimeout(timeout);
  block_.SetMappedName(mapped_name);
  block_.SetFolder(block_folder);
  const int32_t value = port;
  if (block_.Create() != 0 || block_.Write(&value, sizeof(value)) != 0) {
    listener_.close();
    return -1;
  }
  // Stop has left stop_ true, so it is cleared before the thread starts; otherwise Serve would
  // return at once.
  stop_ = false;
  thread_ = std::thread([this] { Serve(); });
  return port;
}

void VssStandin::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  listener_.close();
  (void)block_.Close();
}

void VssStandin::SetDestinationOverride(const std::string& destination) {
  std::lock_guard<std::mutex> hold(mutex_);
  destination_override_ = destination;
}

size_t VssStandin::LiveCopies() {
  std::lock_guard<std::mutex> hold(mutex_);
  return copies_.size();
}

void VssStandin::Serve() {
  while (!stop_) {
    if (!listener_.isReady()) continue;
    const int fd = listener_.accept();
    if (fd < 0) continue;
    IPCSender channel;
    if (channel.assign(fd) != 0) continue;
    PObject request;
    if (channel.recv(request) != 0) continue;
    PObject reply;
    Answer(request, &reply);
    (void)channel.send(reply);
  }
}

// The reply starts out as a failure, so every early return below, and an unknown action, reports
// one without further work.
void VssStandin::Answer(const PObject& request, PObject* reply) {
  const std::string action = request["action"].asString().str();
  (*reply)["success"] = false;
  if (action == "take_snapshot") {
    ++takes_;
    if (fail_takes_ > 0) {
      --fail_takes_;
      return;
    }
    const std::string source = request["source"].asString().str();
    platform::NodeInfo info;
    if (source.empty() || source[0] != '/' || platform::StatFollow(source, &info) != 0 ||
        info.kind != platform::NodeKind::kDirectory)
      return;
    // A copy of a tree that holds the copies would copy itself.
    const std::string prefix = source == "/" ? "/" : source + "/";
    if (root_.compare(0, prefix.size(), prefix) == 0) return;
    // The counter goes up before the copy is tried, so a failed take's name is not used for the
    // next one.
    const std::string id = "snap-" + std::to_string(++next_id_);
    const std::string destination = root_ + "/" + id;
    if (platform::MakeDir(destination) != 0) return;
    platform::ProgramResult result;
    // The "/." copies what is in the source, hidden entries included, into the folder just made;
    // without it cp would put the source folder itself inside.
    if (platform::RunProgram({"cp", "-a", "--reflink=auto", "--", source + "/.", destination + "/"}, "", &result) != 0 ||
        result.exit_code != 0) {
      (void)platform::RemoveTree(destination, [](const std::string&, bool, int) {});
      return;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    copies_.insert(id);
    (*reply)["success"] = true;
    (*reply)["snapshot_id"] = id;
    (*reply)["destination"] = destination_override_.empty() ? destination : destination_override_;
    return;
  }
  if (action == "delete_snapshot") {
    ++deletes_;
    const std::string id = request["snapshot_id"].asString().str();
    std::lock_guard<std::mutex> hold(mutex_);
    // Only an id it handed out names a folder, never a path from outside.
    if (copies_.count(id) == 0) return;
    // An id whose folder could not be removed stays in copies_, so the delete can be asked for
    // again.
    if (platform::RemoveTree(root_ + "/" + id, [](const std::string&, bool, int) {}) != 0) return;
    copies_.erase(id);
    (*reply)["success"] = true;
  }
}

}  // namespace vssstandin
