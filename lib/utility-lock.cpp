#include "lib/utility-lock.h"

#include <json/json.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "lib/file/file-op.h"
#include "lib/hex.h"
#include "lib/log.h"
#include "lib/platform/clock.h"
#include "lib/platform/system-info.h"
#include "lib/tmp_name_gen.h"
#include "libquilcat/lib/lock/thread-mutex.h"

namespace {

constexpr const char* kComponent = "utility_debug";
// Reopen attempts when the lock file was replaced while we waited for it.
constexpr int kMaxLockFileReopens = 100;
// Fresh names tried for the rewrite's temporary file.
constexpr int kMaxTempNameAttempts = 100;

std::string Str(const ustring& s) { return std::string(s.c_str_utf8(), s.length()); }

}  // namespace

// --- CriticalSection ---------------------------------------------------------

CriticalSection::CriticalSection(cat::Mutex* mutex) : lock_mutex(mutex), lock_hfile(nullptr) {}

CriticalSection::CriticalSection(platform::FileHandle* file) : lock_mutex(nullptr), lock_hfile(file) {}

CriticalSection::~CriticalSection() { (void)end(); }

int CriticalSection::lock(cat::Mutex* mutex) { return mutex->Lock(); }
int CriticalSection::unlock(cat::Mutex* mutex) { return mutex->Unlock(); }
int CriticalSection::lock(platform::FileHandle* file) { return file->TryLockExclusive(); }
int CriticalSection::unlock(platform::FileHandle* file) { return file->Unlock(); }

void CriticalSection::start() {
  if (in_lock) return;
  if (lock_mutex != nullptr) {
    (void)lock(lock_mutex);
  } else if (lock_hfile != nullptr && lock_hfile->IsOpen()) {
    const int64_t first_try_ms = platform::MonotonicMs();
    for (;;) {
      if (lock(lock_hfile) == 0) {
        has_file_lock = true;
        break;
      }
      if (platform::MonotonicMs() - first_try_ms > kFileLockWaitMs) break;
      platform::SleepMs(kRetryMs);
    }
  }
  in_lock = true;
  LK_LOG(Logger::L_DEBUG, kComponent, "entering critical section\n");
}

int CriticalSection::end() {
  if (!in_lock) return 0;
  LK_LOG(Logger::L_DEBUG, kComponent, "leaving critical section\n");
  int rc = 0;
  if (lock_mutex != nullptr) {
    rc = unlock(lock_mutex);
  } else if (has_file_lock && lock_hfile != nullptr && lock_hfile->IsOpen()) {
    rc = unlock(lock_hfile);
  }
  has_file_lock = false;
  in_lock = false;
  return rc;
}

// --- CreateLockFilePlatform ---------------------------------------------------

CreateLockFilePlatform::CreateLockFilePlatform(const ustring& path) : lock_path(path) { createLockFile(); }

CreateLockFilePlatform::~CreateLockFilePlatform() { (void)closeLockFile(); }

void CreateLockFilePlatform::createLockFile() {
  int rc = lock_hfile.OpenLockFile(Str(lock_path));
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "lock file can't open. Errno: %d \n ", -rc);
    can_use = -1;
    return;
  }
  critiSect = std::make_unique<CriticalSection>(&lock_hfile);
  can_use = 0;
}

bool CreateLockFilePlatform::HoldsCurrentFile() const {
  platform::NodeInfo open_info, path_info;
  if (lock_hfile.Stat(&open_info) != 0) return false;
  if (platform::StatNoFollow(Str(lock_path), &path_info) != 0) return false;
  return open_info.dev == path_info.dev && open_info.ino == path_info.ino;
}

void CreateLockFilePlatform::LockFile() {
  for (int reopen = 0; can_use == 0 && reopen < kMaxLockFileReopens; ++reopen) {
    critiSect->start();
    // The previous holder removes the file before it lets go, so the lock we
    // got may be on a file nobody else will lock again: then lock the file
    // that now has the name.
    if (!critiSect->HasFileLock() || HoldsCurrentFile()) return;
    (void)critiSect->end();
    critiSect.reset();
    (void)lock_hfile.Close();
    createLockFile();
  }
}

void CreateLockFilePlatform::UnLockFile() {
  if (can_use == 0) (void)critiSect->end();
}

int CreateLockFilePlatform::closeLockFile() {
  if (can_use == 0) {
    // Removed only while we hold its lock, so that no other holder's lock is
    // broken by taking its file away.
    if (critiSect->HasFileLock() && HoldsCurrentFile()) (void)platform::Unlink(Str(lock_path));
    (void)critiSect->end();
    critiSect.reset();
    (void)lock_hfile.Close();
    can_use = -1;
  }
  return 0;
}

// --- string-list files --------------------------------------------------------

namespace {

// Reads and parses `path`: 0 with the strings in `*strings` (empty for a
// file that is not a JSON array), -1 with the error logged when the file
// cannot be read. `*missing` tells whether it simply does not exist.
int ReadStringListFromFileNoLock(const std::string& path, std::vector<ustring>* strings, bool* missing,
                                 bool log_missing) {
  *missing = false;
  platform::FileHandle f;
  int rc = f.OpenRegularForRead(path);
  std::string text;
  if (rc == 0) {
    char buf[65536];
    for (;;) {
      int64_t got = f.Read(buf, sizeof buf);
      if (got < 0) {
        rc = static_cast<int>(got);
        break;
      }
      if (got == 0) break;
      text.append(buf, static_cast<size_t>(got));
      if (text.size() > kMaxStringListFileBytes) {
        rc = -EFBIG;
        break;
      }
    }
  }
  if (rc != 0) {
    *missing = rc == -ENOENT;
    if (!*missing || log_missing) {
      LK_LOG(Logger::L_ERR, kComponent, "Can't open read file. Path = '%s' Err = %s\n", path.c_str(),
             std::strerror(-rc));
    }
    return -1;
  }
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  strings->clear();
  if (reader->parse(text.data(), text.data() + text.size(), &root, &errors) && root.isArray()) {
    for (const Json::Value& v : root) {
      if (v.isString()) strings->push_back(ustring(v.asString()));
    }
  }
  return 0;
}

std::string Compact(const std::vector<ustring>& list) {
  Json::Value array(Json::arrayValue);
  for (const ustring& s : list) array.append(Json::Value(std::string(s.c_str_utf8(), s.length())));
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, array);
}

// Writes `body` to a fresh file beside `path` and renames it over `path`.
int ReplaceFile(const std::string& path, const std::string& body) {
  std::string dir = Str(FSParentPath(path));
  std::string base = Str(FSBaseName(path));
  std::string tmp;
  platform::FileHandle f;
  int rc = -EEXIST;
  for (int attempt = 0; attempt < kMaxTempNameAttempts && rc == -EEXIST; ++attempt) {
    std::string name = Str(TmpNameGen::getInstance().getTmpName());
    tmp = (base == path ? "" : (dir == "/" ? "" : dir) + "/") + "." + base.substr(0, 32) + "." + name + ".tmp";
    rc = f.CreateExclusive(tmp, 0600);
  }
  if (rc != 0) return rc;
  rc = f.WriteAll(body.data(), body.size());
  if (rc == 0) rc = f.Sync();
  int close_rc = f.Close();
  if (rc == 0) rc = close_rc;
  if (rc == 0) rc = platform::RenameReplace(tmp, path);
  if (rc != 0) (void)platform::Unlink(tmp);
  return rc;
}

}  // namespace

int ReadStringListFromFile(const ustring& lock_path, const ustring& path, std::vector<ustring>* list,
                           bool need_delete) {
  CreateLockFilePlatform lock_file(lock_path);
  lock_file.LockFile();
  std::vector<ustring> strings;
  bool missing = false;
  if (ReadStringListFromFileNoLock(Str(path), &strings, &missing, true) != 0) return -1;
  list->insert(list->begin(), strings.begin(), strings.end());
  if (need_delete) (void)platform::Unlink(Str(path));
  return 0;
}

int WriteStringListToFile(const ustring& lock_path, const ustring& path, std::vector<ustring>* list) {
  CreateLockFilePlatform lock_file(lock_path);
  lock_file.LockFile();
  std::vector<ustring> strings;
  bool missing = false;
  if (ReadStringListFromFileNoLock(Str(path), &strings, &missing, false) != 0 && !missing) {
    // An existing list that cannot be read is not overwritten: its strings
    // would be lost.
    return -1;
  }
  std::vector<ustring> merged = strings;
  merged.insert(merged.end(), list->begin(), list->end());
  std::string body = Compact(merged);
  int rc = ReplaceFile(Str(path), body + "\n");
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Can't open write file. Path = '%s' Err = %s\n", path.c_str_utf8(),
           std::strerror(-rc));
    return -1;
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "write %s to %s\n", body.c_str(), path.c_str_utf8());
  *list = merged;
  return 0;
}

// --- DeviceUUID ----------------------------------------------------------------

DeviceUUID& DeviceUUID::GetInstance() {
  static DeviceUUID instance;
  return instance;
}

DeviceUUID::DeviceUUID() : uuid_lock(std::make_unique<cat::ThreadMutex>()) {}

DeviceUUID::~DeviceUUID() = default;

ustring DeviceUUID::GetUUID() {
  CriticalSection section(uuid_lock.get());
  section.start();
  LK_LOG(Logger::L_DEBUG, kComponent, "GetUUID, %s\n ", device_uuid.c_str_utf8());
  return device_uuid;
}

void DeviceUUID::SetUUID(const ustring& text) {
  CriticalSection section(uuid_lock.get());
  section.start();
  LK_LOG(Logger::L_DEBUG, kComponent, "SetUUID to %s\n ", text.c_str_utf8());
  device_uuid = text;
}

ustring DeviceUUID::Generate() {
  unsigned char b[16];
  if (platform::SystemRandomBytes(b, sizeof b) != 0) return ustring();
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // 8-4-4-4-12 digits.
  const std::string hex = larkspan::ToHex(b, sizeof b);
  return ustring(hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
                 "-" + hex.substr(20));
}

bool DeviceUUID::IsWellFormed(const ustring& text) {
  if (text.length() != 36) return false;
  for (size_t i = 0; i < 36; ++i) {
    char c = text[i];
    bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}
