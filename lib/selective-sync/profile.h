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

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filter/black-list.h"
#include "lib/shared_pointer.h"
#include "lib/ustring/ustring.h"
#include "libquilcat/lib/lock/lock-guard.h"
#include "libquilcat/lib/lock/thread-mutex.h"

// The ordered, shared entries of a profile set behind the set's mutex.
template <typename Entry>
class SharedEntryList {
 public:
  SharedEntryList() = default;
  SharedEntryList(const SharedEntryList& other) {
    cat::LockGuard guard(other.mutex_);
    entries_ = other.entries_;
  }
  // Copies under `other`'s lock, swaps in under this one's; never both.
  SharedEntryList& operator=(const SharedEntryList& other) {
    if (&other == this) return *this;
    std::vector<shared_pointer<Entry>> copy;
    {
      cat::LockGuard guard(other.mutex_);
      copy = other.entries_;
    }
    cat::LockGuard guard(mutex_);
    entries_.swap(copy);
    return *this;
  }

  size_t size() const {
    cat::LockGuard guard(mutex_);
    return entries_.size();
  }
  // The i-th entry; an empty pointer when i is out of range.
  shared_pointer<Entry> at(size_t i) const {
    cat::LockGuard guard(mutex_);
    return i < entries_.size() ? entries_[i] : shared_pointer<Entry>();
  }
  void Add(const shared_pointer<Entry>& entry) {
    cat::LockGuard guard(mutex_);
    entries_.push_back(entry);
  }
  void Clear() {
    std::vector<shared_pointer<Entry>> gone;  // freed after the lock
    cat::LockGuard guard(mutex_);
    gone.swap(entries_);
  }
  // `test(const Entry&)` for each entry in order under the lock; the first
  // negative result, else 0.
  template <typename Test>
  int FirstNegative(Test test) const {
    cat::LockGuard guard(mutex_);
    for (const shared_pointer<Entry>& e : entries_) {
      int rc = test(*e);
      if (rc < 0) return rc;
    }
    return 0;
  }
  // The entries' `md5_of(const Entry&)` texts, sorted by byte and joined.
  template <typename Md5Of>
  ustring JoinSortedMd5(Md5Of md5_of) const {
    std::vector<std::string> md5s;
    {
      cat::LockGuard guard(mutex_);
      for (const shared_pointer<Entry>& e : entries_) md5s.emplace_back(md5_of(*e).c_str_utf8());
    }
    std::sort(md5s.begin(), md5s.end());
    std::string joined;
    for (const std::string& m : md5s) joined += m;
    return ustring(joined);
  }

 private:
  mutable cat::ThreadMutex mutex_;
  std::vector<shared_pointer<Entry>> entries_;  // guarded by mutex_
};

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
  // Each profile in order; the first negative result is returned, else 0
  // (also for an empty set).
  int TestFilePath(const ustring& path) const;
  int TestDirectoryPath(const ustring& path) const;
  int TestFileSize(uint64_t size) const;
  int TestFullPathSize(uint64_t length) const;

  size_t size() const { return _profiles.size(); }
  // The i-th profile; an empty pointer when i is out of range.
  shared_pointer<Profile> operator[](size_t i) const { return _profiles.at(i); }

  // The MD5 texts of all profiles sorted in ascending byte order and joined
  // without separator; empty for an empty set.
  ustring GetHash() const;

  void Add(const shared_pointer<Profile>& profile) { _profiles.Add(profile); }
  void Clear() { _profiles.Clear(); }

 private:
  SharedEntryList<Profile> _profiles;
};

class SessionProfile {
 public:
  Profile _profile;
  ustring _session;  // the backup task the profile belongs to
};

class SessionProfileSet {
 public:
  // As ProfileSet's, but an entry whose _session equals `session` byte for
  // byte is skipped.
  int TestFilePath(const ustring& session, const ustring& path) const;
  int TestDirectoryPath(const ustring& session, const ustring& path) const;
  int TestFileSize(const ustring& session, uint64_t size) const;
  int TestFullPathSize(const ustring& session, uint64_t length) const;

  size_t size() const { return _session_profiles.size(); }
  shared_pointer<SessionProfile> operator[](size_t i) const { return _session_profiles.at(i); }
  ustring GetHash() const;

  void Add(const shared_pointer<SessionProfile>& profile) { _session_profiles.Add(profile); }
  void Clear() { _session_profiles.Clear(); }

 private:
  SharedEntryList<SessionProfile> _session_profiles;
};
