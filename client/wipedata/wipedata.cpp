#include "client/wipedata/wipedata.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/platform/open-beneath.h"
#include "lib/utility-lock.h"

namespace wipedata {
namespace {

constexpr const char* kLog = "client_wipe_debug";
constexpr uint32_t kAsideFolderMode = 0700;

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool HasDotElement(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string element = path.substr(start, end - start);
    if (element == "." || element == "..") return true;
    start = end + 1;
  }
  return false;
}

// The real path of an existing folder; `path` itself when it does not
// resolve.
std::string RealFolder(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string out = real;
  std::free(real);
  return out;
}

// Whether `folder` is `home` or one of the folders above it.
bool IsHomeOrAbove(const std::string& folder, const std::string& home) {
  if (folder == "/") return true;
  return home == folder || home.rfind(folder + "/", 0) == 0;
}

// Whether the folder `listed` is the home folder or one above it, by its
// device and inode: the folders of the home folder's real path, each as
// it is now.
bool IsHomeOrAboveByIdentity(const platform::NodeInfo& listed, const std::string& home) {
  std::string real = RealFolder(WithoutTrailingSlashes(home));
  for (;;) {
    platform::NodeInfo info;
    if (platform::StatFollow(real, &info) == 0 && info.dev == listed.dev && info.ino == listed.ino) return true;
    if (real == "/" || real.empty()) return false;
    const size_t slash = real.rfind('/');
    real = slash == 0 || slash == std::string::npos ? std::string("/") : real.substr(0, slash);
  }
}

WipeResult Refuse(const std::string& path, const char* why) {
  LK_LOG(Logger::L_ERR, kLog, "refusing to empty '%s': %s\n", path.c_str(), why);
  return WipeResult::kRefused;
}

void LogRemovalError(const std::string& where, bool, int err) {
  LK_LOG(Logger::L_DEBUG, kLog, "cannot remove '%s': %d\n", where.c_str(), -err);
}

// Removes the first entry equal to `entry`, if any.
void EraseFirst(std::vector<ustring>* list, const ustring& entry) {
  for (auto it = list->begin(); it != list->end(); ++it) {
    if (*it == entry) {
      list->erase(it);
      return;
    }
  }
}

}  // namespace

const char* RefusalOf(const std::string& folder, const std::string& home) {
  if (folder.empty() || folder[0] != '/') return "the path is not absolute";
  if (HasDotElement(folder)) return "the path has a \".\" or \"..\" element";
  const std::string path = WithoutTrailingSlashes(folder);
  if (path == "/") return "the path is the root folder";
  platform::NodeInfo info;
  const int rc = platform::StatNoFollow(path, &info);
  // Nothing there, or nothing the cleaner can see: nothing to empty.
  if (rc != 0) return nullptr;
  if (info.kind == platform::NodeKind::kSymlink) return "the path is a link";
  if (info.kind != platform::NodeKind::kDirectory) return "the path is not a folder";
  std::string real;
  if (platform::CanonicalPathNoFollow(path, &real) != 0) real = path;
  const std::string home_path = WithoutTrailingSlashes(home);
  if (IsHomeOrAbove(real, RealFolder(home_path)) || IsHomeOrAbove(path, home_path)) {
    return "the path is the home folder or a folder above it";
  }
  return nullptr;
}

WipeResult MoveEntriesAside(const std::string& folder, const std::string& home, AsideFolder* aside) {
  aside->parent.Close();
  aside->folder.Close();
  aside->path.clear();
  const std::string path = WithoutTrailingSlashes(folder);
  const size_t slash = path.rfind('/');
  const std::string parent_path = slash == 0 ? std::string("/") : path.substr(0, slash);
  const std::string name = path.substr(slash + 1);

  // From the root folder down, never through a link: a folder on the way
  // that someone swaps for a link meanwhile refuses the path instead of
  // leading the moves wherever the link points.
  platform::FolderHandle parent;
  int rc = platform::OpenFolderNoLinks(parent_path, &parent);
  if (rc == -ELOOP) return Refuse(path, "a link is on its way");
  if (rc == -ENOENT || rc == -ENOTDIR) return WipeResult::kEmptied;  // nothing there
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Can't create folder. Err: %d \n ", -rc);
    return WipeResult::kFailed;
  }
  // The listed folder, relative to the parent it lies in: every move below
  // is relative to this descriptor, whatever becomes of the path.
  platform::FolderHandle listed;
  rc = listed.OpenChildNoFollow(parent, name);
  if (rc == -ELOOP || rc == -ENOTDIR) return Refuse(path, "it is no longer a folder");
  if (rc != 0) return WipeResult::kEmptied;  // missing or cannot be listed: nothing to move
  platform::NodeInfo parent_info, listed_info;
  if (parent.Stat(&parent_info) != 0 || listed.Stat(&listed_info) != 0) return WipeResult::kFailed;
  if (listed_info.uid != geteuid()) return Refuse(path, "another user owns it");
  // By identity, so that the home folder bound at another path counts too.
  if (IsHomeOrAboveByIdentity(listed_info, home)) return Refuse(path, "it is the home folder or a folder above it");

  // The entries of a volume of its own cannot move to its parent's volume:
  // they are removed where they are.
  const bool in_place = listed_info.dev != parent_info.dev;
  platform::FolderHandle aside_folder;
  std::string aside_path;
  if (!in_place) {
    rc = parent.MakeChild(kAsideFolderName, kAsideFolderMode);
    if (rc != 0 && rc != -EEXIST) {
      LK_LOG(Logger::L_ERR, kLog, "Can't create folder. Err: %d \n ", -rc);
      return WipeResult::kFailed;
    }
    aside_path = (parent_path == "/" ? std::string() : parent_path) + "/" + kAsideFolderName;
    rc = aside_folder.OpenChildNoFollow(parent, kAsideFolderName);
    platform::NodeInfo aside_info;
    if (rc != 0 || aside_folder.Stat(&aside_info) != 0 || aside_info.uid != geteuid()) {
      // A link there would take the entries wherever it points, and another
      // user's folder would keep them for that user.
      LK_LOG(Logger::L_ERR, kLog, "'%s' is not a plain folder of ours; '%s' is left as it is\n", aside_path.c_str(),
             path.c_str());
      return WipeResult::kFailed;
    }
    if (listed_info.dev == aside_info.dev && listed_info.ino == aside_info.ino) {
      return Refuse(path, "it is the cleaner's own aside folder");
    }
  }

  // The listing ends at the first entry that cannot be read; what was read
  // is moved.
  std::vector<std::string> names;
  (void)listed.ListNames(&names);
  bool all_moved = true;
  for (const std::string& entry : names) {
    const std::string shown = path + "/" + entry;
    rc = in_place ? -EXDEV : platform::MoveEntryBetween(listed, entry, aside_folder, entry);
    // A mount below the folder (or the folder bound from elsewhere) keeps
    // its entries on its own volume as well.
    if (rc == -EXDEV) {
      rc = platform::RemoveTreeAt(listed, entry, shown, LogRemovalError);
      if (rc == -ENOENT) rc = 0;
      if (rc != 0) {
        LK_LOG(Logger::L_ERR, kLog, "Can't remove file \"%s\" \n", shown.c_str());
        all_moved = false;
      }
      continue;
    }
    if (rc != 0) {
      LK_LOG(Logger::L_ERR, kLog, "Can't move file \"%s\" \n", shown.c_str());
      all_moved = false;
    }
  }
  if (!in_place) {
    aside->parent = std::move(parent);
    aside->folder = std::move(aside_folder);
    aside->path = aside_path;
  }
  return all_moved ? WipeResult::kEmptied : WipeResult::kFailed;
}

bool RemoveAside(AsideFolder* aside) {
  if (!aside->folder.IsOpen()) return true;
  // Emptied through the folder held open, so that what now has its name
  // (someone may rename entries of the parent meanwhile) is not walked.
  int rc = platform::EmptyFolder(aside->folder, aside->path, LogRemovalError);
  platform::NodeInfo held, named;
  if (rc == 0 && aside->folder.Stat(&held) == 0 && aside->parent.StatChild(kAsideFolderName, &named) == 0 &&
      held.dev == named.dev && held.ino == named.ino) {
    rc = aside->parent.RemoveEmptyChild(kAsideFolderName);
  }
  aside->folder.Close();
  aside->parent.Close();
  if (rc != 0 && rc != -ENOENT) {
    LK_LOG(Logger::L_ERR, kLog, "Can't remove folder \"%s\" \n", aside->path.c_str());
    return false;
  }
  return true;
}

WipeResult WipeFolder(const std::string& folder, const std::string& home) {
  if (const char* why = RefusalOf(folder, home)) {
    LK_LOG(Logger::L_ERR, kLog, "refusing to empty '%s': %s\n", folder.c_str(), why);
    return WipeResult::kRefused;
  }
  AsideFolder aside;
  const WipeResult moved = MoveEntriesAside(folder, home, &aside);
  if (!aside.folder.IsOpen()) return moved;
  const bool removed = RemoveAside(&aside);
  if (moved != WipeResult::kEmptied) return moved;
  return removed ? WipeResult::kEmptied : WipeResult::kFailed;
}

int WipeSession(const std::string& home) {
  const ustring lock_path(home + "/cleanlist-lock");
  const ustring list_path(home + "/.cleanlist");
  // The list stays in place while the folders are emptied, so that a
  // cleaner killed meanwhile loses none of them: the next run empties them
  // again (an emptied folder costs nothing).
  std::vector<ustring> all;
  (void)ReadStringListFromFile(lock_path, list_path, &all, /*need_delete=*/false);

  std::vector<ustring> failed;
  for (const ustring& entry : all) {
    const std::string folder(entry.c_str_utf8(), entry.length());
    LK_LOG(Logger::L_DEBUG, kLog, "WipeSession::Wipe path = %s\n", folder.c_str());
    failed.push_back(entry);
    if (WipeFolder(folder, home) == WipeResult::kFailed) continue;
    EraseFirst(&failed, entry);
  }

  // The list now holds what was read, then what the GUI added meanwhile
  // (its writes keep the entries before theirs): the GUI's entries stay,
  // and the failed folders go behind them.
  std::vector<ustring> now;
  (void)ReadStringListFromFile(lock_path, list_path, &now, /*need_delete=*/true);
  for (const ustring& entry : all) EraseFirst(&now, entry);
  now.insert(now.end(), failed.begin(), failed.end());
  // ".cleanlist" is hidden by its name.
  if (!now.empty() && WriteStringListToFile(lock_path, list_path, &now) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "cannot write back %zu folders to '%s'\n", now.size(), list_path.c_str_utf8());
  }
  return 0;
}

}  // namespace wipedata
