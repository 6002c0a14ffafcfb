/*
 * Judges folders and nodes by what they are at the moment of the call and by where they lie, and
 * answers with a plain bool. IsValidSyncFolder asks DriveTypeOf whether the path is a volume's
 * root, then refuses memory file systems and the temporary folder, and last judges the node's own
 * kind. IsValidNode refuses private paths, then walks down from the task's folder and judges each
 * node by the attribute word that AttributesOf makes. IsValidListedNode keeps the private test but
 * takes the kind from its caller. Path comparisons run on the output of Normalise, so both sides
 * have the same form.
 */
#include "lib/policy.h"

#include <cerrno>
#include <string>

#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/platform/known-folders.h"
#include "lib/platform/volume.h"

namespace {

constexpr const char* kComponent = "policy_debug";

// Drive types as the logs show them.
constexpr unsigned kDriveNoRootDir = 1;
constexpr unsigned kDriveRemote = 4;
constexpr unsigned kDriveFixed = 3;
constexpr unsigned kDriveCdRom = 5;
constexpr unsigned kDriveRamDisk = 6;

// Attribute bits as the logs show them, made from the path's status.
constexpr unsigned kAttrReadOnly = 0x1;
constexpr unsigned kAttrHidden = 0x2;
constexpr unsigned kAttrDirectory = 0x10;
constexpr unsigned kAttrDevice = 0x40;
constexpr unsigned kAttrNormal = 0x80;
constexpr unsigned kAttrReparsePoint = 0x400;

// Gives paths one form for comparing: "C:\\a\\" becomes "C:/a". The root "/" becomes an empty
// string, so callers have to treat an empty result as a case of its own.
std::string Normalise(const ustring& path) {
  std::string p(path.c_str_utf8(), path.length());
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  while (!p.empty() && p.back() == '/') p.pop_back();
  return p;
}

// A string shorter than the prefix compares unequal, so it needs no length check. This tests
// bytes, not path components: a caller that means a folder has to add the "/" itself.
bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// Reads the path's status without following a link: 0 and the attribute
// word, or -errno.
int AttributesOf(const std::string& path, unsigned* attrs) {
  platform::NodeInfo info;
  int rc = platform::StatNoFollow(path, &info);
  if (rc != 0) return rc;
  unsigned a = 0;
  switch (info.kind) {
    case platform::NodeKind::kDirectory: a |= kAttrDirectory; break;
    case platform::NodeKind::kSymlink: a |= kAttrReparsePoint; break;
    case platform::NodeKind::kRegular: break;
    default: a |= kAttrDevice; break;
  }
  // Read-only means that owner, group and others all lack the write bit, whatever the calling user
  // may do.
  if ((info.mode & 0222) == 0) a |= kAttrReadOnly;
  size_t slash = path.find_last_of('/');
  // Hidden means that the last component begins with a dot. After a trailing slash that component
  // is empty and the bit stays clear.
  if (path.compare(slash == std::string::npos ? 0 : slash + 1, 1, ".") == 0) a |= kAttrHidden;
  // The normal bit stands alone: a writable regular file gives 0x80, while a hidden read-only
  // folder gives 0x10 + 0x2 + 0x1 = 0x13.
  if (a == 0) a = kAttrNormal;
  *attrs = a;
  return 0;
}

// Classifies a volume's root. The "no root" value also covers links, files, ordinary folders and
// paths that cannot be read, so it means "judge the node itself" rather than an error.
unsigned DriveTypeOf(const std::string& path) {
  // A link to a volume's root is not the root: it is judged as a link.
  platform::NodeInfo self;
  if (platform::StatNoFollow(path, &self) != 0 || self.kind != platform::NodeKind::kDirectory) {
    return kDriveNoRootDir;
  }
  if (!platform::IsVolumeRoot(path)) return kDriveNoRootDir;
  platform::VolumeInfo vol;
  if (platform::VolumeOf(path, &vol) != 0) return kDriveNoRootDir;
  if (platform::IsOpticalFileSystem(vol.fs_type)) return kDriveCdRom;
  if (platform::IsMemoryFileSystem(vol.fs_type)) return kDriveRamDisk;
  if (platform::IsNetworkFileSystem(vol.fs_type)) return kDriveRemote;
  return kDriveFixed;
}

}  // namespace

// Goes by the path's text: it does not resolve links or ask whether the path exists.
bool IsPrivateDirectory(const ustring& folder_path) {
  std::string path = Normalise(folder_path);
  std::string data = Normalise(ustring(platform::LocalAppDataDir()));
  if (!data.empty() && (StartsWith(path, data + "/Larkspan") || StartsWith(path, data + "/Temp"))) return true;
  std::string temp = Normalise(ustring(platform::TempDir()));
  // With an empty temp the prefix below would be "/", and every absolute path would count as
  // private.
  if (temp.empty()) return false;
  // The temporary folder counts as a folder, not as a byte prefix: "/tmp"
  // does not make "/tmpdata" private.
  return path == temp || StartsWith(path, temp + "/");
}

bool IsValidSyncFolder(const ustring& folder_path) {
  // Kept as given for the file system calls, since Normalise would turn "/" into an empty string.
  // The comparison with the temporary folder uses the normalised copy further down.
  const std::string path(folder_path.c_str_utf8(), folder_path.length());
  unsigned drive = DriveTypeOf(path);
  LK_LOG(Logger::L_DEBUG, kComponent, "drive type of '%s' is %u\n", path.c_str(), drive);
  if (drive == kDriveCdRom || drive == kDriveRamDisk) {
    LK_LOG(Logger::L_INFO, kComponent, "Drive type of (%s) is not valid (%u)\n", path.c_str(), drive);
    return false;
  }
  // A folder anywhere on a RAM disk loses its backup at the next boot, and
  // the temporary folder is emptied behind the engine's back: neither may
  // be a task's folder, root of a volume or not.
  std::string fs_type;
  // A failed query does not refuse the folder here: a missing path goes on to AttributesOf, whose
  // error refuses it.
  if (platform::FileSystemTypeOf(path, &fs_type) == 0 && platform::IsMemoryFileSystem(fs_type)) {
    LK_LOG(Logger::L_INFO, kComponent, "Drive type of (%s) is not valid (%u)\n", path.c_str(), kDriveRamDisk);
    return false;
  }
  const std::string temp = Normalise(ustring(platform::TempDir()));
  const std::string normal = Normalise(folder_path);
  if (!temp.empty() && (normal == temp || StartsWith(normal, temp + "/"))) {
    LK_LOG(Logger::L_INFO, kComponent, "%s is an invalid syncfolder since it is in the temporary folder\n",
           path.c_str());
    return false;
  }
  unsigned attrs = 0;
  int rc = AttributesOf(path, &attrs);
  // DriveTypeOf has already found a directory here, so a volume's root only has to be still
  // readable; its attribute bits are not judged.
  if (drive != kDriveNoRootDir) {
    if (rc == 0) return true;
    LK_LOG(Logger::L_DEBUG, kComponent, "get file attributes fail, error code [%d]\n", -rc);
    return false;
  }
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Get file attributes (%s) fail, error code [%d]\n", path.c_str(), -rc);
    return false;
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "attribute of '%s' is %u\n", path.c_str(), attrs);
  const char* reason = nullptr;
  // AttributesOf sets at most one of the directory, link and device bits, so the order of these
  // tests does not change the result. A regular file has none of them and falls through to the
  // last refusal.
  if (attrs & kAttrDevice) {
    reason = "FILE_ATTRIBUTE_DEVICE";
  } else if (attrs & kAttrReparsePoint) {
    reason = "FILE_ATTRIBUTE_REPARSE_POINT";
  }
  if (reason != nullptr) {
    LK_LOG(Logger::L_INFO, kComponent, "%s is an invalid syncfolder since it has %s (attr = %u).\n", path.c_str(),
           reason, attrs);
    return false;
  }
  if (attrs & kAttrDirectory) return true;
  LK_LOG(Logger::L_INFO, kComponent, "%s is an invalid syncfolder cannot (File Attributes = %u)\n", path.c_str(),
         attrs);
  return false;
}

bool IsValidListedNode(const ustring& folder_path, bool is_link) {
  if (IsPrivateDirectory(folder_path)) return false;
  if (is_link) {
    LK_LOG(Logger::L_INFO, kComponent, "%s is an invalid node since it has %s (attr = %u).\n",
           Normalise(folder_path).c_str(), "FILE_ATTRIBUTE_REPARSE_POINT", kAttrReparsePoint);
    return false;
  }
  return true;
}

// Expects `folder_path` to lie below `watch_root`: the root is cut off by length, without
// comparing the text. The private test needs only the full path, because whatever lies below a
// private folder matches the same prefix. The root's own kind is not judged.
bool IsValidNode(const ustring& watch_root, const ustring& folder_path, bool /*sync_temp*/) {
  if (IsPrivateDirectory(folder_path)) return false;
  const std::string root = Normalise(watch_root);
  const std::string path = Normalise(folder_path);
  if (path.size() <= root.size()) return true;
  const std::string rest = path.substr(root.size());
  // Each ancestor from the first component below the root down to the path
  // itself.
  for (size_t pos = 1; pos <= rest.size(); ++pos) {
    // Stops at the end of each component. For root "/w" and path "/w/a/b", rest is "/a/b" and the
    // stops at 2 and 4 give "/w/a" and "/w/a/b". Starting at 1 steps over the leading slash.
    if (pos != rest.size() && rest[pos] != '/') continue;
    const std::string node = root + rest.substr(0, pos);
    unsigned attrs = 0;
    int rc = AttributesOf(node, &attrs);
    // A missing node is no objection, which lets paths that are yet to be created pass. Other
    // errors, such as a denied search, refuse the path.
    if (rc == -ENOENT || rc == -ENOTDIR) continue;
    if (rc != 0) {
      LK_LOG(Logger::L_ERR, kComponent, "Get file attributes (%s) fail, error code [%d]\n", node.c_str(), -rc);
      return false;
    }
    const char* reason = nullptr;
    if (attrs & kAttrReparsePoint) {
      reason = "FILE_ATTRIBUTE_REPARSE_POINT";
    } else if (attrs & kAttrDevice) {
      reason = "FILE_ATTRIBUTE_DEVICE";
    }
    if (reason != nullptr) {
      LK_LOG(Logger::L_INFO, kComponent, "%s is an invalid node since it has %s (attr = %u).\n", node.c_str(), reason,
             attrs);
      return false;
    }
  }
  return true;
}
