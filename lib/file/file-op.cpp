#include "lib/file/file-op.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/platform/trash.h"
#include "lib/platform/volume.h"
#include "lib/tmp_name_gen.h"

namespace {

constexpr const char* kComponent = "file_op_debug";

// Largest chunk FSCopy moves per read and write.
constexpr size_t kCopyChunkBytes = 33554432;
// Smallest buffer FSCopy allocates for a small file.
constexpr size_t kMinCopyBufferBytes = 65536;
// Fresh names FSMktemp and FSCopy try before giving up on collisions.
constexpr int kMaxTempNameAttempts = 100;
// Bytes of the destination's name kept in the name of FSCopy's sibling.
constexpr size_t kSiblingNameStemBytes = 32;

std::mutex g_rename_mutex;
std::mutex g_recycle_mutex;
// Set by FSInit on a FAT-family volume, never cleared; read by any thread.
// Relaxed order is enough: it guards no other data.
std::atomic<bool> g_is_fat{false};

std::string Str(const ustring& s) { return std::string(s.c_str_utf8(), s.length()); }

FILE_TYPE TypeOf(platform::NodeKind kind) {
  switch (kind) {
    case platform::NodeKind::kRegular: return FT_FILE;
    case platform::NodeKind::kDirectory: return FT_DIR;
    case platform::NodeKind::kSymlink: return FT_SLINK;
    case platform::NodeKind::kCharDevice:
    case platform::NodeKind::kBlockDevice: return FT_DEV;
    case platform::NodeKind::kFifo: return FT_FIFO;
    case platform::NodeKind::kSocket: return FT_SOCK;
    default: return FT_ERR;
  }
}

bool IsMissing(int rc) { return rc == -ENOENT || rc == -ENOTDIR; }

bool IsDiskFull(int rc) { return rc == -ENOSPC || rc == -EDQUOT; }

// On a case-insensitive file system (a FAT volume) lstat finds "A" for "a";
// the listing of the parent shows the name as stored. Names without letters
// cannot differ in case, so they need no listing.
// `exact`, when given, is the lstat of `path` the caller has just made.
bool NameMatchesDisk(const std::string& path, const platform::NodeInfo* exact = nullptr) {
  size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  bool has_case = std::any_of(base.begin(), base.end(), [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0x80;
  });
  if (!has_case || base.empty() || base == "." || base == "..") return true;
  std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  // Cheap test first: on a case-sensitive folder the name with its ASCII
  // letters' case swapped is usually none, and lstat's match was exact. A
  // folder that folds case always finds the swapped name; when it names
  // another inode the answer is still open (two entries on a case-sensitive
  // folder, or a FUSE volume that numbers each spelling apart), so the
  // listing decides.
  std::string swapped = base;
  bool swapped_any = false;
  for (char& c : swapped) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
      swapped_any = true;
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
      swapped_any = true;
    }
  }
  if (swapped_any) {
    platform::NodeInfo own, other;
    if ((exact != nullptr || platform::StatNoFollow(path, &own) == 0) &&
        platform::StatNoFollow(parent + "/" + swapped, &other) != 0) {
      return true;
    }
  }
  platform::DirReader reader;
  if (reader.Open(parent) != 0) return true;  // cannot tell: trust lstat
  std::string name;
  platform::NodeInfo info;
  while (reader.Next(&name, &info) == 1) {
    if (name == base) return true;
  }
  return false;
}

}  // namespace

bool _FILE_INFO_tag::operator==(const _FILE_INFO_tag& o) const {
  return isExist == o.isExist && size == o.size && mtime == o.mtime && mtime_ns == o.mtime_ns &&
         ctime_ns == o.ctime_ns && type == o.type && path == o.path && name == o.name;
}

DIR_HANDLE::DIR_HANDLE() = default;
DIR_HANDLE::~DIR_HANDLE() = default;
DIR_HANDLE::DIR_HANDLE(DIR_HANDLE&&) noexcept = default;
DIR_HANDLE& DIR_HANDLE::operator=(DIR_HANDLE&&) noexcept = default;

bool IsFileExist(const ustring& path, bool do_case_check) {
  if (path.empty()) return false;
  std::string p = Str(path);
  if (p == "/") return true;
  platform::NodeInfo info;
  int rc = platform::StatNoFollow(p, &info);
  if (rc != 0) {
    if (!IsMissing(rc)) {
      LK_LOG(Logger::L_ERR, kComponent, "FindFirstFile: %d [%s, %s]\n", -rc, p.c_str(), p.c_str());
    }
    return false;
  }
  return !do_case_check || NameMatchesDisk(p, &info);
}

namespace {

// FSStat and FSStatAsGiven; `resolve` makes info->path the real path.
int StatInto(const ustring& path, FILE_INFO* info, bool do_case_check, bool resolve) {
  // One lstat answers both whether the item is there and what it is (the
  // engine asks several times for every file it handles).
  std::string p = Str(path);
  platform::NodeInfo node;
  if (path.empty()) {
    info->isExist = false;
    return 0;
  }
  if (p == "/") {
    if (platform::StatNoFollow(p, &node) != 0) {
      info->isExist = false;
      return 0;
    }
  } else {
    const int rc = platform::StatNoFollow(p, &node);
    if (rc != 0) {
      if (!IsMissing(rc)) {
        LK_LOG(Logger::L_ERR, kComponent, "FindFirstFile: %d [%s, %s]\n", -rc, p.c_str(), p.c_str());
      }
      info->isExist = false;
      return 0;
    }
    if (do_case_check && !NameMatchesDisk(p, &node)) {
      info->isExist = false;
      return 0;
    }
  }
  info->isExist = true;
  info->path = path;
  if (resolve) {
    (void)FSGetRealPath(&info->path);  // a failure keeps the given path
  } else {
    // The real path differs from the given one only in its folders and
    // trailing slashes: the last name is never resolved.
    std::string given = p;
    while (given.size() > 1 && given.back() == '/') given.pop_back();
    info->path = ustring(given);
  }
  info->name = FSBaseName(info->path);
  info->size = node.size_bytes;
  info->mtime = static_cast<uint32_t>(node.mtime_s);
  info->mtime_ns = node.mtime_ns;
  info->ctime_ns = node.ctime_ns;
  info->type = TypeOf(node.kind);
  info->uid = node.uid;
  info->gid = node.gid;
  info->mode = node.mode;
  info->dev_id = node.dev;
  return 0;
}

}  // namespace

int FSStat(const ustring& path, FILE_INFO* info, bool do_case_check) {
  return StatInto(path, info, do_case_check, /*resolve=*/true);
}

int FSStatAsGiven(const ustring& path, FILE_INFO* info, bool do_case_check) {
  std::string given = Str(path);
  while (given.size() > 1 && given.back() == '/') given.pop_back();
  const size_t slash = given.rfind('/');
  const std::string base = slash == std::string::npos ? given : given.substr(slash + 1);
  // A last name that is a folder relation is resolved, as FSStat does.
  const bool relation = base == "." || base == "..";
  return StatInto(path, info, do_case_check, /*resolve=*/relation);
}

int FSOpenDir(const ustring& path, int flag, DIR_HANDLE* handle) {
  handle->path = path;
  handle->flag = flag;
  handle->handle.reset();
  return 0;
}

int FSReadDir(DIR_HANDLE* handle, DIR_ENTRY* entry) {
  if (!handle->handle) {
    if (handle->path.empty()) return FS_ERR_FAILED;
    auto reader = std::make_unique<platform::DirReader>();
    if (reader->Open(Str(handle->path)) != 0) return FS_ERR_FAILED;
    handle->handle = std::move(reader);
  }
  std::string name;
  platform::NodeInfo info;
  int rc = handle->handle->Next(&name, &info);
  if (rc <= 0) return rc == 0 ? 0 : FS_ERR_FAILED;
  entry->name = name;
  entry->type = TypeOf(info.kind);
  if (handle->flag & 1) {
    entry->mtime = static_cast<uint32_t>(info.mtime_s);
    entry->size = entry->type == FT_FILE ? info.size_bytes : 0;
  } else {
    entry->mtime = 0;
    entry->size = 0;
  }
  return 1;
}

int FSCloseDir(DIR_HANDLE* handle) {
  handle->handle.reset();
  handle->path.clear();
  handle->flag = 0;
  return 0;
}

int FSMKDir(const ustring& path, bool isCreateParent) {
  if (isCreateParent) return FSMKDirP(path, nullptr, false);
  std::string p = Str(path);
  int rc = platform::MakeDir(p);
  if (rc == 0) return 0;
  if (rc == -EEXIST) {
    // Something has the name; it counts only when it is a folder (or a link
    // to one), so a file in the way is not reported as a made folder.
    platform::NodeInfo info;
    if (platform::StatFollow(p, &info) == 0 && info.kind == platform::NodeKind::kDirectory) return 0;
  }
  LK_LOG(Logger::L_ERR, kComponent, "FSMKDir create directory path: %s error reason: %s(%d)\n", p.c_str(),
         std::strerror(-rc), -rc);
  return FS_ERR_FAILED;
}

int FSMKDirP(const ustring& path, const char* /*endptr*/, bool blForceCreate, int, int, uint16_t) {
  if (path.empty()) return FS_ERR_FAILED;
  std::string p = Str(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // Every prefix that ends before a "/" (the empty one of an absolute path
  // excepted), and finally the whole path.
  std::vector<std::string> prefixes;
  for (size_t i = 1; i < p.size(); ++i) {
    if (p[i] == '/' && p[i - 1] != '/') prefixes.push_back(p.substr(0, i));
  }
  if (p != "/") prefixes.push_back(p);
  for (size_t k = 0; k < prefixes.size(); ++k) {
    const std::string& prefix = prefixes[k];
    const bool is_last = k + 1 == prefixes.size();
    FILE_INFO info;
    if (FSStat(prefix, &info, true) != 0) {
      int e = errno;
      LK_LOG(Logger::L_ERR, kComponent, "FSMKDirP > FSStat: path: %s error reason: %s(%d)\n", prefix.c_str(),
             std::strerror(e), e);
      return FS_ERR_FAILED;
    }
    bool create = !info.isExist;
    if (info.isExist) {
      switch (info.type) {
        case FT_DIR:
          continue;
        case FT_FILE:
        case FT_SLINK: {
          if (info.type == FT_SLINK && !is_last) {
            platform::NodeInfo target;
            if (platform::StatFollow(prefix, &target) == 0 &&
                target.kind == platform::NodeKind::kDirectory) {
              LK_LOG(Logger::L_INFO, kComponent, "FSMKDirP: path: %s is symbolic link pointed to folder\n",
                     prefix.c_str());
              continue;
            }
          }
          if (blForceCreate) {
            // Only the file or the link itself goes, never a folder's contents.
            int rc = platform::Unlink(prefix);
            if (rc != 0) {
              LK_LOG(Logger::L_ERR, kComponent, "FSMKDirP: error reason: %s(%d)\n", std::strerror(-rc), -rc);
              return FS_ERR_FAILED;
            }
            create = true;
            break;
          }
          if (is_last) {
            errno = EEXIST;
            LK_LOG(Logger::L_INFO, kComponent, "FSMKDirP: path: %s is existing file or symbolic link pointed to file\n",
                   prefix.c_str());
            return FS_ERR_FAILED;
          }
          // A file in the middle of the chain: the next folder cannot be made.
          errno = ENOTDIR;
          LK_LOG(Logger::L_ERR, kComponent, "FSMKDirP: error reason: %s(%d)\n", std::strerror(ENOTDIR), ENOTDIR);
          return FS_ERR_FAILED;
        }
        default:
          LK_LOG(Logger::L_INFO, kComponent, "FSMKDirP: path: %s is device node\n", prefix.c_str());
          return FS_ERR_FAILED;
      }
    }
    if (create) {
      int rc = platform::MakeDir(prefix);
      if (rc == 0) {
        LK_LOG(Logger::L_INFO, kComponent, "FSMKDirP create directory: %s\n", prefix.c_str());
      } else if (rc == -EEXIST) {
        LK_LOG(Logger::L_INFO, kComponent, "FSMKDirP: path: %s already existed\n", prefix.c_str());
      } else {
        errno = -rc;
        LK_LOG(Logger::L_ERR, kComponent, "FSMKDirP: error reason: %s(%d)\n", std::strerror(-rc), -rc);
        return FS_ERR_FAILED;
      }
    }
  }
  return 0;
}

int FSMKDirFromRoot(const ustring& target_in, const ustring& root_in) {
  ustring target = target_in;
  ustring root = root_in;
  target.replace('\\', '/');
  root.replace('\\', '/');
  if (target.length() < root.length()) {
    LK_LOG(Logger::L_ERR, kComponent, "Giving a root '%s' whose length is larger then target's '%s'.\n",
           root.c_str_utf8(), target.c_str_utf8());
    return FS_ERR_FAILED;
  }
  // Without a root the chain starts at the target's first component: on this
  // platform an absolute target starts at the file-system root, where the
  // drive would stand.
  const bool from_fs_root = root.empty() && !target.empty() && target[0] == '/';
  if (root.empty()) {
    size_t slash = target.find('/');
    if (slash != ustring::npos) root = target.substr(0, slash);
  } else if (!FSIsParentFolder(root, target)) {
    LK_LOG(Logger::L_ERR, kComponent, "root '%s' is not a parent folder of target '%s'\n", root.c_str_utf8(),
           target.c_str_utf8());
    return FS_ERR_FAILED;
  }
  if (root.empty() && !from_fs_root) {
    LK_LOG(Logger::L_ERR, kComponent, "target '%s' doesn't contain a root, just return\n", target.c_str_utf8());
    return FS_ERR_FAILED;
  }
  ustring rest = target.substr(root.length());
  size_t done = 0;
  while (done < rest.length()) {
    size_t next = rest.find('/', done + 1);
    size_t end = next == ustring::npos ? rest.length() : next;
    ustring prefix = rest.substr(0, end);
    done = end;
    if (prefix == "/" || prefix.empty()) continue;
    LK_LOG(Logger::L_DEBUG, kComponent, "FSMKDirFromRoot: create %s\n", prefix.c_str_utf8());
    if (FSMKDir(root + prefix, false) != 0) return FS_ERR_FAILED;
  }
  return 0;
}

int FSRename(const ustring& from, const ustring& to, bool do_case_check) {
  int rc = 0;
  {
    // The mutex covers the test and the move; the sync that makes the move
    // durable runs after it, so that renames of other threads do not queue
    // behind this one's disk flush.
    std::lock_guard<std::mutex> hold(g_rename_mutex);
    FILE_INFO info;
    if (FSStat(from, &info, do_case_check) != 0 || !info.isExist) return FS_ERR_FAILED;
    rc = platform::RenameReplaceUnsynced(Str(from), Str(to));
  }
  if (rc == 0) {
    (void)platform::SyncParentFolder(Str(to));  // a failed sync does not undo the move
    return 0;
  }
  LK_LOG(Logger::L_ERR, kComponent, "FSRename: error code %d\n", -rc);
  return rc == -ENAMETOOLONG ? FS_ERR_NAME_TOO_LONG : FS_ERR_FAILED;
}

int FSRenameNoReplace(const ustring& from, const ustring& to, int* err) {
  if (err != nullptr) *err = 0;
  int rc = 0;
  {
    std::lock_guard<std::mutex> hold(g_rename_mutex);
    FILE_INFO info;
    if (FSStat(from, &info, false) != 0 || !info.isExist) return FS_ERR_FAILED;
    rc = platform::RenameNoReplaceUnsynced(Str(from), Str(to));
    if (rc == -EINVAL || rc == -ENOSYS) {
      // The file system cannot rename without replacing. Under the mutex no
      // rename of this process can take the name between test and move.
      LK_LOG(Logger::L_WARNING, kComponent,
             "FSRenameNoReplace: no-replace rename refused (%d), testing '%s' first\n", -rc, Str(to).c_str());
      platform::NodeInfo target;
      const int found = platform::StatNoFollow(Str(to), &target);
      if (found == 0) return FS_ERR_TARGET_EXISTS;
      rc = IsMissing(found) ? platform::RenameReplaceUnsynced(Str(from), Str(to)) : found;
    }
  }
  if (rc == 0) {
    (void)platform::SyncParentFolder(Str(to));
    return 0;
  }
  if (rc == -EEXIST) return FS_ERR_TARGET_EXISTS;
  LK_LOG(Logger::L_ERR, kComponent, "FSRenameNoReplace: error code %d\n", -rc);
  if (err != nullptr) *err = rc;
  return rc == -ENAMETOOLONG ? FS_ERR_NAME_TOO_LONG : FS_ERR_FAILED;
}

int FSRemove(const ustring& path, bool allowundo) {
  if (path.empty()) return FS_ERR_FAILED;
  FILE_INFO info;
  if (FSStat(path, &info, true) != 0) return FS_ERR_FAILED;
  if (!info.isExist) return 0;
  std::string p = Str(path);
  if (allowundo) {
    std::lock_guard<std::mutex> hold(g_recycle_mutex);
    int rc = platform::MoveToTrash(p);
    if (rc == 0) return 0;
    // Nothing moved; the item is never deleted for good in its place, since
    // the caller asked for a way back.
    LK_LOG(Logger::L_ERR, kComponent, "SHFileOperation fail: %s %s  GetLastError:%d   return code: %d=%x\n", p.c_str(),
           p.c_str(), -rc, rc, static_cast<unsigned>(rc));
    return FS_ERR_RECYCLE;
  }
  if (info.type == FT_DIR) {
    int rc = platform::RemoveTree(p, [](const std::string& where, bool is_dir, int err) {
      if (is_dir) {
        LK_LOG(Logger::L_ERR, kComponent, "RemoveDirectory: error code %d\n", -err);
      } else {
        LK_LOG(Logger::L_ERR, kComponent, "DeleteFile: error code %d\n", -err);
      }
      (void)where;
    });
    return rc == 0 ? 0 : FS_ERR_FAILED;
  }
  if (info.type == FT_FILE) {
    int rc = platform::Unlink(p);
    if (rc == 0) return 0;
    LK_LOG(Logger::L_ERR, kComponent, "FSRemove: failed on %s. error code %d\n", p.c_str(), -rc);
    return FS_ERR_FAILED;
  }
  return FS_ERR_FAILED;
}

int FSCopy(const ustring& from, const ustring& to, bool isDelOrigin) {
  const std::string src_path = Str(from);
  const std::string dst_path = Str(to);
  platform::FileHandle src;
  int rc = src.OpenRegularForRead(src_path);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "FSCopy: Invalid source (%s). Error code %d\n", src_path.c_str(), -rc);
    return FS_ERR_FAILED;
  }
  platform::NodeInfo src_info;
  if (src.Stat(&src_info) != 0) src_info = platform::NodeInfo();
  platform::NodeInfo dst_info;
  if (platform::StatFollow(dst_path, &dst_info) == 0 && dst_info.dev == src_info.dev &&
      dst_info.ino == src_info.ino) {
    // Copying a file onto itself: replacing it and then deleting the origin
    // would leave nothing.
    LK_LOG(Logger::L_ERR, kComponent, "FSCopy: Invalid destination. Error code %d\n", EINVAL);
    return FS_ERR_FAILED;
  }

  if (platform::CheckAccess(dst_path, 2) == -EACCES) {
    // A destination we may not write to is not replaced behind its back.
    LK_LOG(Logger::L_ERR, kComponent, "FSCopy: Invalid destination. Error code %d\n", EACCES);
    return FS_ERR_FAILED;
  }

  // The copy goes into a fresh sibling and replaces the destination only
  // when complete, so a full disk never leaves a half-written destination.
  const std::string dir = Str(FSParentPath(to));
  const std::string base = Str(FSBaseName(to));
  std::string tmp_path;
  platform::FileHandle dst;
  rc = -EEXIST;
  for (int attempt = 0; attempt < kMaxTempNameAttempts && rc == -EEXIST; ++attempt) {
    std::string name = Str(TmpNameGen::getInstance().getTmpName());
    // Only the start of the name, so that a destination name near the
    // length limit still leaves room for the sibling's name.
    const std::string sibling = "." + base.substr(0, kSiblingNameStemBytes) + "." + name + ".lkcopy";
    tmp_path = FSBaseName(to) == to ? sibling : (dir == "/" ? "" : dir) + "/" + sibling;
    rc = dst.CreateExclusive(tmp_path, 0600);
  }
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "FSCopy: Invalid destination. Error code %d\n", -rc);
    return FS_ERR_FAILED;
  }

  int result = 0;
  // The kernel copies between the two files where it can (no bytes pass
  // through this process, and some file systems share the blocks); a pair
  // it refuses from the first call on is copied by hand below.
  bool by_hand = false;
  for (bool first = true;; first = false) {
    const int64_t copied = dst.CopyRangeFrom(src, kCopyChunkBytes);
    if (copied > 0) continue;
    // Files of some kernel file systems give nothing this way although
    // their size says otherwise.
    if (copied == 0 && first && src_info.size_bytes > 0) {
      by_hand = true;
      break;
    }
    if (copied == 0) break;
    if (first && (copied == -EXDEV || copied == -ENOSYS || copied == -EINVAL || copied == -EOPNOTSUPP)) {
      by_hand = true;
      break;
    }
    LK_LOG(Logger::L_ERR, kComponent, "FSCopy: copy failed with error code %d\n", static_cast<int>(-copied));
    result = IsDiskFull(static_cast<int>(copied)) ? FS_ERR_DISK_FULL : FS_ERR_FAILED;
    break;
  }
  size_t buf_bytes = by_hand ? static_cast<size_t>(std::min<uint64_t>(
                                   kCopyChunkBytes, std::max<uint64_t>(kMinCopyBufferBytes, src_info.size_bytes)))
                             : 0;
  std::vector<char> buf(buf_bytes);
  for (; by_hand;) {
    int64_t got = src.Read(buf.data(), buf.size());
    if (got < 0) {
      LK_LOG(Logger::L_ERR, kComponent, "FSCopy: ReadFile failed with error code %d\n", static_cast<int>(-got));
      result = FS_ERR_FAILED;
      break;
    }
    if (got == 0) break;
    rc = dst.WriteAll(buf.data(), static_cast<size_t>(got));
    if (rc != 0) {
      LK_LOG(Logger::L_ERR, kComponent, "FSCopy: WriteFile failed with error code %d\n", -rc);
      result = IsDiskFull(rc) ? FS_ERR_DISK_FULL : FS_ERR_FAILED;
      break;
    }
  }
  if (result == 0) {
    (void)dst.SetMode(src_info.mode & 0777);
    rc = dst.Sync();
    int close_rc = dst.Close();
    if (rc == 0) rc = close_rc;
    if (rc != 0) {
      LK_LOG(Logger::L_ERR, kComponent, "FSCopy: WriteFile failed with error code %d\n", -rc);
      result = IsDiskFull(rc) ? FS_ERR_DISK_FULL : FS_ERR_FAILED;
    }
  }
  if (result == 0) {
    rc = platform::RenameReplace(tmp_path, dst_path);
    if (rc != 0) {
      LK_LOG(Logger::L_ERR, kComponent, "FSCopy: Invalid destination. Error code %d\n", -rc);
      result = IsDiskFull(rc) ? FS_ERR_DISK_FULL : FS_ERR_FAILED;
    }
  }
  (void)src.Close();
  if (result != 0) {
    (void)dst.Close();
    (void)platform::Unlink(tmp_path);
    return result;
  }
  if (isDelOrigin) {
    rc = platform::Unlink(src_path);
    if (rc != 0) {
      LK_LOG(Logger::L_ERR, kComponent, "FSCopy: DeleteFile failed with error code %d\n", -rc);
      return FS_ERR_FAILED;
    }
  }
  return 0;
}

int FSMktemp(const ustring& prefix, ustring* path) {
  LK_LOG(Logger::L_DEBUG, kComponent, "FSMktemp: prefix [%s], path[%s]\n", prefix.c_str_utf8(), path->c_str_utf8());
  for (int attempt = 0; attempt < kMaxTempNameAttempts; ++attempt) {
    ustring candidate = TmpNameGen::getInstance().getTmpPath(prefix);
    if (candidate.empty()) break;
    platform::FileHandle f;
    int rc = f.CreateExclusive(Str(candidate), 0600);
    if (rc == -EEXIST) continue;  // someone has the name: take a fresh one
    if (rc != 0) break;
    if (f.Close() != 0) {
      (void)platform::Unlink(Str(candidate));
      break;
    }
    *path = candidate;
    return 0;
  }
  LK_LOG(Logger::L_ERR, kComponent, "FSMktemp failed.\n");
  return FS_ERR_FAILED;
}

int FSCreateTempPath(const ustring& prefix, ustring* path) {
  ustring candidate = TmpNameGen::getInstance().getTmpPath(prefix);
  if (candidate.empty()) return FS_ERR_FAILED;
  *path = candidate;
  return 0;
}

int FSUTime(const ustring& path, uint32_t /*atime*/, uint32_t mtime) {
  if (g_is_fat.load(std::memory_order_relaxed)) mtime &= ~1u;
  int rc = platform::SetModifiedTime(Str(path), static_cast<int64_t>(mtime));
  if (rc == 0) return 0;
  LK_LOG(Logger::L_ERR, kComponent, "FSUTime: error code %d\n", -rc);
  return FS_ERR_FAILED;
}

bool FSTimeEqual(uint32_t a, uint32_t b) {
  if (a == b) return true;
  if (!g_is_fat.load(std::memory_order_relaxed)) return false;
  return (a > b ? a - b : b - a) < 2;
}

int FSGetRealPath(ustring* path) {
  LK_LOG(Logger::L_DEBUG, kComponent, " org path [%s]\n", path->c_str_utf8());
  std::string resolved;
  int rc = platform::CanonicalPathNoFollow(Str(*path), &resolved);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Cannot Get Short Path name for [%s].\n", path->c_str_utf8());
    return FS_ERR_FAILED;
  }
  *path = resolved;
  LK_LOG(Logger::L_DEBUG, kComponent, " get full path QQ [%s].\n", path->c_str_utf8());
  return 0;
}

ustring FSParentPath(const ustring& path) {
  size_t sep = path.find_last_of("/\\");
  if (sep == ustring::npos || sep == 0) return ustring("/");
  return path.substr(0, sep);
}

ustring FSBaseName(const ustring& path) {
  size_t sep = path.find_last_of("/\\");
  if (sep == ustring::npos) return path;
  return path.substr(sep + 1);
}

bool FSIsParentFolder(const ustring& parent, const ustring& child) {
  if (child.length() < parent.length()) return false;
  if (child.length() > parent.length() && child[parent.length()] != '/') return false;
  return ustring::compare(child.substr(0, parent.length()), parent, false) == 0;
}

int FSInit(const ustring& path) {
  if (path.empty() || path[0] != '/') {
    LK_LOG(Logger::L_ERR, kComponent, "FSInit: Invalid path (%s)\n", path.c_str_utf8());
    return FS_ERR_FAILED;
  }
  platform::VolumeInfo vol;
  int rc = platform::VolumeOf(Str(path), &vol);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "GetVolumeInformation: Error code %d\n", -rc);
    return FS_ERR_FAILED;
  }
  if (platform::IsFatFamily(vol.fs_type)) {
    LK_LOG(Logger::L_WARNING, kComponent, "Detect a non-NTFS platform (%s)\n", vol.fs_type.c_str());
    g_is_fat.store(true, std::memory_order_relaxed);
  }
  return 0;
}

bool IsMSDOS(const ustring& path) {
  if (path.empty() || path[0] != '/') {
    LK_LOG(Logger::L_ERR, kComponent, "IsSupportLargeFile: Invalid path (%s)\n", path.c_str_utf8());
    return false;
  }
  platform::VolumeInfo vol;
  int rc = platform::VolumeOf(Str(path), &vol);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "GetVolumeInformation: Error code %d\n", -rc);
    return false;
  }
  if (!platform::IsFatFamily(vol.fs_type)) return false;
  LK_LOG(Logger::L_WARNING, kComponent, "Detect a non-NTFS platform (%s) for path '%s'.\n", vol.fs_type.c_str(),
         path.c_str_utf8());
  return true;
}

namespace {

int ProbeWant(int access) {
  int want = 0;
  if (access & FS_ACCESS_READ) want |= 1;
  if (access & (FS_ACCESS_WRITE | FS_ACCESS_DELETE)) want |= 2;
  return want == 0 ? 1 : want;
}

// What a probe open's failure says.
bool IsDenied(int rc) { return rc == -EACCES || rc == -EPERM; }
// The probe's open does not wait: a lease answers -EAGAIN.
bool IsHeld(int rc) { return rc == -ETXTBSY || rc == -EBUSY || rc == -EAGAIN || rc == -EWOULDBLOCK; }
// Not opened (FIFO, socket, device, or a folder for writing): the
// permission bits answer instead.
bool IsNotOpenable(int rc) { return rc == -EINVAL || rc == -EISDIR; }

}  // namespace

bool isFileLocked(const ustring& path, int access) {
  platform::FileHandle f;
  int rc = f.OpenForProbe(Str(path), ProbeWant(access));
  if (rc == 0) {
    const bool for_write = (access & (FS_ACCESS_WRITE | FS_ACCESS_DELETE)) != 0;
    const bool conflict = for_write && f.HasConflictingLock(true);
    (void)f.Close();
    return conflict;
  }
  return IsDenied(rc) || IsHeld(rc);
}

bool hasFilePermission(const ustring& path, int access) {
  const std::string p = Str(path);
  if (access & FS_ACCESS_DELETE) {
    // Removing a name needs write access to the folder that holds it.
    if (platform::CheckAccess(Str(FSParentPath(path)), 2) == -EACCES) return false;
  }
  platform::FileHandle f;
  int rc = f.OpenForProbe(p, ProbeWant(access));
  if (rc == 0) {
    (void)f.Close();
    return true;
  }
  if (IsNotOpenable(rc)) rc = platform::CheckAccess(p, ProbeWant(access));
  return !IsDenied(rc);
}

ReadProbe ProbeForReading(const ustring& path) {
  const std::string p = Str(path);
  const int want = ProbeWant(FS_ACCESS_READ);
  platform::FileHandle f;
  const int rc = f.OpenForProbe(p, want);
  if (rc == 0) {
    (void)f.Close();
    return ReadProbe::kReadable;
  }
  // Such an item is never counted as locked.
  if (IsNotOpenable(rc)) {
    return IsDenied(platform::CheckAccess(p, want)) ? ReadProbe::kNoPermission : ReadProbe::kReadable;
  }
  if (IsDenied(rc)) return ReadProbe::kNoPermission;
  return IsHeld(rc) ? ReadProbe::kLocked : ReadProbe::kReadable;
}

bool isMountPoint(const ustring& path) {
  platform::VolumeInfo vol;
  if (platform::VolumeOf(Str(path), &vol) != 0) return false;
  return platform::IsNetworkFileSystem(vol.fs_type);
}

int FSCreateSymbolicLink(const ustring&, const ustring&) { return FS_ERR_FAILED; }
int FSReadSymbolicLink(const ustring&, ustring*) { return FS_ERR_FAILED; }
int FSChown(const ustring&, uint32_t, uint32_t) { return FS_ERR_FAILED; }
