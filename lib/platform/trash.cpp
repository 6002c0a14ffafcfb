/*
 * Moves an item into a per-user trash folder with one rename, after writing an info file that
 * records its origin and the time. MoveToTrash resolves the path, lets ChooseTrash pick the folder
 * and PrepareTrash create and check it, then searches for a name free in both info/ and files/.
 * The info file has to come before the rename, and is removed again when a later step fails.
 */
#include "lib/platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "lib/platform/fs.h"
#include "lib/platform/known-folders.h"
#include "lib/platform/volume.h"

namespace platform {
namespace {

// Sanity bound on "name.N" attempts when many items of one name are trashed.
constexpr int kMaxNameAttempts = 10000;

// Creates each missing folder of `path` with `mode`.
int MakeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return -ENOENT;
  // Starts at 1 so that a leading slash gives no empty prefix; the end of the string counts as a
  // separator. "/a/b" makes "/a", then "/a/b".
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string prefix = path.substr(0, pos);
    if (mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return -errno;
  }
  return 0;
}

// A trash folder is used only when it is a real folder (not a link) that
// belongs to us, with its "files" and "info" folders.
int PrepareTrash(const std::string& trash) {
  int rc = MakeDirs(trash, 0700);
  if (rc != 0) return rc;
  struct stat st;
  // An existing name passes MakeDirs whatever it is, so the kind and owner are checked here; lstat
  // sees a link itself, not its target.
  if (lstat(trash.c_str(), &st) != 0) return -errno;
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return -EPERM;
  for (const char* sub : {"/files", "/info"}) {
    std::string p = trash + sub;
    if (mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return -errno;
    if (lstat(p.c_str(), &st) != 0) return -errno;
    if (!S_ISDIR(st.st_mode)) return -ENOTDIR;
  }
  return 0;
}

// Percent-encodes every byte outside the kept set, which also keeps a newline in a name from
// breaking the info file's lines. "/a b%" becomes "/a%20b%25". The loop variable is unsigned so
// that bytes above 127 give a valid index into kHex.
std::string EscapePath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The trash for an item on device `dev`, and in `*path_base` the folder that
// the info file's Path is relative to ("" for an absolute Path).
std::string ChooseTrash(const std::string& abs_path, uint64_t dev, std::string* path_base) {
  std::string data = LocalAppDataDir();
  if (!data.empty()) {
    if (MakeDirs(data, 0700) == 0) {
      NodeInfo data_info;
      // The home trash serves only items on its own device, because rename cannot cross file
      // systems. The folder is made first so that there is something to stat; any failure falls
      // through to the volume's trash.
      if (StatFollow(data, &data_info) == 0 && data_info.dev == dev) {
        path_base->clear();
        return data + "/Trash";
      }
    }
  }
  VolumeInfo vol;
  size_t slash = abs_path.find_last_of('/');
  std::string parent = slash == std::string::npos || slash == 0 ? "/" : abs_path.substr(0, slash);
  // Looks up the parent rather than the item, since VolumeOf follows links and a trashed link
  // would lead to its target's volume.
  if (VolumeOf(parent, &vol) != 0) return "";
  *path_base = vol.mount_point;
  std::string top = vol.mount_point == "/" ? "" : vol.mount_point;
  return top + "/.Trash-" + std::to_string(geteuid());
}

}  // namespace

std::string TrashFolderFor(const std::string& path) {
  std::string abs;
  // Takes the same steps as MoveToTrash but stops before PrepareTrash; ChooseTrash may still
  // create the data folder.
  if (CanonicalPathNoFollow(path, &abs) != 0) return "";
  NodeInfo info;
  if (StatNoFollow(abs, &info) != 0) return "";
  std::string base;
  return ChooseTrash(abs, info.dev, &base);
}

int MoveToTrash(const std::string& path) {
  std::string abs;
  int rc = CanonicalPathNoFollow(path, &abs);
  if (rc != 0) return rc;
  NodeInfo info;
  rc = StatNoFollow(abs, &info);
  if (rc != 0) return rc;
  std::string path_base;
  std::string trash = ChooseTrash(abs, info.dev, &path_base);
  if (trash.empty()) return -ENOENT;
  // Refuses the trash itself and whatever lies in it. The added slash keeps a sibling such as
  // "/x/Trash2" from matching "/x/Trash".
  if (abs == trash || abs.compare(0, trash.size() + 1, trash + "/") == 0) return -EINVAL;
  rc = PrepareTrash(trash);
  if (rc != 0) return rc;

  std::string shown = abs;
  if (!path_base.empty()) {
    // For mount point "/mnt/usb", "/mnt/usb/a/b.txt" becomes "a/b.txt", the extra 1 dropping the
    // slash. The root already ends in its slash, so one character goes.
    shown = path_base == "/" ? abs.substr(1) : abs.substr(path_base.size() + 1);
  }
  char date[32] = {};
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  std::string body = "[Trash Info]\nPath=" + EscapePath(shown) + "\nDeletionDate=" + date + "\n";

  const std::string base = BaseName(abs);
  for (int n = 1; n <= kMaxNameAttempts; ++n) {
    // Tries "a.txt", then "a.txt.2", "a.txt.3" and so on.
    std::string name = n == 1 ? base : base + "." + std::to_string(n);
    std::string info_path = trash + "/info/" + name + ".trashinfo";
    std::string dest = trash + "/files/" + name;
    FileHandle f;
    rc = f.CreateExclusive(info_path, 0600);
    if (rc == -EEXIST) continue;
    if (rc != 0) return rc;
    NodeInfo taken;
    // rename would silently replace an existing file, so `dest` has to be free as well.
    if (StatNoFollow(dest, &taken) == 0) {
      // A stray entry in files/ without info: keep it, try the next name.
      (void)f.Close();
      (void)Unlink(info_path);
      continue;
    }
    rc = f.WriteAll(body.data(), body.size());
    if (rc == 0) rc = f.Sync();
    // Close runs even after a failed write, and the earliest error is the one kept. The item moves
    // only when writing, syncing and closing have all succeeded.
    int close_rc = f.Close();
    if (rc == 0) rc = close_rc;
    if (rc == 0) rc = rename(abs.c_str(), dest.c_str()) == 0 ? 0 : -errno;
    if (rc != 0) {
      (void)Unlink(info_path);
      return rc;
    }
    return 0;
  }
  return -EEXIST;
}

}  // namespace platform
