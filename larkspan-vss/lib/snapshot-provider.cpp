#include "larkspan-vss/lib/snapshot-provider.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <vector>

#include "larkspan-vss/lib/service-log.h"
#include "lib/platform/child-process.h"
#include "lib/platform/fs.h"
#include "lib/platform/owner-only.h"
#include "lib/platform/shared-memory.h"
#include "lib/platform/system-info.h"
#include "lib/platform/user-access.h"
#include "lib/platform/volume.h"

namespace shadowcopy {
namespace {

// cp takes many sources at once; the listing of one large folder is
// handed over in batches of this many, far below the system's limit on a
// command line.
constexpr size_t kCopyBatchEntries = 256;

void IgnoreRemoveError(const std::string&, bool, int) {}

// Makes the folder `path` for snapshots (or finds it) and checks that it
// is the service's own: a real folder, of our user, that nobody else may
// write. Then gives it `mode`.
int PreparePrivateFolder(const std::string& path, uint32_t mode) {
  int rc = platform::MakeOwnerOnlyFolders(path);
  if (rc != 0) return rc;
  platform::FileHandle folder;
  rc = folder.OpenForProbe(path, 1);
  if (rc != 0) return rc;
  platform::NodeInfo info;
  rc = folder.Stat(&info);
  if (rc != 0) return rc;
  if (info.kind != platform::NodeKind::kDirectory || info.uid != platform::CurrentUserId() || (info.mode & 022) != 0)
    return -EPERM;
  if ((info.mode & 07777) != mode) return folder.SetMode(mode);
  return 0;
}

bool IsUnder(const std::string& root, const std::string& path) {
  if (root == "/") return !path.empty() && path[0] == '/' && path != "/";
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The first inode of every btrfs subvolume: how a snapshot made where its
// holder now stands (by an older release) is told from a holder.
constexpr uint64_t kBtrfsSubvolumeRootInode = 256;

// Makes the holder of a new snapshot (see the header) for `uid`.
int MakeHolder(const std::string& holder, uint32_t uid) {
  const int rc = platform::MakeFolderForUser(holder, uid);
  if (rc != 0) VSS_LOG("Fail to make the folder of snapshot '%s' for user %u, err = %d\n", holder.c_str(), uid, rc);
  return rc;
}

int RunQuietly(const std::vector<std::string>& argv) {
  platform::ProgramResult result;
  if (platform::RunProgram(argv, "", &result) != 0) {
    VSS_LOG("Fail to start '%s'\n", argv[0].c_str());
    return -ENOEXEC;
  }
  if (result.exit_code != 0) {
    VSS_LOG("'%s' failed (%d): %s\n", argv[0].c_str(), result.exit_code, result.err.c_str());
    return -EIO;
  }
  return 0;
}

}  // namespace

// --- copy ---

CopySnapshotProvider::CopySnapshotProvider(std::string container, uint32_t folder_mode)
    : container_(std::move(container)), folder_mode_(folder_mode) {}

std::string CopySnapshotProvider::ProviderId() const { return "{8d3f6a21-52c4-4b7e-9a0d-3e61c7f0b5a4}"; }

std::string CopySnapshotProvider::PathFor(const std::string&, const std::string& name) const {
  return Join(Join(container_, name), kSnapshotFolderName);
}

int CopySnapshotProvider::Take(const std::string& source, uint32_t, const std::string& name, uint32_t uid,
                               std::string* destination) {
  int rc = PreparePrivateFolder(container_, folder_mode_);
  if (rc != 0) {
    VSS_LOG("Fail to prepare the folder of copies '%s', err = %d\n", container_.c_str(), rc);
    return rc;
  }
  // Refused before a byte is copied: a copy that fills the disk halfway
  // harms every other program on it.
  uint64_t needed = 0, free_bytes = 0, own = 0;
  rc = platform::AllocatedBytesOfTree(source, &needed);
  if (rc == 0) rc = platform::FreeBytesOf(container_, &free_bytes);
  if (rc != 0) return rc;
  platform::NodeInfo source_info, container_info;
  if (IsUnder(source, container_) && platform::StatFollow(source, &source_info) == 0 &&
      platform::StatFollow(container_, &container_info) == 0 && source_info.dev == container_info.dev &&
      platform::AllocatedBytesOfTree(container_, &own) == 0)
    needed = needed > own ? needed - own : 0;
  if (needed > free_bytes) {
    VSS_LOG("Copy of '%s' needs %llu bytes, %llu are free\n", source.c_str(), static_cast<unsigned long long>(needed),
            static_cast<unsigned long long>(free_bytes));
    return -ENOSPC;
  }
  const std::string holder = Join(container_, name);
  if ((rc = MakeHolder(holder, uid)) != 0) return rc;
  const std::string path = PathFor(source, name);
  rc = platform::MakeDir(path);
  if (rc == 0) rc = CopyTree(source, path);
  // cp -a, run by the superuser, copies device nodes and set-id programs
  // of a volume whose owner could write them (a removable disk mounted
  // nosuid,nodev) to where they work. No one knows the copy's name yet.
  if (rc == 0) rc = platform::DisarmCopiedTree(path);
  if (rc != 0) {
    (void)platform::RemoveTree(holder, IgnoreRemoveError);
    return rc;
  }
  *destination = path;
  return 0;
}

int CopySnapshotProvider::CopyTree(const std::string& from, const std::string& to) {
  if (!IsUnder(from, container_)) {
    return RunQuietly({"cp", "-a", "--one-file-system", "--reflink=auto", "--", Join(from, "."), to + "/"});
  }
  // The folder of copies lies inside the source: each folder on the way
  // down to it is copied without the one entry that leads there, and that
  // entry is made anew (the service's own folder is never copied into
  // itself).
  const std::string below = container_.substr(from == "/" ? 1 : from.size() + 1);
  std::string here = from, there = to;
  size_t start = 0;
  for (;;) {
    const size_t slash = below.find('/', start);
    const std::string step = below.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    platform::DirReader reader;
    int rc = reader.OpenNoFollow(here);
    if (rc != 0) return rc;
    platform::NodeInfo here_info;
    if ((rc = platform::StatNoFollow(here, &here_info)) != 0) return rc;
    std::vector<std::string> batch = {"cp", "-a", "--one-file-system", "--reflink=auto", "--"};
    const size_t fixed = batch.size();
    std::string entry;
    platform::NodeInfo info;
    while ((rc = reader.Next(&entry, &info)) == 1) {
      if (entry == "." || entry == ".." || entry == step) continue;
      // cp copies what it is named whatever its file system; a mount below
      // the source stays an empty folder, as cp makes it further down.
      if (info.dev != here_info.dev) {
        if (info.kind == platform::NodeKind::kDirectory && (rc = platform::MakeDir(Join(there, entry))) != 0)
          return rc;
        continue;
      }
      batch.push_back(Join(here, entry));
      if (batch.size() - fixed == kCopyBatchEntries) {
        batch.push_back(there + "/");
        if ((rc = RunQuietly(batch)) != 0) return rc;
        batch.resize(fixed);
      }
    }
    if (rc < 0) return rc;
    if (batch.size() > fixed) {
      batch.push_back(there + "/");
      if ((rc = RunQuietly(batch)) != 0) return rc;
    }
    if (slash == std::string::npos) return 0;
    here = Join(here, step);
    there = Join(there, step);
    rc = platform::MakeDir(there);
    if (rc != 0) return rc;
    // A mount on the way down (the folder of copies on a volume of its own
    // below the source) is left empty, as any other mount below the source.
    platform::NodeInfo step_info;
    if ((rc = platform::StatNoFollow(here, &step_info)) != 0) return rc;
    if (step_info.kind != platform::NodeKind::kDirectory || step_info.dev != here_info.dev) return 0;
    start = slash + 1;
  }
}

int CopySnapshotProvider::Remove(const std::string&, const std::string& name) {
  // The holder with the copy in it (or, from an older release, the copy
  // itself at the holder's place).
  const std::string path = Join(container_, name);
  platform::NodeInfo info;
  if (platform::StatNoFollow(path, &info) == -ENOENT) return 0;
  return platform::RemoveTree(path, IgnoreRemoveError);
}

// --- btrfs ---

BtrfsSnapshotProvider::BtrfsSnapshotProvider(uint32_t folder_mode) : folder_mode_(folder_mode) {}

std::string BtrfsSnapshotProvider::ProviderId() const { return "{3b9e0c47-a1d8-4f25-8c6b-71e2d4a9f036}"; }

std::string BtrfsSnapshotProvider::PathFor(const std::string& source, const std::string& name) const {
  return Join(Join(Join(source, kFolderName), name), kSnapshotFolderName);
}

bool BtrfsSnapshotProvider::Suits(const std::string& source) {
  std::string fs_type;
  if (platform::FileSystemTypeOf(source, &fs_type) != 0 || fs_type != "btrfs") return false;
  platform::NodeInfo info;
  if (platform::StatFollow(source, &info) != 0) return false;
  const bool trusted_owner = info.uid == 0 || info.uid == platform::CurrentUserId();
  return trusted_owner && (info.mode & 022) == 0;
}

int BtrfsSnapshotProvider::Take(const std::string& source, uint32_t, const std::string& name, uint32_t uid,
                                std::string* destination) {
  const std::string folder = Join(source, kFolderName);
  int rc = PreparePrivateFolder(folder, folder_mode_);
  if (rc != 0) {
    VSS_LOG("Fail to prepare the snapshot folder '%s', err = %d\n", folder.c_str(), rc);
    return rc;
  }
  if ((rc = MakeHolder(Join(folder, name), uid)) != 0) return rc;
  const std::string path = PathFor(source, name);
  rc = RunQuietly({"btrfs", "subvolume", "snapshot", "-r", source, path});
  if (rc != 0) {
    // A snapshot made before the failure is not left behind.
    (void)Remove(source, name);
    return rc;
  }
  *destination = path;
  return 0;
}

int BtrfsSnapshotProvider::Remove(const std::string& source, const std::string& name) {
  // The snapshot lives on the volume: while it is not mounted, its folder
  // is missing without the snapshot being gone.
  if (!platform::IsVolumeRoot(source)) return -ENODEV;
  const std::string holder = Join(Join(source, kFolderName), name);
  platform::NodeInfo info;
  int rc = platform::StatNoFollow(holder, &info);
  if (rc == -ENOENT) return 0;
  if (rc != 0) return rc;
  if (info.kind != platform::NodeKind::kDirectory) return -ENOTDIR;
  // An older release made the snapshot where the holder stands now.
  if (info.ino == kBtrfsSubvolumeRootInode) return RunQuietly({"btrfs", "subvolume", "delete", holder});
  const std::string path = PathFor(source, name);
  rc = platform::StatNoFollow(path, &info);
  if (rc == 0 && info.kind != platform::NodeKind::kDirectory) return -ENOTDIR;
  if (rc == 0) rc = RunQuietly({"btrfs", "subvolume", "delete", path});
  if (rc == -ENOENT) rc = 0;
  if (rc != 0) return rc;
  rc = platform::RemoveDir(holder);
  return rc == -ENOENT ? 0 : rc;
}

// --- choice per volume ---

SystemSnapshotProviders::SystemSnapshotProviders(const std::string& copy_container, uint32_t folder_mode)
    : btrfs_(folder_mode), copy_(copy_container, folder_mode) {}

SnapshotProvider* SystemSnapshotProviders::ForSource(const std::string& source) {
  if (BtrfsSnapshotProvider::Suits(source)) return &btrfs_;
  return &copy_;
}

SnapshotProvider* SystemSnapshotProviders::ByName(const std::string& name) {
  if (name == btrfs_.Name()) return &btrfs_;
  if (name == copy_.Name()) return &copy_;
  return nullptr;
}

// --- fake ---

class FakeSnapshotProviders::Provider : public SnapshotProvider {
 public:
  Provider(SnapshotProvider* inner, FakeKnobs* knobs) : inner_(inner), knobs_(knobs) {}
  std::string Name() const override { return inner_->Name(); }
  std::string ProviderId() const override { return inner_->ProviderId(); }
  std::string PathFor(const std::string& source, const std::string& name) const override {
    return inner_->PathFor(source, name);
  }
  int Take(const std::string& source, uint32_t context, const std::string& name, uint32_t uid,
           std::string* destination) override {
    Note("take-started " + source);
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%x", context);
    int rc = -EIO;
    if (knobs_->fail_takes > 0) {
      --knobs_->fail_takes;
    } else {
      rc = inner_->Take(source, context, name, uid, destination);
    }
    Note("take " + source + " context " + hex + (rc == 0 ? " ok " + name : " failed " + std::to_string(rc)));
    // The snapshot exists (or the take failed) while the take is held.
    if (!knobs_->take_gate.empty()) {
      platform::NodeInfo info;
      while (platform::StatNoFollow(knobs_->take_gate, &info) != 0) platform::SleepMs(10);
    }
    if (rc == 0 && !knobs_->destination.empty()) *destination = knobs_->destination;
    return rc;
  }
  int Remove(const std::string& source, const std::string& name) override {
    int rc = -EIO;
    if (knobs_->fail_removes > 0) {
      --knobs_->fail_removes;
    } else {
      rc = inner_->Remove(source, name);
    }
    Note("remove " + name + (rc == 0 ? " ok" : " failed " + std::to_string(rc)));
    return rc;
  }

 private:
  void Note(const std::string& line) {
    if (knobs_->journal.empty()) return;
    platform::FileHandle journal;
    if (journal.OpenForAppend(knobs_->journal, 0600) != 0) return;
    const std::string text = line + "\n";
    (void)journal.WriteAll(text.data(), text.size());
    (void)journal.Close();
  }

  SnapshotProvider* const inner_;
  FakeKnobs* const knobs_;
};

FakeSnapshotProviders::FakeSnapshotProviders(SnapshotProviders* inner, FakeKnobs knobs)
    : inner_(inner), knobs_(std::move(knobs)) {}

FakeSnapshotProviders::~FakeSnapshotProviders() = default;

SnapshotProvider* FakeSnapshotProviders::Wrap(SnapshotProvider* inner) {
  if (inner == nullptr) return nullptr;
  std::unique_ptr<Provider>& slot = inner->Name() == "btrfs" ? btrfs_ : copy_;
  if (!slot) slot = std::make_unique<Provider>(inner, &knobs_);
  return slot.get();
}

SnapshotProvider* FakeSnapshotProviders::ForSource(const std::string& source) {
  return Wrap(inner_->ForSource(source));
}

SnapshotProvider* FakeSnapshotProviders::ByName(const std::string& name) { return Wrap(inner_->ByName(name)); }

}  // namespace shadowcopy
