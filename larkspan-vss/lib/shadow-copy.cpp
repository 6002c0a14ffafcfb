#include "larkspan-vss/lib/shadow-copy.h"

#include <json/json.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <vector>

#include "larkspan-vss/lib/service-log.h"
#include "lib/platform/clock.h"
#include "lib/platform/fs.h"
#include "lib/platform/system-info.h"
#include "lib/platform/user-access.h"
#include "lib/platform/volume.h"

namespace shadowcopy {
namespace {

// The state file lists a few snapshots per user; anything larger is not
// one of ours.
constexpr int64_t kMaxStateBytes = 4 * 1024 * 1024;
// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeAt1970 = 116444736000000000LL;

// The folder of a snapshot: its id without the braces.
std::string FolderOf(const std::string& id) { return id.substr(1, id.size() - 2); }

bool IsPlainAbsolutePath(const std::string& path) {
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return false;
  if (path == "/") return true;
  if (path.back() == '/') return false;
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

int ReadWholeFile(const std::string& path, std::string* out) {
  platform::FileHandle file;
  int rc = file.OpenRegularForRead(path);
  if (rc != 0) return rc;
  std::string text;
  char buffer[65536];
  for (;;) {
    const int64_t n = file.Read(buffer, sizeof(buffer));
    if (n < 0) return static_cast<int>(n);
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (static_cast<int64_t>(text.size()) > kMaxStateBytes) return -EFBIG;
  }
  *out = std::move(text);
  return 0;
}

}  // namespace

void ShadowCopy::Reset() { *this = ShadowCopy(); }

std::string AttributesToString(uint32_t bits) {
  std::string out;
  if (bits & 0x20) out += " Transportable";
  out += (bits & kAttrNoAutoRelease) ? " No_Auto_Release" : " Auto_Release";
  if (bits & kAttrPersistent) out += " Persistent";
  if (bits & kAttrClientAccessible) out += " Client_accessible";
  if (bits & 0x10000) out += " Hardware";
  if (bits & kAttrNoWriters) out += " No_Writers";
  if (bits & 0x80000) out += " Imported";
  if (bits & 0x40000) out += " Plex";
  if (bits & 0x20000) out += " Differential";
  return out;
}

std::string TimestampToString(int64_t file_time) {
  const time_t seconds = static_cast<time_t>((file_time - kFileTimeAt1970) / 10000000);
  struct tm local;
  if (localtime_r(&seconds, &local) == nullptr) return "";
  char text[64];
  std::snprintf(text, sizeof(text), "%d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string NewGuidText() {
  unsigned char b[16];
  if (platform::SystemRandomBytes(b, sizeof(b)) != 0) return "";
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // variant 1
  char text[64];
  std::snprintf(text, sizeof(text), "{%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x}", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

bool IsGuidText(const std::string& text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (size_t i = 1; i < 37; ++i) {
    const char c = text[i];
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

std::string ShadowCopy::ToString() const {
  std::string out = "SnapShot: {\n";
  out += "- id: '" + id + "'\n";
  out += "- set_id: '" + set_id + "'\n";
  out += "- original_vol_name: '" + original_vol_name + "'\n";
  out += "- device_name: '" + device_name + "'\n";
  out += "- provider_id: '" + provider_id + "'\n";
  out += "- create_time: '" + TimestampToString(create_time) + "'\n";
  out += "- attribute: '" + AttributesToString(attribute) + "'\n";
  out += " }";
  return out;
}

ShadowCopyManager::ShadowCopyManager(SnapshotProviders* providers, std::string state_path, size_t max_per_user)
    : providers_(providers), state_path_(std::move(state_path)), max_per_user_(max_per_user) {}

ShadowCopyManager::~ShadowCopyManager() { Clear(); }

void ShadowCopyManager::SetContext(bool with_writer, bool persistent) {
  context_ = 0;
  if (persistent) context_ |= kAttrPersistent | kAttrNoAutoRelease;
  if (!with_writer) context_ |= kAttrNoWriters;
}

bool ShadowCopyManager::HoldsFiles(const std::string& source) {
  // The kernel's own file systems hold no user's files, and copying them
  // reads what is not data (the size of memory from /proc/kcore, say).
  static const char* const kKernelFileSystems[] = {
      "proc",   "sysfs",    "devtmpfs", "devpts",     "cgroup", "cgroup2", "securityfs", "debugfs",
      "tracefs", "bpf",     "pstore",   "configfs",   "fusectl", "mqueue", "hugetlbfs",  "autofs",
      "binfmt_misc", "efivarfs", "selinuxfs", "nsfs", "rpc_pipefs", "nfsd",
  };
  platform::VolumeInfo volume;
  if (platform::VolumeOf(source, &volume) != 0) return false;
  for (const char* type : kKernelFileSystems)
    if (volume.fs_type == type) return false;
  return true;
}

bool ShadowCopyManager::IsMountPoint(const std::string& source) {
  if (!IsPlainAbsolutePath(source)) return false;
  std::vector<std::string> points;
  if (platform::ListMountPoints(&points) != 0) return false;
  for (const std::string& point : points)
    if (point == source) return true;
  return false;
}

int ShadowCopyManager::Recover() {
  platform::NodeInfo info;
  if (platform::StatNoFollow(state_path_, &info) == -ENOENT) {
    state_ok_ = true;
    return 0;
  }
  std::string text;
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in;
  if (ReadWholeFile(state_path_, &text) != 0 || (in.str(text), !Json::parseFromStream(builder, in, &root, &errors)) ||
      !root.isObject() || !root["snapshots"].isArray()) {
    VSS_LOG("Fail to read the state file '%s'; no snapshot is taken\n", state_path_.c_str());
    return -1;
  }
  state_ok_ = true;
  for (const Json::Value& entry : root["snapshots"]) {
    auto copy = std::make_unique<ShadowCopy>();
    copy->id = entry["id"].isString() ? entry["id"].asString() : "";
    copy->set_id = entry["set_id"].isString() ? entry["set_id"].asString() : "";
    copy->original_vol_name = entry["source"].isString() ? entry["source"].asString() : "";
    copy->provider = entry["provider"].isString() ? entry["provider"].asString() : "";
    copy->owner_uid = entry["uid"].isUInt() ? entry["uid"].asUInt() : 0;
    copy->attribute = entry["context"].isUInt() ? entry["context"].asUInt() : 0;
    copy->create_time = entry["create_time"].isInt64() ? entry["create_time"].asInt64() : 0;
    copy->confirmed = entry["confirmed"].isBool() && entry["confirmed"].asBool();
    SnapshotProvider* provider = providers_->ByName(copy->provider);
    // Only what names a snapshot this service could have made is acted on.
    if (!IsGuidText(copy->id) || !IsPlainAbsolutePath(copy->original_vol_name) || provider == nullptr ||
        !entry["uid"].isUInt() || snapshots_.count(copy->id) != 0) {
      VSS_LOG("Drop an unusable entry of the state file\n");
      continue;
    }
    copy->device_name = provider->PathFor(copy->original_vol_name, FolderOf(copy->id));
    copy->provider_id = provider->ProviderId();
    const bool keep = (copy->attribute & kAttrPersistent) != 0 && copy->confirmed;
    if (!keep) {
      VSS_LOG("Remove snapshot '%s' left by the last run\n", copy->id.c_str());
      if (provider->Remove(copy->original_vol_name, FolderOf(copy->id)) == 0) continue;
      // Kept, so the next stop or start tries again.
      copy->confirmed = false;
    }
    const std::string id = copy->id;
    snapshots_[id] = std::move(copy);
  }
  return SaveState() == 0 ? 0 : -1;
}

int ShadowCopyManager::SaveState() {
  if (!state_ok_) return -1;
  Json::Value root(Json::objectValue);
  root["snapshots"] = Json::Value(Json::arrayValue);
  for (const auto& [id, copy] : snapshots_) {
    Json::Value entry(Json::objectValue);
    entry["id"] = copy->id;
    entry["set_id"] = copy->set_id;
    entry["source"] = copy->original_vol_name;
    entry["provider"] = copy->provider;
    entry["uid"] = copy->owner_uid;
    entry["context"] = copy->attribute;
    entry["create_time"] = Json::Int64(copy->create_time);
    entry["confirmed"] = copy->confirmed;
    root["snapshots"].append(entry);
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  const std::string text = Json::writeString(writer, root) + "\n";
  const std::string temporary = state_path_ + ".new";
  (void)platform::Unlink(temporary);
  platform::FileHandle file;
  int rc = file.CreateExclusive(temporary, 0600);
  if (rc == 0) rc = file.WriteAll(text.data(), text.size());
  if (rc == 0) rc = file.Sync();
  const int closed = file.Close();
  if (rc == 0) rc = closed;
  if (rc == 0) rc = platform::RenameReplace(temporary, state_path_);
  if (rc != 0) {
    (void)platform::Unlink(temporary);
    VSS_LOG("Fail to write the state file '%s', err = %d\n", state_path_.c_str(), rc);
  }
  return rc;
}

const ShadowCopy* ShadowCopyManager::CreateSnapshot(const std::string& source, uint32_t uid) {
  VSS_LOG("Create snapshot for '%s'\n", Printable(source).c_str());
  if (!state_ok_) {
    VSS_LOG("The state file was not read; no snapshot is taken\n");
    return nullptr;
  }
  if (!IsMountPoint(source)) {
    VSS_LOG("Source '%s' is not the path of a mount point\n", Printable(source).c_str());
    return nullptr;
  }
  if (!HoldsFiles(source)) {
    VSS_LOG("Source '%s' is a file system of the kernel's own\n", source.c_str());
    return nullptr;
  }
  // A snapshot shows the volume below its root to whoever holds it: only
  // a user who can open and list that root on the volume itself gets one.
  if (const int readable = platform::UserCanReadFolder(source, uid); readable != 0) {
    VSS_LOG("User %u cannot read '%s' (err = %d); no snapshot is taken\n", uid, source.c_str(), readable);
    return nullptr;
  }
  size_t held = 0;
  for (const auto& [id, copy] : snapshots_)
    if (copy->owner_uid == uid) ++held;
  if (held >= max_per_user_) {
    VSS_LOG("User %u holds %zu snapshots already\n", uid, held);
    return nullptr;
  }
  SnapshotProvider* provider = providers_->ForSource(source);
  auto copy = std::make_unique<ShadowCopy>();
  copy->id = NewGuidText();
  copy->set_id = NewGuidText();
  if (copy->id.empty() || copy->set_id.empty() || snapshots_.count(copy->id) != 0) {
    VSS_LOG("Fail to make a snapshot id\n");
    return nullptr;
  }
  copy->original_vol_name = source;
  copy->provider = provider->Name();
  copy->provider_id = provider->ProviderId();
  copy->owner_uid = uid;
  copy->attribute = context_;
  copy->create_time = platform::WallClockMs() * 10000 + kFileTimeAt1970;
  const std::string id = copy->id;
  ShadowCopy* record = copy.get();
  // Listed before it exists: a crash while it is made leaves nothing the
  // next start does not remove.
  snapshots_[id] = std::move(copy);
  auto forget = [&] {
    snapshots_.erase(id);
    (void)SaveState();
  };
  if (SaveState() != 0) {
    forget();
    return nullptr;
  }
  if ((context_ & kAttrNoWriters) == 0) {
    // No writers to ask here: what the system still holds in memory for
    // the volume goes to its disk before the snapshot.
    const std::string call = "syncfs(" + source + ")";
    VSS_LOG("- Calling '%s'\n", call.c_str());
    const int rc = platform::FlushFileSystemOf(source);
    if (rc != 0) {
      VSS_LOG("Fail on %s, err = %X\n", call.c_str(), static_cast<unsigned>(rc));
      forget();
      return nullptr;
    }
  }
  VSS_LOG("- Taking snapshot for '%s'......\n", source.c_str());
  std::string destination;
  const int rc = provider->Take(source, context_, FolderOf(id), uid, &destination);
  if (rc != 0) {
    VSS_LOG("Fail to taking snapshot for backup '%s', err = %0xX\n", source.c_str(), static_cast<unsigned>(rc));
    forget();
    return nullptr;
  }
  VSS_LOG("- Take snapshot for '%s' DONE\n", source.c_str());
  record->device_name = destination;
  return record;
}

void ShadowCopyManager::Confirm(const std::string& id) {
  auto it = snapshots_.find(id);
  if (it == snapshots_.end() || it->second->confirmed) return;
  it->second->confirmed = true;
  (void)SaveState();
}

int ShadowCopyManager::RemoveSnapshot(const ShadowCopy& copy) {
  SnapshotProvider* provider = providers_->ByName(copy.provider);
  if (provider == nullptr) return -1;
  const int rc = provider->Remove(copy.original_vol_name, FolderOf(copy.id));
  if (rc != 0) {
    VSS_LOG("Fail to remove snapshot '%s', err = %d\n", copy.id.c_str(), rc);
    return -1;
  }
  VSS_LOG("Destryo snapshot '%s'\n", copy.id.c_str());
  return 0;
}

int ShadowCopyManager::DeleteSnapshot(const std::string& id, uint32_t uid) {
  auto it = snapshots_.find(id);
  // Another user's snapshot is not theirs to delete, nor to learn of.
  if (it == snapshots_.end() || it->second->owner_uid != uid) return 0;
  if (RemoveSnapshot(*it->second) != 0) return -1;
  snapshots_.erase(it);
  (void)SaveState();
  return 0;
}

void ShadowCopyManager::Clear() {
  if (snapshots_.empty()) return;
  for (auto it = snapshots_.begin(); it != snapshots_.end();) {
    const ShadowCopy& copy = *it->second;
    const bool stays = (copy.attribute & kAttrPersistent) != 0 && copy.confirmed;
    if (!stays && RemoveSnapshot(copy) == 0) {
      it = snapshots_.erase(it);
    } else {
      ++it;
    }
  }
  // What is left stays listed for the next start: the persistent
  // snapshots, and any whose removal failed (retried then).
  (void)SaveState();
  snapshots_.clear();
}

}  // namespace shadowcopy
