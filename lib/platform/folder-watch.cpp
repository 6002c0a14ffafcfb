#include "lib/platform/folder-watch.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <set>
#include <sys/inotify.h>
#include <unistd.h>

#include "lib/platform/fs.h"

namespace platform {

namespace {

// What a folder's watch asks for. IN_ONLYDIR and IN_DONT_FOLLOW: a path
// that is (or was replaced by) a file or a link is never watched, so no
// link leads a watch out of the tree. IN_EXCL_UNLINK: nothing more is heard
// of a file once it is unlinked, even if a program still writes to it.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// One read takes what a 64 KiB buffer holds (at least 250 events with long
// names); a call reads at most this many buffers before it returns, so a
// change storm cannot keep the caller's lock for good.
constexpr size_t kReadBufferBytes = 64 * 1024;
constexpr int kMaxReadsPerCall = 16;

// The kernel queues the two halves of a rename one after the other, but a
// read may fall between them. When a first half is left over once the queue
// is empty, the second is given this long before the first counts as a move
// out of the tree.
constexpr int kMoveGraceMs = 10;

std::string Join(const std::string& rel, const std::string& name) {
  return rel.empty() ? name : rel + "/" + name;
}

}  // namespace

FolderWatch::~FolderWatch() { Close(); }

int FolderWatch::Open() {
  if (fd_ >= 0) return -EBUSY;
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return -errno;
  fd_ = fd;
  return 0;
}

void FolderWatch::Close() {
  std::lock_guard<std::mutex> guard(mu_);
  if (fd_ >= 0) close(fd_);  // ends every kernel watch at once
  fd_ = -1;
  roots_.clear();
  by_wd_.clear();
  moves_.clear();
  batch_.clear();
  deferred_.clear();
}

int FolderWatch::AddRoot(uint64_t root_id, const std::string& path) {
  std::lock_guard<std::mutex> guard(mu_);
  if (fd_ < 0) return -EBADF;
  if (roots_.count(root_id) != 0) return -EEXIST;
  NodeInfo info;
  const int st = StatNoFollow(path, &info);
  if (st < 0) return st;
  if (info.kind != NodeKind::kDirectory) return -ENOTDIR;

  Root& root = roots_[root_id];
  root.path = path;
  // The root first, for its own error; then the tree, where a folder that
  // refuses a watch for want of permission is reported at the next read.
  int rc = WatchOneLocked(root_id, root, "");
  if (rc == 0) {
    rc = WatchTreeLocked(root_id, root, "", /*report_contents=*/false, /*report_failures=*/true, nullptr);
  }
  if (rc < 0) {
    UnwatchTreeLocked(root_id, root, "", /*remove_from_kernel=*/true);
    roots_.erase(root_id);
    batch_.clear();  // empty outside ReadChanges, so all of it was this walk's
    return rc;
  }
  for (Pending& p : batch_) deferred_.push_back(std::move(p));
  batch_.clear();
  return 0;
}

void FolderWatch::RemoveRoot(uint64_t root_id) {
  std::lock_guard<std::mutex> guard(mu_);
  auto it = roots_.find(root_id);
  if (it == roots_.end()) return;
  UnwatchTreeLocked(root_id, it->second, "", /*remove_from_kernel=*/true);
  roots_.erase(it);
  std::vector<Pending> kept;
  for (Pending& p : deferred_) {
    if (p.root_id != root_id) kept.push_back(std::move(p));
  }
  deferred_.swap(kept);
}

size_t FolderWatch::WatchedFolderCount(uint64_t root_id) {
  std::lock_guard<std::mutex> guard(mu_);
  auto it = roots_.find(root_id);
  return it == roots_.end() ? 0 : it->second.dirs.size();
}

int FolderWatch::WaitReadable(int timeout_ms) const {
  if (fd_ < 0) return -EBADF;
  pollfd p{fd_, POLLIN, 0};
  const int rc = poll(&p, 1, timeout_ms);
  if (rc < 0) return errno == EINTR ? 0 : -errno;
  return rc > 0 ? 1 : 0;
}

int FolderWatch::ReadChanges(std::vector<FolderChange>* out) {
  std::lock_guard<std::mutex> guard(mu_);
  if (fd_ < 0) return -EBADF;
  batch_.swap(deferred_);
  deferred_.clear();

  alignas(inotify_event) static thread_local char buffer[kReadBufferBytes];
  bool overflow = false;
  bool grace_used = false;
  int reads = 0;
  int error = 0;
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof(buffer));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN && !moves_.empty() && !grace_used && !overflow) {
        grace_used = true;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, kMoveGraceMs) > 0) continue;
      }
      if (errno != EAGAIN) error = -errno;
      break;
    }
    if (n == 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      if (ev->mask & IN_Q_OVERFLOW) {
        overflow = true;
        continue;
      }
      // After an overflow the whole read is replaced by a rescan and the
      // trees are walked again, so the rest is not worth translating.
      if (overflow) continue;
      // The name is NUL-padded to the record's length.
      const std::string name = ev->len > 0 ? std::string(ev->name, strnlen(ev->name, ev->len)) : std::string();
      HandleEventLocked(ev->wd, ev->mask, ev->cookie, name);
    }
    // A first half at the end of a buffer is worth one more read, but not
    // without end.
    ++reads;
    if (reads >= kMaxReadsPerCall && (moves_.empty() || reads >= 2 * kMaxReadsPerCall)) break;
  }

  if (overflow) {
    batch_.clear();
    FinishMovesLocked();  // the walk below watches again what is still there
    for (auto& [id, root] : roots_) {
      batch_.push_back(Pending{id, FolderChange::kOverflow, "", "", true, 0});
    }
    ResyncAfterOverflowLocked();
  } else {
    FinishMovesLocked();
  }

  int appended = 0;
  for (Pending& p : batch_) {
    if (p.action == FolderChange::kRenamedOldName) {
      out->push_back(FolderChange{p.root_id, FolderChange::kRenamedOldName, std::move(p.path), p.is_dir, 0});
      out->push_back(FolderChange{p.root_id, FolderChange::kRenamedNewName, std::move(p.new_path), p.is_dir, 0});
      appended += 2;
    } else {
      out->push_back(FolderChange{p.root_id, p.action, std::move(p.path), p.is_dir, p.error});
      ++appended;
    }
  }
  batch_.clear();
  if (appended == 0 && error < 0) return error;
  return appended;
}

void FolderWatch::HandleEventLocked(int wd, uint32_t mask, uint32_t cookie, const std::string& name) {
  if (mask & IN_IGNORED) {
    ForgetWatchLocked(wd);
    return;
  }
  auto it = by_wd_.find(wd);
  if (it == by_wd_.end()) return;  // a watch already removed: dropped
  const std::vector<WatchRef> refs = it->second;  // the handling below may change it
  const bool is_dir = (mask & IN_ISDIR) != 0;

  if (name.empty()) {
    // About the watched folder itself. Its parent's watch reports it under
    // its name, except for a root, whose parent is not watched.
    if ((mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) == 0) return;
    for (const WatchRef& ref : refs) {
      if (!ref.rel.empty()) continue;
      auto rit = roots_.find(ref.root_id);
      if (rit == roots_.end()) continue;
      // A root moved elsewhere would report changes outside the task under
      // the task's names; its watches end.
      AppendLocked(ref.root_id, FolderChange::kRootGone, "", true);
      UnwatchTreeLocked(ref.root_id, rit->second, "", /*remove_from_kernel=*/true);
    }
    return;
  }

  if (mask & IN_MOVED_TO) {
    auto mv = moves_.find(cookie);
    for (const WatchRef& ref : refs) {
      auto rit = roots_.find(ref.root_id);
      if (rit == roots_.end()) continue;
      const std::string path = Join(ref.rel, name);
      bool paired = false;
      if (mv != moves_.end()) {
        for (MoveFrom::Half& half : mv->second.halves) {
          if (half.used || half.root_id != ref.root_id) continue;
          half.used = true;
          Pending& from = batch_[half.index];
          from.action = FolderChange::kRenamedOldName;
          from.new_path = path;
          if (is_dir) {
            // Renamed over an empty folder: that one's watch ends.
            UnwatchTreeLocked(ref.root_id, rit->second, path, /*remove_from_kernel=*/true);
            AttachTreeLocked(ref.root_id, rit->second, std::move(half.watches), from.path, path);
          }
          paired = true;
          break;
        }
      }
      if (!paired) {
        // Moved in from outside this root: one addition; the folders below
        // it are watched, its contents are the caller's to list.
        AppendLocked(ref.root_id, FolderChange::kAdded, path, is_dir);
        if (is_dir) {
          WatchTreeLocked(ref.root_id, rit->second, path, /*report_contents=*/false,
                          /*report_failures=*/true, nullptr);
        }
      }
    }
    if (mv != moves_.end()) {
      // First halves that no root of the second half took were moved out
      // of their root, into another one: their watches there end.
      for (const MoveFrom::Half& half : mv->second.halves) {
        if (!half.used) EndDetachedLocked(half.watches);
      }
      moves_.erase(mv);
    }
    return;
  }

  for (const WatchRef& ref : refs) {
    auto rit = roots_.find(ref.root_id);
    if (rit == roots_.end()) continue;
    Root& root = rit->second;
    const std::string path = Join(ref.rel, name);
    if (mask & IN_CREATE) {
      AppendLocked(ref.root_id, FolderChange::kAdded, path, is_dir);
      if (is_dir) {
        // Watched at once; what was made in it before the watch existed is
        // reported from the listing.
        WatchTreeLocked(ref.root_id, root, path, /*report_contents=*/true, /*report_failures=*/true,
                        nullptr);
      }
    } else if (mask & IN_DELETE) {
      AppendLocked(ref.root_id, FolderChange::kRemoved, path, is_dir);
      // The kernel ends a removed folder's watch by itself (IN_IGNORED).
      if (is_dir) UnwatchTreeLocked(ref.root_id, root, path, /*remove_from_kernel=*/false);
    } else if (mask & (IN_MODIFY | IN_ATTRIB)) {
      // Every write is an IN_MODIFY; one record for a run of them.
      const bool repeated = !batch_.empty() && batch_.back().root_id == ref.root_id &&
                            batch_.back().action == FolderChange::kModified && batch_.back().path == path;
      if (!repeated) AppendLocked(ref.root_id, FolderChange::kModified, path, is_dir);
      if (is_dir && (mask & IN_ATTRIB) && root.dirs.count(path) == 0) {
        // A folder its permissions kept without a watch is watched once a
        // change of them lets the watch in; what it holds is reported from
        // the listing, as for a new folder. Still closed, it stays quiet.
        WatchTreeLocked(ref.root_id, root, path, /*report_contents=*/true, /*report_failures=*/false, nullptr);
      }
    } else if (mask & IN_MOVED_FROM) {
      // A removal until its second half arrives. A folder's watches are
      // taken out meanwhile: should it have left the root, what happens
      // in it must not be reported under its old name.
      AppendLocked(ref.root_id, FolderChange::kRemoved, path, is_dir);
      MoveFrom& move = moves_[cookie];
      MoveFrom::Half half;
      half.root_id = ref.root_id;
      half.index = batch_.size() - 1;
      if (is_dir) half.watches = DetachTreeLocked(ref.root_id, root, path);
      move.halves.push_back(std::move(half));
      move.is_dir = is_dir;
    }
  }
}

void FolderWatch::FinishMovesLocked() {
  // Left without a second half: moved out of every root. Their records stay
  // removals; a folder's watches end.
  for (auto& [cookie, move] : moves_) {
    for (const MoveFrom::Half& half : move.halves) EndDetachedLocked(half.watches);
  }
  moves_.clear();
}

void FolderWatch::AppendLocked(uint64_t root_id, FolderChange::Action action, const std::string& path,
                               bool is_dir, int error) {
  batch_.push_back(Pending{root_id, action, path, std::string(), is_dir, error});
}

int FolderWatch::WatchOneLocked(uint64_t root_id, Root& root, const std::string& rel) {
  const std::string full = rel.empty() ? root.path : root.path + "/" + rel;
  const int wd = inotify_add_watch(fd_, full.c_str(), kWatchMask);
  if (wd < 0) return -errno;
  auto it = root.dirs.find(rel);
  if (it != root.dirs.end()) {
    if (it->second == wd) return 0;
    // Another folder now has this name: the old one's watch is not ours.
    DropRefLocked(it->second, root_id, rel, /*remove_from_kernel=*/true);
    it->second = wd;
  } else {
    root.dirs.emplace(rel, wd);
  }
  by_wd_[wd].push_back(WatchRef{root_id, rel});
  return 0;
}

int FolderWatch::WatchTreeLocked(uint64_t root_id, Root& root, const std::string& rel,
                                 bool report_contents, bool report_failures,
                                 std::vector<std::string>* seen) {
  std::vector<std::string> stack{rel};
  while (!stack.empty()) {
    const std::string dir = std::move(stack.back());
    stack.pop_back();
    const int rc = WatchOneLocked(root_id, root, dir);
    if (rc == -ENOENT || rc == -ENOTDIR) continue;  // gone, or no longer a folder
    if (rc < 0) {
      if (report_failures) AppendLocked(root_id, FolderChange::kWatchFailed, dir, true, rc);
      if (rc == -ENOSPC || rc == -ENOMEM) return rc;  // every further folder would fail too
      continue;
    }
    if (seen != nullptr) seen->push_back(dir);
    DirReader reader;
    if (reader.Open(dir.empty() ? root.path : root.path + "/" + dir) < 0) continue;
    std::string name;
    NodeInfo info;
    while (reader.Next(&name, &info) == 1) {
      if (name == "." || name == "..") continue;
      const std::string child = Join(dir, name);
      const bool child_is_dir = info.kind == NodeKind::kDirectory;
      if (report_contents) AppendLocked(root_id, FolderChange::kAdded, child, child_is_dir);
      if (child_is_dir) stack.push_back(child);
    }
  }
  return 0;
}

void FolderWatch::UnwatchTreeLocked(uint64_t root_id, Root& root, const std::string& rel,
                                    bool remove_from_kernel) {
  std::vector<std::pair<std::string, int>> gone;
  if (rel.empty()) {
    gone.assign(root.dirs.begin(), root.dirs.end());
    root.dirs.clear();
  } else {
    auto self = root.dirs.find(rel);
    if (self != root.dirs.end()) {
      gone.emplace_back(*self);
      root.dirs.erase(self);
    }
    // Everything below `rel` sorts between "rel/" and "rel0" ('0' follows '/').
    auto from = root.dirs.lower_bound(rel + "/");
    auto to = root.dirs.lower_bound(rel + "0");
    gone.insert(gone.end(), from, to);
    root.dirs.erase(from, to);
  }
  for (const auto& [path, wd] : gone) DropRefLocked(wd, root_id, path, remove_from_kernel);
}

FolderWatch::Detached FolderWatch::DetachTreeLocked(uint64_t root_id, Root& root, const std::string& rel) {
  Detached taken;
  auto self = root.dirs.find(rel);
  if (self != root.dirs.end()) {
    taken.emplace_back(*self);
    root.dirs.erase(self);
  }
  auto lo = root.dirs.lower_bound(rel + "/");
  auto hi = root.dirs.lower_bound(rel + "0");
  taken.insert(taken.end(), lo, hi);
  root.dirs.erase(lo, hi);
  for (const auto& [path, wd] : taken) DropRefLocked(wd, root_id, path, /*remove_from_kernel=*/false);
  return taken;
}

void FolderWatch::AttachTreeLocked(uint64_t root_id, Root& root, Detached watches, const std::string& from,
                                   const std::string& to) {
  for (auto& [old_rel, wd] : watches) {
    const std::string new_rel = to + old_rel.substr(from.size());
    root.dirs[new_rel] = wd;
    by_wd_[wd].push_back(WatchRef{root_id, new_rel});
  }
}

void FolderWatch::EndDetachedLocked(const Detached& watches) {
  for (const auto& [rel, wd] : watches) {
    if (by_wd_.count(wd) == 0) inotify_rm_watch(fd_, wd);
  }
}

void FolderWatch::DropRefLocked(int wd, uint64_t root_id, const std::string& rel, bool remove_from_kernel) {
  auto it = by_wd_.find(wd);
  if (it == by_wd_.end()) return;
  std::vector<WatchRef>& refs = it->second;
  for (size_t i = 0; i < refs.size(); ++i) {
    if (refs[i].root_id == root_id && refs[i].rel == rel) {
      refs.erase(refs.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (!refs.empty()) return;
  by_wd_.erase(it);
  // Events still queued for it are dropped as of an unknown watch; the
  // kernel does not hand a removed watch's number out again soon (it counts
  // on cyclically).
  if (remove_from_kernel) inotify_rm_watch(fd_, wd);
}

void FolderWatch::ForgetWatchLocked(int wd) {
  auto it = by_wd_.find(wd);
  if (it == by_wd_.end()) return;
  for (const WatchRef& ref : it->second) {
    auto rit = roots_.find(ref.root_id);
    if (rit == roots_.end()) continue;
    auto dit = rit->second.dirs.find(ref.rel);
    if (dit != rit->second.dirs.end() && dit->second == wd) rit->second.dirs.erase(dit);
  }
  by_wd_.erase(it);
}

void FolderWatch::ResyncAfterOverflowLocked() {
  // Lost events may have been folder creations, removals and renames: walk
  // every tree again, watch what is new, and forget what is not there.
  for (auto& [id, root] : roots_) {
    std::vector<std::string> seen;
    WatchTreeLocked(id, root, "", /*report_contents=*/false, /*report_failures=*/true, &seen);
    const std::set<std::string> present(seen.begin(), seen.end());
    std::vector<std::string> stale;
    for (const auto& [rel, wd] : root.dirs) {
      if (present.count(rel) == 0) stale.push_back(rel);
    }
    for (const std::string& rel : stale) {
      auto dit = root.dirs.find(rel);
      if (dit == root.dirs.end()) continue;
      const int wd = dit->second;
      root.dirs.erase(dit);
      DropRefLocked(wd, id, rel, /*remove_from_kernel=*/true);
    }
  }
}

}  // namespace platform
