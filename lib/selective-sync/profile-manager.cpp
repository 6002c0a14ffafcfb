/*
 * Turns profile files into shared Profile objects and indexes them by user and by view, so that a
 * getter hands out a set with one lookup. Folder loads and direct adds meet in AddProfile; JSON
 * text first passes through BuildProfileFile, which writes it as a rule file in the folder given
 * to Initialize, and that file then goes to the same kind of adder. All of this works on one group
 * of maps and lists behind one mutex. The private helpers, the public adders and Clear expect it
 * to be held already, while the load and query functions take it themselves.
 */
#include "lib/selective-sync/profile-manager.h"

#include <json/json.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "filter/filter.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/utility.h"
#include "libquilcat/lib/lock/lock-guard.h"

namespace {

constexpr const char* kLog = "sync_task_debug";

}  // namespace

// C++ initialises the local static once even when several threads make the first call together.
// The object is held by a pointer that is not deleted, so its destructor does not run at exit, and
// code running late in the shutdown can still use the manager.
ProfileManager* ProfileManager::GetInstance() {
  static ProfileManager* manager = new ProfileManager;  // lives until the process ends
  return manager;
}

// Clear relies on its caller for the lock, so it is taken even here. The guard goes out of scope
// at the end of the body, before the member mutex is destroyed.
ProfileManager::~ProfileManager() {
  cat::LockGuard guard(mutex);
  Clear();
}

int ProfileManager::Initialize(const ustring& tmp_path, bool auto_cleanup) {
  cat::LockGuard guard(mutex);
  _tmp_file_path = tmp_path;
  _auto_cleanup = auto_cleanup;
  // An empty path is kept as it is and makes BuildProfileFile refuse later. A folder that cannot
  // be created is only logged, so the 0 returned does not prove that it exists.
  if (!tmp_path.empty() && !IsFileExist(tmp_path, false)) {
    if (FSMKDir(tmp_path, false) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to create profile folder '%s'\n", tmp_path.c_str_utf8());
    }
  }
  return 0;
}

int ProfileManager::LoadProfiles(uint64_t uid, const ustring& folder) {
  cat::LockGuard guard(mutex);
  return LoadProfilesLocked(uid, folder);
}

// Calls the helpers that take no lock. LoadProfiles and GetUserProfileSet would each take and
// release the mutex, leaving a gap in which another load could replace the slot.
int ProfileManager::LoadUserProfileSet(uint64_t uid, const ustring& folder, ProfileSet* set) {
  cat::LockGuard guard(mutex);
  int rc = LoadProfilesLocked(uid, folder);
  // A failed load has already put an empty set in the slot, so the lookup succeeds and copies
  // that; Clear covers a slot that is absent.
  if (GetUserProfileSetLocked(uid, set) != 0) set->Clear();
  return rc;
}

// Needs the mutex held. The load drops the sets of every user and view, not just those of `uid`.
int ProfileManager::LoadProfilesLocked(uint64_t uid, const ustring& folder) {
  // Whatever happens below, nothing of an earlier load stays: a task that
  // asks for a missing folder must not inherit another task's profiles.
  Clear();
  // Indexing the map creates the empty set, and this must come before the folder is opened.
  // Otherwise a missing folder, or one without regular files, would leave no slot and the getter
  // would answer -1.
  _user_profile_set[uid];
  platform::DirReader reader;
  int rc = reader.Open(folder.c_str_utf8());
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to open dir %s\n", folder.c_str_utf8());
    return -1;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "Setting profile for user %lld, from folder '%s'\n", static_cast<long long>(uid),
         folder.c_str_utf8());
  // Listing order differs between file systems; name order gives every
  // load of one folder the same ids.
  std::vector<std::string> names;
  std::string name;
  platform::NodeInfo info;
  // A return of 1 brings an entry and anything else ends the loop. After a negative one, the names
  // gathered so far are still loaded.
  while ((rc = reader.Next(&name, &info)) == 1) {
    if (name == "." || name == "..") continue;
    if (info.kind != platform::NodeKind::kRegular) continue;
    names.push_back(name);
  }
  if (rc < 0) LK_LOG(Logger::L_ERR, kLog, "Failed when FSReadDir %s.\n", folder.c_str_utf8());
  reader.Close();
  std::sort(names.begin(), names.end());
  // Ids follow the byte order of the names, not their numeric order: of "p0", "p2" and "p10",
  // "p10" comes second and gets id 1.
  uint64_t id = 0;
  // Profiles from a folder have no name and belong to no view. AddProfile has 0 as its one result,
  // so it is discarded.
  for (const std::string& n : names) {
    (void)AddProfileByFile(id++, ustring(), folder + "/" + n, {uid}, {});
  }
  return 0;
}

int ProfileManager::AddProfileByFile(uint64_t id, const ustring& name, const ustring& path,
                                     const std::vector<uint64_t>& uid_list,
                                     const std::vector<uint64_t>& view_id_list) {
  return AddProfile(id, name, path, uid_list, view_id_list, false);
}

// Needs the mutex held. One Profile object is shared by the list and by each set it is filed in.
// It is filed whatever LoadFromFile makes of the file, so 0 means that it was added, not that its
// rules were read.
int ProfileManager::AddProfile(uint64_t id, const ustring& name, const ustring& path,
                               const std::vector<uint64_t>& uid_list, const std::vector<uint64_t>& view_id_list,
                               bool built_here) {
  shared_pointer<Profile> profile(new Profile);
  profile->LoadFromFile(path);
  profile->SetId(id);
  profile->SetName(name);
  _profiles.push_back(profile);
  // Only files built from JSON are ours to remove; a profile folder's
  // files belong to its task.
  if (_auto_cleanup && built_here) _temp_file_list.push_back(path);
  for (uint64_t uid : uid_list) {
    _user_profile_set[uid].Add(profile);
    LK_LOG(Logger::L_DEBUG, kLog, "Set profile into user_profile_set of userid '%llu' '%llu'\n",
           static_cast<unsigned long long>(uid), static_cast<unsigned long long>(id));
  }
  for (uint64_t view : view_id_list) {
    _view_profile_set[view].Add(profile);
    LK_LOG(Logger::L_DEBUG, kLog, "Set profile into _view_profile_set of view_id '%llu' '%llu'\n",
           static_cast<unsigned long long>(view), static_cast<unsigned long long>(id));
  }
  return 0;
}

int ProfileManager::AddSessionProfileByFile(uint64_t id, const ustring& name, const ustring& path,
                                            const ustring& session, const std::vector<uint64_t>& view_id_list) {
  return AddSessionProfile(id, name, path, session, view_id_list, false);
}

// Works like AddProfile, but the rules sit inside a SessionProfile beside the session text. They
// go into a map of their own, so GetViewProfileSet does not return them.
int ProfileManager::AddSessionProfile(uint64_t id, const ustring& name, const ustring& path, const ustring& session,
                                      const std::vector<uint64_t>& view_id_list, bool built_here) {
  shared_pointer<SessionProfile> profile(new SessionProfile);
  profile->_profile.LoadFromFile(path);
  profile->_profile.SetId(id);
  profile->_profile.SetName(name);
  profile->_session = session;
  _session_profiles.push_back(profile);
  if (_auto_cleanup && built_here) _temp_file_list.push_back(path);
  for (uint64_t view : view_id_list) {
    _view_session_profile_set[view].Add(profile);
    LK_LOG(Logger::L_DEBUG, kLog, "Set profile into _view_profile_set of view_id '%llu' '%llu'\n",
           static_cast<unsigned long long>(view), static_cast<unsigned long long>(id));
  }
  return 0;
}

namespace {

// Fills `*set` with the non-empty strings of a JSON array, `prefix` put in
// front of each. A member that is not an array leaves the set as it is.
int FillSet(const Json::Value& root, const char* member, const char* prefix, value_type_string_set* set) {
  if (!root.isMember(member)) return 0;
  const Json::Value& array = root[member];
  if (!array.isArray()) {
    LK_LOG(Logger::L_WARNING, kLog, "Profile member '%s' is not an array; left out\n", member);
    return 0;
  }
  // The set arrives already set up by filter_init, so it is released before it is initialised
  // again.
  vt_string_set_destroy(set);
  if (vt_string_set_init(set, 0) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to init vt_string_set_init\n");
    return -1;
  }
  for (const Json::Value& v : array) {
    // Emptiness is tested before the prefix is added, since "" would otherwise become "." and
    // count as a rule. A bad element costs only itself: ["tmp", 5, ""] with prefix "." gives just
    // ".tmp".
    if (!v.isString() || v.asString().empty()) {
      LK_LOG(Logger::L_WARNING, kLog, "Profile member '%s' holds a value that is not a text; left out\n", member);
      continue;
    }
    std::string text = prefix + v.asString();
    if (text.find('\0') != std::string::npos) continue;
    if (vt_string_set_insert(set, text.c_str()) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to set vt_string_set\n");
      return -1;
    }
  }
  return 0;
}

// Changes `*field` only for a value that fits 32 unsigned bits. With -3 or 4294967296 the field
// keeps what filter_init gave it.
void FillSize(const Json::Value& root, const char* member, uint64_t* field) {
  if (!root.isMember(member)) return;
  const Json::Value& v = root[member];
  if (!v.isUInt()) {
    LK_LOG(Logger::L_WARNING, kLog, "Profile member '%s' is not an unsigned 32-bit number; left out\n", member);
    return;
  }
  *field = v.asUInt();
}

// A black-list record that frees itself.
struct ScopedFilter {
  // A constructor cannot return a status, so it is kept in `ok`, which must be checked before `f`
  // is used.
  ScopedFilter() { ok = filter_init(&f) == 0; }
  ~ScopedFilter() { filter_destroy(&f); }
  Filter f;
  bool ok;
};

}  // namespace

// Needs the mutex held, as it reads the temporary folder's path. `*path` is filled before the
// later steps can fail, so callers use it only after a 0.
int ProfileManager::BuildProfileFile(const std::string& json_text, ustring* path) {
  // The outcome of the parse is not checked: a text with a syntax error
  // gives the members read before it.
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::istringstream in(json_text);
  std::string errors;
  (void)Json::parseFromStream(builder, in, &root, &errors);
  // JsonCpp treats a member lookup on an array, number or text as an error. An empty object in its
  // place gives a profile without rules of its own.
  if (!root.isObject()) root = Json::Value(Json::objectValue);

  if (_tmp_file_path.empty() || FSCreateTempPath(_tmp_file_path, path) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Profile update failed: tmpfile create fail..\n");
    return -1;
  }
  ScopedFilter rules;
  if (!rules.ok) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to init black-list filter\n");
    return -1;
  }
  // The first failure skips the remaining lists. The "." turns the extension "tmp" into the suffix
  // ".tmp", which fits "/a.tmp" but not "/tmp".
  if (FillSet(root, "black_path_prefix_selective_sync", "", &rules.f.Common.black_dir_prefix) != 0 ||
      FillSet(root, "filtered_extensions", ".", &rules.f.File.black_suffix) != 0 ||
      FillSet(root, "filtered_names", "", &rules.f.File.black_name) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "fail JsonValueToFilterFile\n");
    return -1;
  }
  FillSize(root, "filtered_max_upload_size", &rules.f.File.max_size);
  FillSize(root, "filtered_max_name_length", &rules.f.Common.max_length);
  if (filter_write(&rules.f, path->c_str_utf8()) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to write black filter list to file '%s' \n", path->c_str_utf8());
    LK_LOG(Logger::L_ERR, kLog, "fail JsonValueToFilterFile\n");
    return -1;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "======= filePath '%s' created as profile. =====\n", path->c_str_utf8());
  return 0;
}

// A failed build returns before anything is filed, so no empty set appears for the listed users
// and views.
int ProfileManager::AddProfileByContext(uint64_t id, const ustring& name, const std::string& json_text,
                                        const std::vector<uint64_t>& uid_list,
                                        const std::vector<uint64_t>& view_id_list) {
  ustring path;
  if (BuildProfileFile(json_text, &path) != 0) return -1;
  return AddProfile(id, name, path, uid_list, view_id_list, true);
}

int ProfileManager::AddSessionProfileByContext(uint64_t id, const ustring& name, const std::string& json_text,
                                               const ustring& session, const std::vector<uint64_t>& view_id_list) {
  ustring path;
  if (BuildProfileFile(json_text, &path) != 0) return -1;
  return AddSessionProfile(id, name, path, session, view_id_list, true);
}

// Needs the mutex held. It uses find because operator[] would insert an empty set for an unknown
// user and so change the digest: asking for user 7 would turn ",," into "7,,".
int ProfileManager::GetUserProfileSetLocked(uint64_t uid, ProfileSet* set) {
  auto it = _user_profile_set.find(uid);
  if (it == _user_profile_set.end()) {
    LK_LOG(Logger::L_DEBUG, kLog, "GetUserProfileSet Failed \n");
    return -1;
  }
  *set = it->second;
  LK_LOG(Logger::L_DEBUG, kLog, "GetUserProfileSet Success set size = %zd\n", set->size());
  return 0;
}

int ProfileManager::GetUserProfileSet(uint64_t uid, ProfileSet* set) {
  LK_LOG(Logger::L_DEBUG, kLog, "GetUserProfileSet profile get %lld \n", static_cast<long long>(uid));
  cat::LockGuard guard(mutex);
  return GetUserProfileSetLocked(uid, set);
}

int ProfileManager::GetViewProfileSet(uint64_t view_id, ProfileSet* set) {
  LK_LOG(Logger::L_DEBUG, kLog, "GetViewProfileSet profile get for view %lld \n", static_cast<long long>(view_id));
  cat::LockGuard guard(mutex);
  auto it = _view_profile_set.find(view_id);
  if (it == _view_profile_set.end()) {
    LK_LOG(Logger::L_DEBUG, kLog, "get profile set for view %llu is empty\n",
           static_cast<unsigned long long>(view_id));
    return -1;
  }
  *set = it->second;
  LK_LOG(Logger::L_DEBUG, kLog, "GetViewProfileSet Success set size = %zd\n", set->size());
  return 0;
}

int ProfileManager::GetSessionProfileSet(uint64_t view_id, SessionProfileSet* set) {
  cat::LockGuard guard(mutex);
  auto it = _view_session_profile_set.find(view_id);
  if (it == _view_session_profile_set.end()) return -1;
  *set = it->second;
  return 0;
}

// The empty text stands for an unknown user and also for a user whose set holds no profiles.
ustring ProfileManager::GetHash(uint64_t uid) {
  cat::LockGuard guard(mutex);
  auto it = _user_profile_set.find(uid);
  return it == _user_profile_set.end() ? ustring() : it->second.GetHash();
}

// With user 7 whose set hashes to A and view 3 whose set hashes to B, the text is "7A,3B,". The
// maps iterate by ascending id, so the order of adding ids does not matter.
ustring ProfileManager::GetProfileDigest() {
  std::string text;
  {
    // The lock covers the reading of the maps; the MD5 is then taken from a local string without
    // it.
    cat::LockGuard guard(mutex);
    for (const auto& [uid, set] : _user_profile_set) text += std::to_string(uid) + set.GetHash().c_str_utf8();
    text += ",";
    for (const auto& [view, set] : _view_profile_set) text += std::to_string(view) + set.GetHash().c_str_utf8();
    text += ",";
    for (const auto& [view, set] : _view_session_profile_set) {
      text += std::to_string(view) + set.GetHash().c_str_utf8();
    }
  }
  return ustring(HashMD5(text));
}

// Emptying the maps and lists only drops this manager's references, so sets copied out earlier
// keep their profiles. The temporary folder and the clean-up setting stay, and JSON profiles can
// be built again without another Initialize.
void ProfileManager::Clear() {
  _user_profile_set.clear();
  _view_profile_set.clear();
  _view_session_profile_set.clear();
  _session_profiles.clear();
  _profiles.clear();
  for (const ustring& path : _temp_file_list) {
    LK_LOG(Logger::L_DEBUG, kLog, "removing '%s'\n for Profile Manager clear.\n", path.c_str_utf8());
    (void)FSRemove(path, false);
  }
  _temp_file_list.clear();
}

// Holding the lock over several adds lets other threads see them as one change. Each call needs
// its PutProfileManagerLock on every path out, and no function that locks for itself belongs in
// between.
void ProfileManager::GetProfileManagerLock() { mutex.Lock(); }

void ProfileManager::PutProfileManagerLock() { mutex.Unlock(); }
