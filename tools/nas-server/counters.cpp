#include "tools/nas-server/counters.h"

#include <fcntl.h>

#include <cstdio>

#include "lib/platform/fs.h"

namespace nas {

void ServerCounters::CountConnection() {
  std::lock_guard<std::mutex> lock(mu_);
  ++counts_.accepted_connections;
}

void ServerCounters::CountTlsHandshake(bool resumed) {
  std::lock_guard<std::mutex> lock(mu_);
  ++counts_.tls_handshakes;
  counts_.tls_resumed += resumed ? 1 : 0;
}

void ServerCounters::CountPasswordCheck() {
  std::lock_guard<std::mutex> lock(mu_);
  ++counts_.password_checks;
}

void ServerCounters::CountRequest(const std::string& action, int command, const std::string& body_flags) {
  std::lock_guard<std::mutex> lock(mu_);
  ++counts_.requests[action];
  ++counts_.commands[command];
  ++counts_.requests_by_command[action + "." + std::to_string(command)];
  counts_.body_flags[action] = body_flags;
}

void ServerCounters::AddBytes(const std::string& action, uint64_t in, uint64_t out) {
  std::lock_guard<std::mutex> lock(mu_);
  counts_.bytes_in += in;
  counts_.bytes_out += out;
  if (!action.empty()) {
    counts_.bytes_in_by_action[action] += in;
    counts_.bytes_out_by_action[action] += out;
  }
}

void ServerCounters::AddStoredBytes(uint64_t n) {
  std::lock_guard<std::mutex> lock(mu_);
  counts_.stored_bytes += n;
}

void ServerCounters::AddFileBytes(const std::string& action, uint64_t n) {
  std::lock_guard<std::mutex> lock(mu_);
  counts_.file_bytes_by_action[action] += n;
}

void ServerCounters::SetDeviceUuid(const std::string& uuid) {
  std::lock_guard<std::mutex> lock(mu_);
  counts_.last_device_uuid = uuid;
}

void ServerCounters::BeginLongPoll(const PObject& request) {
  PObject kept = request;
  if (kept.isMap()) kept.asMap().erase("session");
  std::lock_guard<std::mutex> lock(mu_);
  ++counts_.held_long_polls;
  counts_.last_long_poll = std::move(kept);
}

void ServerCounters::EndLongPoll() {
  std::lock_guard<std::mutex> lock(mu_);
  if (counts_.held_long_polls > 0) --counts_.held_long_polls;
}

ServerCounters::Snapshot ServerCounters::Get() {
  std::lock_guard<std::mutex> lock(mu_);
  return counts_;
}

int ServerCounters::WriteFile(const std::string& path) {
  std::string text;
  auto line = [&text](const std::string& key, const std::string& value) {
    text += key;
    text += '=';
    text += value;
    text += '\n';
  };
  auto count = [&line](const std::string& key, uint64_t n) { line(key, std::to_string(n)); };
  // Held across the write: one writer at a time owns the temporary file,
  // and a later set of counts never lands before an earlier one. The
  // counts' own lock is held only while they are read: requests of other
  // connections count on meanwhile.
  std::lock_guard<std::mutex> file_lock(file_mu_);
  std::unique_lock<std::mutex> lock(mu_);
  text.reserve(4096);
  count("accepted_connections", counts_.accepted_connections);
  count("password_checks", counts_.password_checks);
  count("tls_handshakes", counts_.tls_handshakes);
  count("tls_resumed", counts_.tls_resumed);
  count("bytes_in", counts_.bytes_in);
  count("bytes_out", counts_.bytes_out);
  count("stored_bytes", counts_.stored_bytes);
  for (const auto& [action, n] : counts_.bytes_in_by_action) count("bytes_in." + action, n);
  for (const auto& [action, n] : counts_.bytes_out_by_action) count("bytes_out." + action, n);
  for (const auto& [action, n] : counts_.file_bytes_by_action) count("file_bytes." + action, n);
  for (const auto& [action, n] : counts_.requests) count("requests." + action, n);
  for (const auto& [command, n] : counts_.commands) count("commands." + std::to_string(command), n);
  for (const auto& [key, n] : counts_.requests_by_command) count("requests." + key, n);
  for (const auto& [action, flags] : counts_.body_flags) line("body_flags." + action, flags);
  line("last_device_uuid", counts_.last_device_uuid);
  count("held_long_polls", counts_.held_long_polls);
  lock.unlock();
  // Written whole under a temporary name and put in the file's place, so a
  // reader sees one complete set; nothing is synced (a test's file). Plain
  // system calls: the file is rewritten for about every request, so the
  // replacement must not cost a disk write each time either, which would
  // weigh on the store's own syncs on the same disk.
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  platform::FileHandle file(fd);
  if (file.WriteAll(text.data(), text.size()) != 0 || file.Close() != 0) return -1;
  return platform::RenameReplaceWithoutWriteback(temporary, path) == 0 ? 0 : -1;
}

ServerCounters::~ServerCounters() { StopPublishing(); }

void ServerCounters::StartPublishing(const std::string& path) {
  std::lock_guard<std::mutex> lock(publish_mu_);
  if (publisher_.joinable()) return;
  publish_path_ = path;
  publish_stop_ = false;
  publisher_ = std::thread([this] { PublishLoop(); });
}

void ServerCounters::WriteOnce(std::unique_lock<std::mutex>& lock) {
  if (writing_) {
    const uint64_t running = written_;
    write_done_cv_.wait(lock, [&] { return !writing_ || written_ != running; });
    return;
  }
  writing_ = true;
  // Every publication asked for so far counted before this point, so the
  // write that begins now holds them all.
  const uint64_t target = asked_;
  const std::string path = publish_path_;
  lock.unlock();
  // No file named yet (never started): nothing to bring up to date.
  if (!path.empty()) (void)WriteFile(path);
  lock.lock();
  writing_ = false;
  if (target > written_) written_ = target;
  write_done_cv_.notify_all();  // with nobody waiting, it wakes nothing
}

void ServerCounters::Publish(bool wait) {
  std::unique_lock<std::mutex> lock(publish_mu_);
  const uint64_t mine = ++asked_;
  if (!publisher_.joinable()) {
    // No writer: at once, whatever `wait` says.
    while (written_ < mine) WriteOnce(lock);
    return;
  }
  if (!wait) {
    // Within its pause the writer thread writes this one when the pause
    // ends, unless a request's write covers it first.
    if (loop_idle_) loop_cv_.notify_one();
    return;
  }
  while (written_ < mine) WriteOnce(lock);
}

void ServerCounters::PublishLoop() {
  std::unique_lock<std::mutex> lock(publish_mu_);
  for (;;) {
    loop_idle_ = true;
    loop_cv_.wait(lock, [&] { return publish_stop_ || asked_ > written_; });
    loop_idle_ = false;
    if (!publish_stop_) {
      // A waiting caller's write within the pause covers this one: the
      // pause runs out and finds nothing left (only the stop ends it early).
      loop_cv_.wait_for(lock, kLazyPublishMs, [&] { return publish_stop_; });
    }
    if (asked_ > written_) WriteOnce(lock);
    if (publish_stop_ && asked_ <= written_) return;
  }
}

void ServerCounters::StopPublishing() {
  std::thread publisher;
  {
    std::lock_guard<std::mutex> lock(publish_mu_);
    publish_stop_ = true;
    publisher.swap(publisher_);
  }
  loop_cv_.notify_all();
  if (publisher.joinable()) publisher.join();
}

}  // namespace nas
