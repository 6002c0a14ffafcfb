#include "lib/file/file.h"

#include <string>

#include "lib/log.h"
#include "lib/platform/known-folders.h"

namespace {
constexpr const char* kTempComponent = "utility_debug";
}  // namespace

// --- FileStatus --------------------------------------------------------------

FileStatus FileStatus::Stat(const ustring& path, bool is_case_sensitive) {
  FileStatus status;
  if (FSStatAsGiven(path, &status.file_info, is_case_sensitive) != 0) return FileStatus();
  return status;
}

ustring FileStatus::ToString() const {
  const FILE_INFO& f = file_info;
  std::string s = "{\"name\": \"";
  s += f.name.c_str_utf8();
  s += "\", \"path\": \"";
  s += f.path.c_str_utf8();
  s += "\", \"type\": " + std::to_string(static_cast<int>(f.type));
  s += ", \"mtime\": " + std::to_string(f.mtime);
  s += ", \"size\": " + std::to_string(f.size);
  s += ", \"isExist\": " + std::to_string(f.isExist ? 1 : 0);
  s += ", \"uid\": " + std::to_string(f.uid);
  s += ", \"gid\": " + std::to_string(f.gid);
  s += ", \"mode\": " + std::to_string(f.mode);
  s += ", \"dev_id\": " + std::to_string(f.dev_id);
  s += "}";
  return ustring(s);
}

// --- File --------------------------------------------------------------------

File::File(const ustring& p, bool case_sensitive) : path(p), is_case_sensitive(case_sensitive) {
  Stat();
}

bool File::Stat() {
  file_status = FileStatus::Stat(path, is_case_sensitive);
  return true;
}

int File::GetSupportedFileType() const {
  if (IsFile()) return SFT_REGULAR_FILE;
  if (IsDirectory()) return SFT_DIRECTORY;
  if (IsSymbolicLink()) return SFT_SYMBOLIC_LINK;
  return SFT_UNKNOWN;
}

bool File::CanRead() const { return !isFileLocked(path, FS_ACCESS_READ); }
bool File::CanReadAndWrite() const { return !isFileLocked(path, FS_ACCESS_READ | FS_ACCESS_WRITE); }
bool File::CanWrite() const {
  // Moving or removing the item needs write access to the item and to the
  // folder that holds it; then no other holder may block the access.
  return hasFilePermission(path, FS_ACCESS_WRITE | FS_ACCESS_DELETE) &&
         !isFileLocked(path, FS_ACCESS_WRITE | FS_ACCESS_DELETE);
}
bool File::HasReadPermission() const { return hasFilePermission(path, FS_ACCESS_READ); }

bool File::Rename(const ustring& dest_path) {
  if (FSRename(path, dest_path, is_case_sensitive) != 0) return false;
  path = dest_path;
  Stat();
  return true;
}

bool File::Remove() {
  if (FSRemove(path, false) != 0) return false;
  Stat();
  return true;
}

bool File::SetLastModifiedTime(uint32_t seconds) {
  if (FSUTime(path, seconds, seconds) != 0) return false;
  Stat();
  return true;
}

bool File::CreateDirectoryW() { return FSMKDir(path, true) == 0; }

bool File::IsExist(const ustring& p, bool cs) { return FileStatus::Stat(p, cs).IsExist(); }
bool File::IsRegularFile(const ustring& p, bool cs) {
  FileStatus s = FileStatus::Stat(p, cs);
  return s.IsExist() && s.IsRegularFile();
}
bool File::IsDirectory(const ustring& p, bool cs) {
  FileStatus s = FileStatus::Stat(p, cs);
  return s.IsExist() && s.IsDirectory();
}
bool File::IsSymbolicLink(const ustring& p, bool cs) {
  FileStatus s = FileStatus::Stat(p, cs);
  return s.IsExist() && s.IsSymbolicLink();
}
uint64_t File::GetSize(const ustring& p, bool cs) { return FileStatus::Stat(p, cs).GetSize(); }
bool File::Remove(const ustring& p) { return FSRemove(p, false) == 0; }
bool File::CreateDirectoryW(const ustring& p) { return FSMKDir(p, true) == 0; }
ustring File::GetParentPath(const ustring& p) { return FSParentPath(p); }
ustring File::GetBaseName(const ustring& p) { return FSBaseName(p); }

File File::CreateTempFile(const ustring& prefix) {
  ustring made;
  if (FSMktemp(prefix, &made) != 0) return File(ustring(), true);
  return File(made, true);
}

ustring File::CreateTempFilePath(const ustring& prefix) {
  ustring made;
  if (FSCreateTempPath(prefix, &made) != 0) return ustring();
  return made;
}

bool File::CreateSymbolicLink(const ustring&, const ustring&) { return false; }
ustring File::ReadSymbolicLink(const ustring&) { return ustring(); }

// --- TempFile ----------------------------------------------------------------
//
// `ref` is shared by every object that owns the same created file and counts
// them; an object without a file has a counter of its own at 0.

ustring& TempFile::default_prefix() {
  static ustring prefix(platform::TempDir() + "/");
  return prefix;
}

int TempFile::initialize(const ustring& prefix) {
  default_prefix() = prefix;
  return 0;
}

TempFile::TempFile(const ustring& prefix)
    : tmp_prefix(prefix.empty() ? default_prefix() : prefix), ref(new int(0)), permanent(false) {}

TempFile::TempFile(const TempFile& other)
    : tmp_prefix(other.tmp_prefix), path(other.path), ref(nullptr), permanent(other.permanent) {
  if (!other.path.empty() && *other.ref > 0) {
    ref = other.ref;
    ++*ref;
  } else {
    ref = new int(0);
  }
}

TempFile& TempFile::operator=(const TempFile& other) {
  if (this == &other || ref == other.ref) {
    tmp_prefix = other.tmp_prefix;
    permanent = other.permanent;
    return *this;
  }
  Release();
  tmp_prefix = other.tmp_prefix;
  path = other.path;
  permanent = other.permanent;
  if (!other.path.empty() && *other.ref > 0) {
    ref = other.ref;
    ++*ref;
  } else {
    ref = new int(0);
  }
  return *this;
}

TempFile::~TempFile() { Release(); }

void TempFile::Release() {
  if (ref == nullptr) return;
  if (*ref >= 2) {
    --*ref;
  } else {
    if (*ref == 1 && !path.empty() && !permanent) (void)FSRemove(path, false);
    delete ref;
  }
  ref = nullptr;
  path.clear();
}

int TempFile::create() {
  if (*ref != 0) return FS_ERR_FAILED;
  ustring made;
  if (FSMktemp(tmp_prefix, &made) != 0) {
    LK_LOG(Logger::L_ERR, kTempComponent, "failed to create TempFile ...\n");
    return FS_ERR_FAILED;
  }
  path = made;
  *ref = 1;
  LK_LOG(Logger::L_DEBUG, kTempComponent, "creating TempFile '%s'\n", path.c_str_utf8());
  return 0;
}

void TempFile::remove() {
  LK_LOG(Logger::L_DEBUG, kTempComponent, "removing TempFile '%s'\n", path.c_str_utf8());
  if (!path.empty()) (void)FSRemove(path, false);
  // The other owners keep a counter of their own that no longer counts us;
  // the file is gone for them too, and removing a missing file is harmless.
  if (*ref >= 2) {
    --*ref;
    ref = new int(0);
  } else {
    *ref = 0;
  }
  path.clear();
}
