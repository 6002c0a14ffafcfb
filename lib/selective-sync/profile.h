// Selective-sync profiles: black-list rules that the server hands out for a
// user or a view, kept as rule files (filter/filter.h format).
// - Profile: one rule file with its compiled black list and the MD5 of its
//   content.
// - ProfileSet: the profiles that apply together; a backup task holds two
//   (its "profiles" and "on-write-profile" folders). Copies share the
//   profiles.
// - SessionProfile / SessionProfileSet: the same for profiles that belong
//   to one backup task, which skips its own entries when testing.
//
// Thread contract: a Profile is filled once (LoadFromFile and the setters)
// before it is shared and only read afterwards; its black list locks
// itself. A ProfileSet and a SessionProfileSet guard their lists with a
// mutex of their own, so one thread may copy a new set into a task's set
// while workers test paths against it. Lock order: a set's mutex, then its
// profiles' black lists.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "filter/black-list.h"
#include "lib/shared_pointer.h"
#include "lib/ustring/ustring.h"
#include "libquilcat/lib/lock/thread-mutex.h"

class Profile {
 public:
  Profile() = default;
  // Copies share nothing: the black list is copied.
  Profile(const Profile& other);
  Profile& operator=(const Profile& other);

  // Loads the rule file at `path` into the profile's black list (created
  // on first use), records its MD5 and path. A file that fails to load
  // keeps what the list held (empty for a new profile) and the profile
  // still counts with the MD5 of the file's bytes. 0.
  int LoadFromFile(const ustring& path);

  // The black list's tests (0 or a FILTER_* code); 0 before any load.
  int TestFilePath(const ustring& path) const;
  int TestDirectoryPath(const ustring& path) const;
  int TestFileSize(uint64_t size) const;
  int TestFullPathSize(uint64_t length) const;

  uint64_t GetId() const { return _id; }
  void SetId(uint64_t id) { _id = id; }
  ustring GetName() const { return _name; }
  void SetName(const ustring& name) { _name = name; }
  ustring GetPath() const { return _path; }
  ustring GetMd5() const { return _md5; }
  void SetMD5(const ustring& md5) { _md5 = md5; }

  // The MD5 of the file's bytes as 32 lower-case hexadecimal digits; a file
  // that cannot be read (or is not a regular file) hashes as empty content.
  static ustring CalFileMD5(const ustring& path);

 private:
  uint64_t _id = 0;
  ustring _name;
  ustring _path;
  ustring _md5;
  std::unique_ptr<BlackList2> _black_list;  // null until the first load
};

class ProfileSet {
 public:
  ProfileSet() = default;
  ProfileSet(const ProfileSet& other);
  ProfileSet& operator=(const ProfileSet& other);

  // Each profile in order; the first negative result is returned, else 0
  // (also for an empty set).
  int TestFilePath(const ustring& path) const;
  int TestDirectoryPath(const ustring& path) const;
  int TestFileSize(uint64_t size) const;
  int TestFullPathSize(uint64_t length) const;

  size_t size() const;
  // The i-th profile; an empty pointer when i is out of range.
  shared_pointer<Profile> operator[](size_t i) const;

  // The MD5 texts of all profiles sorted in ascending byte order and joined
  // without separator; empty for an empty set.
  ustring GetHash() const;

  void Add(const shared_pointer<Profile>& profile);
  void Clear();

 private:
  mutable cat::ThreadMutex _mutex;
  std::vector<shared_pointer<Profile>> _profiles;  // guarded by _mutex
};

class SessionProfile {
 public:
  Profile _profile;
  ustring _session;  // the backup task the profile belongs to
};

class SessionProfileSet {
 public:
  SessionProfileSet() = default;
  SessionProfileSet(const SessionProfileSet& other);
  SessionProfileSet& operator=(const SessionProfileSet& other);

  // As ProfileSet's, but an entry whose _session equals `session` byte for
  // byte is skipped.
  int TestFilePath(const ustring& session, const ustring& path) const;
  int TestDirectoryPath(const ustring& session, const ustring& path) const;
  int TestFileSize(const ustring& session, uint64_t size) const;
  int TestFullPathSize(const ustring& session, uint64_t length) const;

  size_t size() const;
  shared_pointer<SessionProfile> operator[](size_t i) const;
  ustring GetHash() const;

  void Add(const shared_pointer<SessionProfile>& profile);
  void Clear();

 private:
  mutable cat::ThreadMutex _mutex;
  std::vector<shared_pointer<SessionProfile>> _session_profiles;  // guarded by _mutex
};
