// Value classes over the file-system operations of lib/file/file-op.h:
// - FileStatus: the result of one stat of a path;
// - File: a path with its last FileStatus, and operations that change the
//   file and stat it again;
// - TempFile: a temporary file whose ownership is shared by its copies and
//   which is removed when the last owner goes, unless made permanent.
//
// None of the classes locks. A TempFile's owner count is shared without a
// lock, so all owners of one temporary file belong to one thread.
// TempFile logs under the component "utility_debug".
#pragma once

#include <cstdint>

#include "lib/file/file-op.h"
#include "lib/file/supported-file-type.h"
#include "lib/ustring/ustring.h"

class FileStatus {
 public:
  // Not existing, empty strings, all numbers 0.
  FileStatus() = default;

  // A new status filled by FSStatAsGiven (its path is `path` as given, its
  // folders not resolved); a failed stat gives a fresh (not existing)
  // status, so a caller that must tell an error from a missing file calls
  // FSStat itself.
  static FileStatus Stat(const ustring& path, bool is_case_sensitive);

  bool IsExist() const { return file_info.isExist; }
  bool IsRegularFile() const { return file_info.type == FT_FILE; }
  bool IsDirectory() const { return file_info.type == FT_DIR; }
  bool IsSymbolicLink() const { return file_info.type == FT_SLINK; }
  ustring GetPath() const { return file_info.path; }
  ustring GetName() const { return file_info.name; }
  uint64_t GetSize() const { return file_info.size; }
  uint32_t GetLastModifiedTime() const { return file_info.mtime; }
  uint32_t GetUid() const { return file_info.uid; }
  uint32_t GetGid() const { return file_info.gid; }
  uint32_t GetMode() const { return file_info.mode; }
  uint64_t GetDeviceId() const { return file_info.dev_id; }

  bool operator==(const FileStatus& o) const { return file_info == o.file_info; }
  bool operator!=(const FileStatus& o) const { return !(*this == o); }

  // {"name": "<name>", "path": "<path>", "type": 1, "mtime": ..., "size": ...,
  //  "isExist": 1, "uid": ..., "gid": ..., "mode": ..., "dev_id": ...} on one
  // line; name and path are written as they are, without escaping.
  ustring ToString() const;

  FILE_INFO file_info;
};

class File {
 public:
  // Stores the path as given and stats it at once.
  explicit File(const ustring& path = ustring(), bool is_case_sensitive = true);

  // Stats the path again; true.
  bool Stat();

  // The last stat.
  bool Exists() const { return file_status.IsExist(); }
  bool IsFile() const { return file_status.IsRegularFile(); }
  bool IsDirectory() const { return file_status.IsDirectory(); }
  bool IsSymbolicLink() const { return file_status.IsSymbolicLink(); }
  ustring GetPath() const { return path; }              // as given
  ustring GetName() const { return file_status.GetName(); }  // as resolved
  uint64_t GetSize() const { return file_status.GetSize(); }
  uint32_t GetLastModifiedTime() const { return file_status.GetLastModifiedTime(); }
  uint32_t GetUid() const { return file_status.GetUid(); }
  uint32_t GetGid() const { return file_status.GetGid(); }
  uint32_t GetMode() const { return file_status.GetMode(); }
  uint64_t GetDeviceId() const { return file_status.GetDeviceId(); }
  FileStatus GetFileStatus() const { return file_status; }
  // SFT_REGULAR_FILE, SFT_DIRECTORY, SFT_SYMBOLIC_LINK or SFT_UNKNOWN.
  int GetSupportedFileType() const;

  // Probes the file now (no stat): whether another holder blocks the access.
  bool CanRead() const;
  bool CanReadAndWrite() const;
  // Write access to the item and to its folder (so it can be moved or
  // removed), and no holder that blocks writing.
  bool CanWrite() const;
  bool HasReadPermission() const;

  // On success the object follows the change (stats again) and the result is
  // true; on failure false and nothing changes.
  bool Rename(const ustring& dest_path);
  bool Remove();
  bool SetLastModifiedTime(uint32_t seconds);
  bool CreateDirectoryW();

  bool operator==(const File& o) const { return file_status == o.file_status; }
  bool operator!=(const File& o) const { return !(*this == o); }

  // Helpers on a path; each stats afresh (false when the path is missing).
  static bool IsExist(const ustring& path, bool is_case_sensitive = true);
  static bool IsRegularFile(const ustring& path, bool is_case_sensitive = true);
  static bool IsDirectory(const ustring& path, bool is_case_sensitive = true);
  static bool IsSymbolicLink(const ustring& path, bool is_case_sensitive = true);
  static uint64_t GetSize(const ustring& path, bool is_case_sensitive = true);
  static bool Remove(const ustring& path);
  static bool CreateDirectoryW(const ustring& path);
  static ustring GetParentPath(const ustring& path);
  static ustring GetBaseName(const ustring& path);
  // A File on a new empty file made by FSMktemp (case-sensitive), or on
  // the empty path when none could be made.
  static File CreateTempFile(const ustring& prefix);
  // FSCreateTempPath; empty on failure.
  static ustring CreateTempFilePath(const ustring& prefix);
  // Not supported: false and empty.
  static bool CreateSymbolicLink(const ustring& target, const ustring& link);
  static ustring ReadSymbolicLink(const ustring& link);

 private:
  ustring path;
  bool is_case_sensitive;
  FileStatus file_status;
};

class TempFile {
 public:
  // `prefix` empty: the default prefix (see initialize). No file yet.
  explicit TempFile(const ustring& prefix = ustring());
  // A copy shares the other's created file (one more owner).
  TempFile(const TempFile& other);
  // Gives up this object's share as destruction does, then shares the
  // other's file (or starts afresh when the other has none).
  TempFile& operator=(const TempFile& other);
  // With two or more owners one share goes; the last owner removes the file
  // unless it was made permanent.
  ~TempFile();

  // Replaces the default prefix (a folder path ending in "/", or a path
  // prefix) used by TempFile objects made without one. At start it is the
  // system's temporary folder followed by "/". 0.
  static int initialize(const ustring& prefix);

  void setPrefix(const ustring& prefix) { tmp_prefix = prefix; }
  ustring getPath() const { return path; }

  // -1 when already created; otherwise FSMktemp below the prefix: 0, or -1.
  [[nodiscard]] int create();
  // Removes the file now, for every owner, and leaves this object without one.
  void remove();
  // The last owner keeps the file in place.
  void convert_permanent() { permanent = true; }

 private:
  static ustring& default_prefix();
  void Release();

  ustring tmp_prefix;
  ustring path;
  int* ref;          // owners of the created file, shared by the copies
  bool permanent;
};
