/*
 * Loads a settings file in three stages: the file's kind, owner and mode are checked, then its
 * text is parsed, then the values of the keys found are converted and range-checked. Values gather
 * in a local object that replaces the caller's only after the last check, so a failure at any
 * stage leaves the caller with the defaults set at the start.
 */
#include "larkspan-vss/service-settings.h"

#include <cerrno>
#include <cstdlib>

#include "larkspan-vss/lib/service-log.h"
#include "lib/config-reader.h"
#include "lib/platform/fs.h"
#include "lib/platform/shared-memory.h"

namespace vss {
namespace {

// Decimal digits only, within [min, max].
bool ParseNumber(const std::string& text, int64_t min, int64_t max, int64_t* out) {
  // Any 18-digit number fits in int64_t, so strtoll cannot overflow below. Leading zeros count
  // towards the 18.
  if (text.empty() || text.size() > 18) return false;
  // Signs, spaces and suffixes are refused here; strtoll alone would accept "-1" and read "10x" as
  // 10.
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const int64_t value = std::strtoll(text.c_str(), nullptr, 10);
  if (value < min || value > max) return false;
  *out = value;
  return true;
}

}  // namespace

int ReadServiceSettings(const std::string& path, ServiceSettings* out) {
  *out = ServiceSettings();
  platform::NodeInfo info;
  const int found = platform::StatFollow(path, &info);
  // Only the default path may be absent. A missing file at any other path falls through to the
  // error below.
  if (found == -ENOENT && path == kDefaultSettingsPath) return 0;
  if (found != 0 || info.kind != platform::NodeKind::kRegular) {
    VSS_LOG("Fail to read settings '%s'\n", path.c_str());
    return -1;
  }
  // Octal 022 covers the write bits of group and others: 0644 passes, 0620 and 0602 do not.
  if ((info.uid != 0 && info.uid != platform::CurrentUserId()) || (info.mode & 022) != 0) {
    VSS_LOG("Settings '%s' may be changed by other users; not read\n", path.c_str());
    return -1;
  }
  Config config;
  if (config.read(ustring(path)) != 0) {
    VSS_LOG("Fail to read settings '%s'\n", path.c_str());
    return -1;
  }
  ServiceSettings settings;
  bool valid = true;
  auto text = [&](const char* key) { return config[ustring(key)].str(); };
  auto has = [&](const char* key) { return config.store.count(ustring(key)) != 0; };
  if (has("state_folder")) {
    settings.state_folder = text("state_folder");
    if (settings.state_folder.empty() || settings.state_folder[0] != '/') valid = false;
  }
  if (has("allowed_uids")) {
    settings.every_user = false;
    const std::string list = text("allowed_uids");
    size_t start = 0;
    // With "0,1000" the pieces start at 0 and 2, and start = 7 then ends the loop. The <= matters
    // for "1000,": start = 5 equals the size, so the empty last piece is still parsed and refused,
    // as is an empty list.
    while (start <= list.size()) {
      size_t end = list.find(',', start);
      if (end == std::string::npos) end = list.size();
      int64_t uid = 0;
      // The upper limit is below the largest uint32_t, so the cast below loses nothing.
      if (!ParseNumber(list.substr(start, end - start), 0, 0xfffffffe, &uid)) {
        valid = false;
        break;
      }
      settings.allowed_uids.push_back(static_cast<uint32_t>(uid));
      start = end + 1;
    }
  }
  int64_t number = 0;
  if (has("max_snapshots_per_uid")) {
    // Once valid is false no further number is parsed and `number` keeps an older value; that does
    // no harm, as these settings are then dropped.
    valid = valid && ParseNumber(text("max_snapshots_per_uid"), 1, 1000, &number);
    settings.max_snapshots_per_uid = static_cast<size_t>(number);
  }
  if (has("first_port")) {
    valid = valid && ParseNumber(text("first_port"), 1, 65535, &number);
    settings.first_port = static_cast<int>(number);
  }
  if (has("mapped_name")) settings.mapped_name = text("mapped_name");
  if (has("block_folder")) {
    settings.block_folder = text("block_folder");
    if (settings.block_folder.empty() || settings.block_folder[0] != '/') valid = false;
  }
  if (has("provider")) {
    const std::string provider = text("provider");
    if (provider == "fake") {
      settings.fake_provider = true;
    } else if (provider != "auto") {
      valid = false;
    }
  }
  if (has("fake_fail_takes")) {
    valid = valid && ParseNumber(text("fake_fail_takes"), 0, 1000000, &number);
    settings.fake.fail_takes = static_cast<int>(number);
  }
  if (has("fake_fail_removes")) {
    valid = valid && ParseNumber(text("fake_fail_removes"), 0, 1000000, &number);
    settings.fake.fail_removes = static_cast<int>(number);
  }
  settings.fake.destination = text("fake_destination");
  settings.fake.take_gate = text("fake_take_gate");
  settings.fake.journal = text("fake_journal");
  if (!valid) {
    VSS_LOG("Settings '%s' hold an invalid value\n", path.c_str());
    return -1;
  }
  *out = std::move(settings);
  return 0;
}

}  // namespace vss
