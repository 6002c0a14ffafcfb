#include "tools/nas-server/counters.h"

#include <cstdio>
#include <fstream>

namespace nas {

void ServerCounters::CountConnection() {
  std::lock_guard<std::mutex> lock(mu_);
  ++counts_.accepted_connections;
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
  // Held across the write: one writer at a time owns the temporary file.
  std::lock_guard<std::mutex> lock(mu_);
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << "accepted_connections=" << counts_.accepted_connections << "\n"
        << "password_checks=" << counts_.password_checks << "\n"
        << "bytes_in=" << counts_.bytes_in << "\n"
        << "bytes_out=" << counts_.bytes_out << "\n"
        << "stored_bytes=" << counts_.stored_bytes << "\n";
    for (const auto& [action, n] : counts_.bytes_in_by_action) out << "bytes_in." << action << "=" << n << "\n";
    for (const auto& [action, n] : counts_.bytes_out_by_action) out << "bytes_out." << action << "=" << n << "\n";
    for (const auto& [action, n] : counts_.file_bytes_by_action) out << "file_bytes." << action << "=" << n << "\n";
    for (const auto& [action, n] : counts_.requests) out << "requests." << action << "=" << n << "\n";
    for (const auto& [command, n] : counts_.commands) out << "commands." << command << "=" << n << "\n";
    for (const auto& [key, n] : counts_.requests_by_command) out << "requests." << key << "=" << n << "\n";
    for (const auto& [action, flags] : counts_.body_flags) out << "body_flags." << action << "=" << flags << "\n";
    out << "last_device_uuid=" << counts_.last_device_uuid << "\n"
        << "held_long_polls=" << counts_.held_long_polls << "\n";
    if (!out.flush()) return -1;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : -1;
}

}  // namespace nas
