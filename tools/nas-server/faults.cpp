/*
 * Turns "key=value" text into the fields of a FaultPlan. Apply splits one assignment, picks the
 * field by exact key or by a dotted prefix whose rest names the action, and hands a key it does
 * not know to the session plan. ApplyFile reads a whole file first and then feeds its lines to
 * Apply in order, so a later line for the same key replaces an earlier one. It stops at a bad line
 * with the lines before it already applied, which is why CurrentFaults runs it on a copy and drops
 * that copy on -1.
 */
#include "tools/nas-server/faults.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/platform/fs.h"

namespace nas {
namespace {

// Strict: the whole text must be one number within min and max, both included, and *out is written
// on success alone.
bool ParseNumber(const std::string& text, int64_t min, int64_t max, int64_t* out) {
  if (text.empty()) return false;
  // strtoll sets errno on overflow but does not clear it. Without the check, an overflowing value
  // would come back as the largest long long and pass where max is INT64_MAX.
  errno = 0;
  char* end = nullptr;
  // Base 0 takes the base from the prefix: "0x10" is 16, "010" is 8 and "10" is 10.
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  *out = v;
  return true;
}

}  // namespace

int FaultPlan::Apply(const std::string& assignment) {
  // The first '=' splits, so a value may hold more of them: "profile_digest=a=b" stores "a=b".
  const size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) return -1;
  const std::string key = assignment.substr(0, eq);
  const std::string value = assignment.substr(eq + 1);
  int64_t n = 0;
  // In the tests below, rfind(prefix, 0) matches at the start of the key alone, and the size check
  // asks for a non-empty action: "keepalives." has 11 characters, fails "> 11" and ends up at
  // session.Apply.
  if (key == "keepalives") {
    if (!ParseNumber(value, 0, 1000000, &n)) return -1;
    keepalives = static_cast<int>(n);
  } else if (key.rfind("keepalives.", 0) == 0 && key.size() > 11) {
    if (value == "forever") {
      // The number range starts at 0, so a typed -1 is refused and this word is the one way to ask
      // for no end.
      n = kKeepAlivesForever;
    } else if (!ParseNumber(value, 0, 1000000, &n)) {
      return -1;
    }
    keepalives_for_action[key.substr(11)] = n;
  } else if (key == "keepalive_interval_ms") {
    if (!ParseNumber(value, 0, 600000, &n)) return -1;
    keepalive_interval_ms = static_cast<int>(n);
  } else if (key == "keepalive_array") {
    if (!ParseNumber(value, 0, 10000000, &n)) return -1;
    keepalive_array = static_cast<uint64_t>(n);
  } else if (key == "keepalive_binary") {
    if (!ParseNumber(value, 0, INT64_MAX, &n)) return -1;
    keepalive_binary = static_cast<uint64_t>(n);
  } else if (key.rfind("reply_bulk.", 0) == 0 && key.size() > 11) {
    if (!ParseNumber(value, 0, INT64_MAX, &n)) return -1;
    reply_bulk_for_action[key.substr(11)] = static_cast<uint64_t>(n);
  } else if (key.rfind("hold_after_bytes.", 0) == 0 && key.size() > 17) {
    if (!ParseNumber(value, 0, INT64_MAX, &n)) return -1;
    // An entry of 0 still counts: SendReply looks for the key's presence and then holds before the
    // first byte.
    hold_after_bytes_for_action[key.substr(17)] = n;
  } else if (key == "reply_without_type") {
    if (!ParseNumber(value, 0, 1, &n)) return -1;
    reply_without_type = n != 0;
  } else if (key.rfind("error.", 0) == 0 && key.size() > 6) {
    if (!ParseNumber(value, 0, 0xFFFFFFFFLL, &n)) return -1;
    // The rest of the key may be "list:/a"; Serve looks for the bare action first, then for action
    // and path joined by ':'.
    error_for_action[key.substr(6)] = static_cast<unsigned>(n);
  } else if (key.rfind("cut_request.", 0) == 0 && key.size() > 12) {
    if (!ParseNumber(value, 0, INT64_MAX, &n)) return -1;
    cut_request_for_action[key.substr(12)] = n;
  } else if (key == "hash_offload") {
    if (!ParseNumber(value, 0, 1, &n)) return -1;
    hash_offload = n != 0;
  } else if (key == "signature_offload") {
    if (!ParseNumber(value, 0, 1, &n)) return -1;
    signature_offload = n != 0;
  } else if (key == "delay_ms") {
    if (!ParseNumber(value, 0, 600000, &n)) return -1;
    delay_ms = static_cast<int>(n);
  } else if (key.rfind("delay_ms.", 0) == 0 && key.size() > 9) {
    if (!ParseNumber(value, 0, 600000, &n)) return -1;
    delay_ms_for_action[key.substr(9)] = static_cast<int>(n);
  } else if (key == "receive_bytes_per_second") {
    if (!ParseNumber(value, 0, INT64_MAX, &n)) return -1;
    receive_bytes_per_second = static_cast<uint64_t>(n);
  } else if (key == "send_bytes_per_second") {
    if (!ParseNumber(value, 0, INT64_MAX, &n)) return -1;
    send_bytes_per_second = static_cast<uint64_t>(n);
  } else if (key == "drop_after_bytes") {
    if (!ParseNumber(value, -1, INT64_MAX, &n)) return -1;
    drop_after_bytes = n;
  } else if (key.rfind("drop_after_bytes.", 0) == 0 && key.size() > 17) {
    if (!ParseNumber(value, -1, INT64_MAX, &n)) return -1;
    // -1 is useful here: SendReply takes this entry in place of drop_after_bytes, so it exempts
    // one action from a general cut.
    drop_after_bytes_for_action[key.substr(17)] = n;
  } else if (key.rfind("bad_paths.", 0) == 0 && key.size() > 10) {
    if (!ParseNumber(value, 0, 1, &n)) return -1;
    bad_paths[key.substr(10)] = n != 0;
  } else if (key == "twin_folders") {
    if (!ParseNumber(value, 0, 1, &n)) return -1;
    twin_folders = n != 0;
  } else if (key == "stored_at_file_time") {
    if (!ParseNumber(value, 0, 1, &n)) return -1;
    stored_at_file_time = n != 0;
  } else if (key == "pull_page_size") {
    if (!ParseNumber(value, 1, 100000, &n)) return -1;
    pull_page_size = static_cast<size_t>(n);
  } else if (key == "download_delta") {
    if (value != "off" && value != "rdiff" && value != "corrupt") return -1;
    download_delta = value;
  } else if (key == "hold") {
    if (!ParseNumber(value, 0, 1, &n)) return -1;
    hold = n != 0;
  } else if (key == "drop_first") {
    if (!ParseNumber(value, 0, 1000000, &n)) return -1;
    drop_first = static_cast<int>(n);
  } else if (key.rfind("omit.", 0) == 0 && key.size() > 5) {
    std::vector<std::string> members;
    size_t start = 0;
    // "<=" gives a trailing comma one more turn, which finds an empty name and fails. "A,B" has
    // size 3: the commas are taken at 1 and 3, then start is 4 and the loop ends.
    while (start <= value.size()) {
      const size_t comma = std::min(value.find(',', start), value.size());
      if (comma == start) return -1;  // an empty member name
      members.push_back(value.substr(start, comma - start));
      start = comma + 1;
    }
    // Stored once the whole list has parsed, so a bad list leaves the old one in place; a good one
    // replaces it.
    omit_for_action[key.substr(5)] = std::move(members);
  } else if (key == "profile_digest") {
    profile_digest = value;
  } else if (key == "profile_changed") {
    if (!ParseNumber(value, 0, 1, &n)) return -1;
    profile_changed = n != 0;
  } else if (key.rfind("binary_member.", 0) == 0 && key.size() > 14) {
    if (!ParseNumber(value, 0, INT64_MAX, &n)) return -1;
    binary_member_for_action[key.substr(14)] = static_cast<uint64_t>(n);
  } else if (key == "download_bytes") {
    if (!ParseNumber(value, -1, INT64_MAX, &n)) return -1;
    download_bytes = n;
  } else if (key == "working_folder_records") {
    if (!ParseNumber(value, 0, 1, &n)) return -1;
    working_folder_records = n != 0;
  } else if (key == "announce_size") {
    if (!ParseNumber(value, -1, INT64_MAX, &n)) return -1;
    announce_size = n;
  } else if (key == "long_poll_hold_ms") {
    if (!ParseNumber(value, 0, 3600000, &n)) return -1;
    long_poll_hold_ms = n;
  } else {
    return session.Apply(key, value);
  }
  return 0;
}

// An entry of 0 also wins: with keepalives=3 and keepalives.list=0, "list" gets none and other
// actions get 3.
int64_t FaultPlan::KeepAlivesFor(const std::string& action) const {
  const auto it = keepalives_for_action.find(action);
  return it != keepalives_for_action.end() ? it->second : keepalives;
}

// The size is part of the name, so requests for the same size share one file: 4096 gives
// "fault-files/zeros-4096".
std::string FaultFileOf(const std::string& data_dir, uint64_t bytes) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(data_dir) / "fault-files";
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path path = folder / ("zeros-" + std::to_string(bytes));
  if (!std::filesystem::exists(path, ec)) {
    // resize_file needs an existing file, so an empty one is made first. A folder or file that
    // could not be made shows up as its error.
    std::ofstream(path).close();
    std::filesystem::resize_file(path, bytes, ec);
    if (ec) return "";
  }
  return path.string();
}

int FaultPlan::ApplyFile(const std::string& path) {
  // Read for every request, and mostly absent: plain system calls, one
  // failing open when there is no file.
  platform::FileHandle file;
  if (file.OpenRegularForRead(path) != 0) return 0;
  std::string text;
  char buffer[4096];
  for (;;) {
    const int64_t n = file.Read(buffer, sizeof buffer);
    // Nothing has been parsed yet, so a failed read leaves the plan as a missing file would.
    if (n < 0) return 0;
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // '#' counts in the first column alone: "delay_ms=5 # slow" reaches Apply and fails as a bad
    // number.
    if (line.empty() || line[0] == '#') continue;
    if (Apply(line) != 0) return -1;
  }
  return 0;
}

}  // namespace nas
