// ProfileManager: the process-wide keeper of selective-sync profiles. It
// loads the profile files of a folder, files profiles under users and
// views, builds profile files from the server's JSON description, and
// computes the digests by which the engine and the server tell whether
// their profiles agree.
//
// A backup task's profiles are loaded for user 0 from its "profiles"
// folder and copied into one of its sets, then the same from its
// "on-write-profile" folder into the other. User slot 0 is shared by every
// task, so LoadUserProfileSet does the load and the copy under one hold of
// the manager's mutex; a load of a folder that is missing or unreadable
// leaves an empty set in the slot, never the profiles of an earlier load.
//
// Thread-safe: LoadProfiles, LoadUserProfileSet, the getters, GetHash and
// GetProfileDigest take the manager's mutex. The adders and Clear take no
// lock: a caller that uses them directly holds it through
// GetProfileManagerLock / PutProfileManagerLock. Sets handed out share
// their profiles and are not disturbed by a later load.
// Logs under "sync_task_debug".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lib/selective-sync/profile.h"
#include "lib/shared_pointer.h"
#include "lib/ustring/ustring.h"
#include "libquilcat/lib/lock/thread-mutex.h"

class ProfileManager {
 public:
  // The process's manager. Made on first use; the engine's start-up (link)
  // calls Initialize on it before any task is created.
  static ProfileManager* GetInstance();

  ProfileManager() = default;
  ~ProfileManager();
  ProfileManager(const ProfileManager&) = delete;
  ProfileManager& operator=(const ProfileManager&) = delete;

  // Records the folder for profile files built from JSON (created, one
  // level, when missing; empty: no such files can be built) and whether
  // they are removed on Clear. 0.
  int Initialize(const ustring& tmp_path, bool auto_cleanup);

  // Replaces the manager's contents by the profile files of `folder`, each
  // regular file filed under `uid` with ids 0, 1, ... in name order
  // (folders, links and other entries are skipped). 0; -1 when the folder
  // cannot be listed, and the manager then holds an empty set for `uid`.
  int LoadProfiles(uint64_t uid, const ustring& folder);

  // LoadProfiles and then GetUserProfileSet into `*set`, under one hold of
  // the mutex, so that no other task's load comes in between. 0; -1 when
  // the folder cannot be listed, and `*set` is then empty.
  int LoadUserProfileSet(uint64_t uid, const ustring& folder, ProfileSet* set);

  // Loads one profile file and files it under each listed user and view
  // (sets are created when missing). 0.
  int AddProfileByFile(uint64_t id, const ustring& name, const ustring& path, const std::vector<uint64_t>& uid_list,
                       const std::vector<uint64_t>& view_id_list);
  // Builds a profile file in the temporary folder from a JSON description
  // (members below), then as AddProfileByFile. 0 or -1. Members:
  // "black_path_prefix_selective_sync" (strings: Common.black_dir_prefix),
  // "filtered_extensions" (strings: File.black_suffix, each with a full
  // stop put in front), "filtered_names" (strings: File.black_name),
  // "filtered_max_upload_size" (File.max_size) and
  // "filtered_max_name_length" (Common.max_length), the two sizes unsigned
  // 32-bit. A member of another type, and array elements that are not
  // non-empty strings, are left out with a warning.
  int AddProfileByContext(uint64_t id, const ustring& name, const std::string& json_text,
                          const std::vector<uint64_t>& uid_list, const std::vector<uint64_t>& view_id_list);
  // The same for a profile of one backup task, filed under views only.
  int AddSessionProfileByFile(uint64_t id, const ustring& name, const ustring& path, const ustring& session,
                              const std::vector<uint64_t>& view_id_list);
  int AddSessionProfileByContext(uint64_t id, const ustring& name, const std::string& json_text,
                                 const ustring& session, const std::vector<uint64_t>& view_id_list);

  // Copies the stored set into `*set`. 0, or -1 when none is stored (`*set`
  // is then left as it was).
  int GetUserProfileSet(uint64_t uid, ProfileSet* set);
  int GetViewProfileSet(uint64_t view_id, ProfileSet* set);
  int GetSessionProfileSet(uint64_t view_id, SessionProfileSet* set);

  // GetHash of the user's set, or the empty text.
  ustring GetHash(uint64_t uid);

  // MD5 (32 lower-case hexadecimal digits) of: each user in ascending id
  // order as its decimal id followed by its set's hash; ","; each view's id
  // and profile-set hash; ","; each view's id and session-set hash. An
  // empty manager digests ",,".
  ustring GetProfileDigest();

  // Empties the manager and, with auto clean-up on, removes the profile
  // files it built from JSON (never a folder's files). No lock.
  void Clear();

  void GetProfileManagerLock();
  void PutProfileManagerLock();

 private:
  int LoadProfilesLocked(uint64_t uid, const ustring& folder);
  int GetUserProfileSetLocked(uint64_t uid, ProfileSet* set);
  // The adders; `built_here` records the file for removal on Clear.
  int AddProfile(uint64_t id, const ustring& name, const ustring& path, const std::vector<uint64_t>& uid_list,
                 const std::vector<uint64_t>& view_id_list, bool built_here);
  int AddSessionProfile(uint64_t id, const ustring& name, const ustring& path, const ustring& session,
                        const std::vector<uint64_t>& view_id_list, bool built_here);
  // Writes a profile file for `json_text` into a new temporary path.
  int BuildProfileFile(const std::string& json_text, ustring* path);

  cat::ThreadMutex mutex;
  std::map<uint64_t, ProfileSet> _user_profile_set;                 // guarded by mutex
  std::map<uint64_t, ProfileSet> _view_profile_set;                 // guarded by mutex
  std::map<uint64_t, SessionProfileSet> _view_session_profile_set;  // guarded by mutex
  std::vector<shared_pointer<SessionProfile>> _session_profiles;    // guarded by mutex
  std::vector<shared_pointer<Profile>> _profiles;                   // guarded by mutex
  std::vector<ustring> _temp_file_list;                             // guarded by mutex
  ustring _tmp_file_path;                                           // guarded by mutex
  bool _auto_cleanup = false;                                       // guarded by mutex
};
