#include "lib/selective-sync/profile.h"

#include <algorithm>
#include <string>
#include <utility>

#include "lib/platform/fs.h"
#include "lib/utility.h"
#include "libquilcat/lib/lock/lock-guard.h"

// ---- Profile ----------------------------------------------------------------

Profile::Profile(const Profile& other)
    : _id(other._id), _name(other._name), _path(other._path), _md5(other._md5) {
  if (other._black_list) _black_list = std::make_unique<BlackList2>(*other._black_list);
}

Profile& Profile::operator=(const Profile& other) {
  if (&other == this) return *this;
  _id = other._id;
  _name = other._name;
  _path = other._path;
  _md5 = other._md5;
  _black_list = other._black_list ? std::make_unique<BlackList2>(*other._black_list) : nullptr;
  return *this;
}

int Profile::LoadFromFile(const ustring& path) {
  if (!_black_list) _black_list = std::make_unique<BlackList2>();
  (void)_black_list->Load(path);  // a refused file bars nothing new; the profile still counts
  _md5 = CalFileMD5(path);
  _path = path;
  return 0;
}

int Profile::TestFilePath(const ustring& path) const {
  return _black_list ? _black_list->TestFilePath(path) : 0;
}

int Profile::TestDirectoryPath(const ustring& path) const {
  return _black_list ? _black_list->TestDirectoryPath(path) : 0;
}

int Profile::TestFileSize(uint64_t size) const { return _black_list ? _black_list->TestFileSize(size) : 0; }

int Profile::TestFullPathSize(uint64_t length) const {
  return _black_list ? _black_list->TestFullPathSize(length) : 0;
}

ustring Profile::CalFileMD5(const ustring& path) {
  std::string content;
  platform::FileHandle file;
  if (file.OpenRegularForRead(path.c_str_utf8()) == 0) {
    char buf[65536];
    for (;;) {
      int64_t n = file.Read(buf, sizeof buf);
      if (n < 0) {
        content.clear();  // unreadable: hashed as empty content
        break;
      }
      if (n == 0) break;
      content.append(buf, static_cast<size_t>(n));
    }
  }
  return ustring(HashMD5(content));
}

// ---- ProfileSet -------------------------------------------------------------

namespace {

// Copies `from`'s entries under its lock, then swaps them into `to` under
// `to`'s: the two locks are never held together.
template <typename Entry>
void CopyEntries(cat::ThreadMutex& to_mutex, std::vector<Entry>* to, cat::ThreadMutex& from_mutex,
                 const std::vector<Entry>& from) {
  std::vector<Entry> copy;
  {
    cat::LockGuard guard(from_mutex);
    copy = from;
  }
  cat::LockGuard guard(to_mutex);
  to->swap(copy);
}

template <typename Entry, typename Md5Of>
ustring JoinSortedMd5(const std::vector<Entry>& entries, Md5Of md5_of) {
  std::vector<std::string> md5s;
  md5s.reserve(entries.size());
  for (const Entry& e : entries) md5s.emplace_back(md5_of(e).c_str_utf8());
  std::sort(md5s.begin(), md5s.end());
  std::string joined;
  for (const std::string& m : md5s) joined += m;
  return ustring(joined);
}

}  // namespace

ProfileSet::ProfileSet(const ProfileSet& other) {
  cat::LockGuard guard(other._mutex);
  _profiles = other._profiles;
}

ProfileSet& ProfileSet::operator=(const ProfileSet& other) {
  if (&other != this) CopyEntries(_mutex, &_profiles, other._mutex, other._profiles);
  return *this;
}

#define LK_PROFILE_SET_TEST(method, type)                 \
  int ProfileSet::method(type arg) const {                \
    cat::LockGuard guard(_mutex);                         \
    for (const shared_pointer<Profile>& p : _profiles) {  \
      int rc = p->method(arg);                            \
      if (rc < 0) return rc;                              \
    }                                                     \
    return 0;                                             \
  }
LK_PROFILE_SET_TEST(TestFilePath, const ustring&)
LK_PROFILE_SET_TEST(TestDirectoryPath, const ustring&)
LK_PROFILE_SET_TEST(TestFileSize, uint64_t)
LK_PROFILE_SET_TEST(TestFullPathSize, uint64_t)
#undef LK_PROFILE_SET_TEST

size_t ProfileSet::size() const {
  cat::LockGuard guard(_mutex);
  return _profiles.size();
}

shared_pointer<Profile> ProfileSet::operator[](size_t i) const {
  cat::LockGuard guard(_mutex);
  return i < _profiles.size() ? _profiles[i] : shared_pointer<Profile>();
}

ustring ProfileSet::GetHash() const {
  cat::LockGuard guard(_mutex);
  return JoinSortedMd5(_profiles, [](const shared_pointer<Profile>& p) { return p->GetMd5(); });
}

void ProfileSet::Add(const shared_pointer<Profile>& profile) {
  cat::LockGuard guard(_mutex);
  _profiles.push_back(profile);
}

void ProfileSet::Clear() {
  std::vector<shared_pointer<Profile>> gone;
  cat::LockGuard guard(_mutex);
  gone.swap(_profiles);
}

// ---- SessionProfileSet ------------------------------------------------------

SessionProfileSet::SessionProfileSet(const SessionProfileSet& other) {
  cat::LockGuard guard(other._mutex);
  _session_profiles = other._session_profiles;
}

SessionProfileSet& SessionProfileSet::operator=(const SessionProfileSet& other) {
  if (&other != this) CopyEntries(_mutex, &_session_profiles, other._mutex, other._session_profiles);
  return *this;
}

#define LK_SESSION_SET_TEST(method, type)                                   \
  int SessionProfileSet::method(const ustring& session, type arg) const {   \
    cat::LockGuard guard(_mutex);                                           \
    for (const shared_pointer<SessionProfile>& p : _session_profiles) {     \
      if (p->_session == session) continue;                                 \
      int rc = p->_profile.method(arg);                                     \
      if (rc < 0) return rc;                                                \
    }                                                                       \
    return 0;                                                               \
  }
LK_SESSION_SET_TEST(TestFilePath, const ustring&)
LK_SESSION_SET_TEST(TestDirectoryPath, const ustring&)
LK_SESSION_SET_TEST(TestFileSize, uint64_t)
LK_SESSION_SET_TEST(TestFullPathSize, uint64_t)
#undef LK_SESSION_SET_TEST

size_t SessionProfileSet::size() const {
  cat::LockGuard guard(_mutex);
  return _session_profiles.size();
}

shared_pointer<SessionProfile> SessionProfileSet::operator[](size_t i) const {
  cat::LockGuard guard(_mutex);
  return i < _session_profiles.size() ? _session_profiles[i] : shared_pointer<SessionProfile>();
}

ustring SessionProfileSet::GetHash() const {
  cat::LockGuard guard(_mutex);
  return JoinSortedMd5(_session_profiles,
                       [](const shared_pointer<SessionProfile>& p) { return p->_profile.GetMd5(); });
}

void SessionProfileSet::Add(const shared_pointer<SessionProfile>& profile) {
  cat::LockGuard guard(_mutex);
  _session_profiles.push_back(profile);
}

void SessionProfileSet::Clear() {
  std::vector<shared_pointer<SessionProfile>> gone;
  cat::LockGuard guard(_mutex);
  gone.swap(_session_profiles);
}
