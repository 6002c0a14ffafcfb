/*
 * Tests paths and sizes against black lists loaded from rule files. A Profile forwards each test
 * to its own list, while the two set types walk their entries in insertion order and stop at the
 * first negative code, so 0 means that no entry barred the item. The digest recorded at load time
 * feeds GetHash, which gives one text for a whole set whatever order its entries were added in.
 */
#include "lib/selective-sync/profile.h"

#include <string>

#include "lib/platform/fs.h"
#include "lib/utility.h"

// ---- Profile ----------------------------------------------------------------

Profile::Profile(const Profile& other)
    : _id(other._id), _name(other._name), _path(other._path), _md5(other._md5) {
  // A source that was never loaded leaves the copy's list null, and the copy then answers 0 to
  // every test as the source does.
  if (other._black_list) _black_list = std::make_unique<BlackList2>(*other._black_list);
}

Profile& Profile::operator=(const Profile& other) {
  if (&other == this) return *this;
  _id = other._id;
  _name = other._name;
  _path = other._path;
  _md5 = other._md5;
  // The new list is built in full before the old one is released. Assigning from a profile that
  // was never loaded drops the list held here.
  _black_list = other._black_list ? std::make_unique<BlackList2>(*other._black_list) : nullptr;
  return *this;
}

int Profile::LoadFromFile(const ustring& path) {
  if (!_black_list) _black_list = std::make_unique<BlackList2>();
  (void)_black_list->Load(path);  // a refused file bars nothing new; the profile still counts
  // The digest covers the raw bytes, not the parsed rules: two files with equal rules but
  // different spacing get different digests.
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
  // When the open fails the loop is skipped and content stays empty, so a missing file and an
  // empty one share a digest.
  if (file.OpenRegularForRead(path.c_str_utf8()) == 0) {
    char buf[65536];
    for (;;) {
      int64_t n = file.Read(buf, sizeof buf);
      // Tested before the append, because a negative count cast to size_t would become a huge
      // length. Clearing drops the pieces already read, so a partial read never yields a digest of
      // its own.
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

int ProfileSet::TestFilePath(const ustring& path) const {
  return _profiles.FirstNegative([&](const Profile& p) { return p.TestFilePath(path); });
}

int ProfileSet::TestDirectoryPath(const ustring& path) const {
  return _profiles.FirstNegative([&](const Profile& p) { return p.TestDirectoryPath(path); });
}

int ProfileSet::TestFileSize(uint64_t size) const {
  return _profiles.FirstNegative([&](const Profile& p) { return p.TestFileSize(size); });
}

int ProfileSet::TestFullPathSize(uint64_t length) const {
  return _profiles.FirstNegative([&](const Profile& p) { return p.TestFullPathSize(length); });
}

ustring ProfileSet::GetHash() const {
  // Duplicates are kept: a loaded profile added twice contributes its 32 digits twice, 64
  // characters in all.
  return _profiles.JoinSortedMd5([](const Profile& p) { return p.GetMd5(); });
}

// ---- SessionProfileSet ------------------------------------------------------

int SessionProfileSet::TestFilePath(const ustring& session, const ustring& path) const {
  // The 0 for the caller's own session only passes over that entry; the walk goes on to the next
  // one.
  return _session_profiles.FirstNegative(
      [&](const SessionProfile& p) { return p._session == session ? 0 : p._profile.TestFilePath(path); });
}

int SessionProfileSet::TestDirectoryPath(const ustring& session, const ustring& path) const {
  return _session_profiles.FirstNegative(
      [&](const SessionProfile& p) { return p._session == session ? 0 : p._profile.TestDirectoryPath(path); });
}

int SessionProfileSet::TestFileSize(const ustring& session, uint64_t size) const {
  return _session_profiles.FirstNegative(
      [&](const SessionProfile& p) { return p._session == session ? 0 : p._profile.TestFileSize(size); });
}

int SessionProfileSet::TestFullPathSize(const ustring& session, uint64_t length) const {
  return _session_profiles.FirstNegative(
      [&](const SessionProfile& p) { return p._session == session ? 0 : p._profile.TestFullPathSize(length); });
}

ustring SessionProfileSet::GetHash() const {
  // Sessions play no part in the hash, and no entry is skipped here: the same profiles under other
  // sessions hash alike.
  return _session_profiles.JoinSortedMd5([](const SessionProfile& p) { return p._profile.GetMd5(); });
}
