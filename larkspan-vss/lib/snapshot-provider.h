// Snapshot providers of the shadow-copy service: what makes and removes the
// frozen copy of one volume. The Linux forms:
//   - btrfs: a read-only snapshot of the subvolume mounted at the source
//     ("btrfs subvolume snapshot -r"), below a folder ".larkspan-vss" at the
//     volume's root, made by the service and private to it; used when the
//     volume is btrfs and its root may be written by the service's user
//     (or the superuser) only, so no other user can put something of their
//     own where the snapshot goes;
//   - copy: every other volume, and a btrfs volume whose root others may
//     write: a copy of the volume's tree ("cp -a --one-file-system
//     --reflink=auto", so a mount below the source is not copied and a
//     copy on a file system that shares blocks costs no data) in the
//     service's own folder of copies. A copy that would not fit the free
//     space there is refused before anything is copied. When that folder
//     lies inside the source, it is left out of the copy. Device nodes,
//     set-id bits and file capabilities are taken out of the copy before
//     it is handed out (the source may be a volume another user controls,
//     mounted nosuid,nodev, and the copy's folder need not be);
//   - fake (tests): wraps the provider the volume would get and adds the
//     faults and the journal of FakeKnobs.
// Every snapshot lies in a folder of its own, the snapshot's holder, named
// by the caller: the service's (mode 0700), with an access list that lets
// the user it is taken for enter it and no one else (user-access.h). The
// snapshot itself is the folder "volume" in it and keeps every file's
// owner, mode and access list, so through it she reads what she could read
// on the volume and nothing of what another user's snapshot holds. The
// holder is the service's, so she can move, remove or replace nothing in
// it, and the service's removal meets only what it made there.
// The device-mapper snapshots of LVM have no form here.
//
// Each snapshot has a name (its folder's name, chosen by the caller,
// unguessable) and is found again from its source and name alone, so a
// restarted service removes what it made before without trusting a stored
// path. Programs are started through platform::RunProgram, never a shell.
//
// Results follow lib/platform/error.h: 0 or a negative errno value
// (-ENOSPC when a copy would not fit, -EPERM when the place for the
// snapshot is not the service's own). Threading: one thread uses a
// provider at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace shadowcopy {

// The attribute bits a snapshot's context is made of (the shadow-copy
// service's published values).
constexpr uint32_t kAttrPersistent = 0x1;
constexpr uint32_t kAttrClientAccessible = 0x4;
constexpr uint32_t kAttrNoAutoRelease = 0x8;
constexpr uint32_t kAttrNoWriters = 0x10;

class SnapshotProvider {
 public:
  virtual ~SnapshotProvider() = default;

  // The provider's kind ("btrfs", "copy"), stored with each snapshot.
  virtual std::string Name() const = 0;
  // The provider's id as braced GUID text.
  virtual std::string ProviderId() const = 0;
  // Where the snapshot `name` of the volume mounted at `source` lives (the
  // folder "volume" of its holder).
  virtual std::string PathFor(const std::string& source, const std::string& name) const = 0;
  // Makes the snapshot `name` of `source` for the context `context` (its
  // attribute bits) and for the user `uid`, who alone (with the superuser)
  // may enter its holder, and sets `*destination` to the folder through
  // which it is read. On failure nothing of it is left and `*destination`
  // is untouched (-EOPNOTSUPP where the holder's file system keeps no
  // access lists).
  [[nodiscard]] virtual int Take(const std::string& source, uint32_t context, const std::string& name, uint32_t uid,
                                 std::string* destination) = 0;
  // Removes the snapshot `name` of `source`; 0 also when it is gone already
  // (-ENODEV for a btrfs snapshot whose volume is not mounted now).
  [[nodiscard]] virtual int Remove(const std::string& source, const std::string& name) = 0;
};

// Copies in "<container>/<name>/volume" (the container made 0700 on first
// use, or with `folder_mode`).
class CopySnapshotProvider : public SnapshotProvider {
 public:
  CopySnapshotProvider(std::string container, uint32_t folder_mode);
  std::string Name() const override { return "copy"; }
  std::string ProviderId() const override;
  std::string PathFor(const std::string& source, const std::string& name) const override;
  [[nodiscard]] int Take(const std::string& source, uint32_t context, const std::string& name, uint32_t uid,
                         std::string* destination) override;
  [[nodiscard]] int Remove(const std::string& source, const std::string& name) override;

 private:
  // Copies the tree at `from` into the existing folder `to`, leaving out
  // the service's own folder of copies.
  [[nodiscard]] int CopyTree(const std::string& from, const std::string& to);

  const std::string container_;
  const uint32_t folder_mode_;
};

// Read-only btrfs snapshots in "<source>/.larkspan-vss/<name>/volume".
class BtrfsSnapshotProvider : public SnapshotProvider {
 public:
  static constexpr const char* kFolderName = ".larkspan-vss";

  explicit BtrfsSnapshotProvider(uint32_t folder_mode);
  std::string Name() const override { return "btrfs"; }
  std::string ProviderId() const override;
  std::string PathFor(const std::string& source, const std::string& name) const override;
  [[nodiscard]] int Take(const std::string& source, uint32_t context, const std::string& name, uint32_t uid,
                         std::string* destination) override;
  [[nodiscard]] int Remove(const std::string& source, const std::string& name) override;

  // Whether snapshots of the volume at `source` can be taken here: btrfs,
  // and a root that only the service's user or the superuser may write.
  static bool Suits(const std::string& source);

 private:
  const uint32_t folder_mode_;
};

// The name of the snapshot's folder in its holder.
constexpr const char* kSnapshotFolderName = "volume";

// The providers a service has; it picks one per volume when it takes a
// snapshot, and finds one by kind when it removes one.
class SnapshotProviders {
 public:
  virtual ~SnapshotProviders() = default;
  // The provider for a new snapshot of the volume at `source`; never null.
  virtual SnapshotProvider* ForSource(const std::string& source) = 0;
  // The provider of kind `name`, or null.
  virtual SnapshotProvider* ByName(const std::string& name) = 0;
};

// btrfs where it suits, else the copy, whose folder is `copy_container`.
// `folder_mode` is the mode of the folders that hold the holders: 0700,
// or 0711 when other users read their snapshots through them (they can
// then pass through to their own holders, but list none).
class SystemSnapshotProviders : public SnapshotProviders {
 public:
  SystemSnapshotProviders(const std::string& copy_container, uint32_t folder_mode);
  SnapshotProvider* ForSource(const std::string& source) override;
  SnapshotProvider* ByName(const std::string& name) override;

 private:
  BtrfsSnapshotProvider btrfs_;
  CopySnapshotProvider copy_;
};

// The fake provider's faults, for the tests of the service and of the
// engine's snapshot client.
struct FakeKnobs {
  int fail_takes = 0;        // this many takes fail (-EIO) before the volume is touched
  int fail_removes = 0;      // this many removals fail (-EIO), the snapshot left as it is
  std::string destination;   // answered instead of the snapshot's folder; empty: the real one
  std::string take_gate;     // a take, once made (or failed), waits until a file exists at this path; empty: no wait
  std::string journal;       // each take and removal appends one line here; empty: none
};

// Wraps the providers of `inner` (which must outlive this). Journal lines:
//   "take-started <source>"
//   "take <source> context 0x<hex> ok <name>" / "... failed <-errno>",
//     written before the take waits for its gate
//   "remove <name> ok" / "remove <name> failed <-errno>"
class FakeSnapshotProviders : public SnapshotProviders {
 public:
  FakeSnapshotProviders(SnapshotProviders* inner, FakeKnobs knobs);
  ~FakeSnapshotProviders() override;
  SnapshotProvider* ForSource(const std::string& source) override;
  SnapshotProvider* ByName(const std::string& name) override;

 private:
  class Provider;
  SnapshotProvider* Wrap(SnapshotProvider* inner);

  SnapshotProviders* const inner_;
  FakeKnobs knobs_;   // fail_takes counts down as takes fail
  std::unique_ptr<Provider> btrfs_, copy_;
};

}  // namespace shadowcopy
