// The shadow-copy manager of the shadow-copy service: takes a snapshot of
// one volume for one user, keeps it while the engine reads held files from
// it, and removes it on request; the snapshot record ShadowCopy and its
// text forms.
//
// Linux form: the snapshots come from a SnapshotProvider (btrfs or a copy,
// snapshot-provider.h). There are no writers to ask: a snapshot whose
// context lacks the no-writers bit first flushes the volume (syncfs). The
// context is handed to the provider and kept as the snapshot's attributes.
//
// Who may do what: every snapshot belongs to the user that asked for it;
// only that user deletes it (or the service, when it cleans up after it),
// only she (and the superuser) may enter the folder that holds it
// (snapshot-provider.h), and a user holds at most `max_per_user` snapshots
// at a time. The source must be the absolute path of a mount point exactly
// as the mount table lists it, without "." or "..", of a file system that
// stores files (never /proc, /sys, /dev and the like), and a folder that
// the user can open and list herself (asked of the kernel as her,
// lib/platform/user-access.h): a snapshot of a volume she cannot reach
// would show her what lies below its root.
//
// What survives a stop: non-persistent snapshots (contexts without the
// persistent bit) are removed when the service stops (Clear) and, after a
// crash, when it starts again (Recover); persistent ones stay, and stay
// deletable by their user after a restart. The state file lists every
// snapshot, written whole (a new file moved over the old) before a
// snapshot is made and after each change, so that a kill -9 at any moment
// leaves nothing the next start does not know of. A snapshot whose reply
// never reached its client (not yet Confirm-ed) is removed at the next
// start even when persistent, since nobody knows its id.
//
// Ids: braced lower-case GUID texts from the system's random source,
// matched exactly (an id in upper case names no snapshot); the snapshot's
// folder is named after its id without the braces, so it cannot be
// guessed.
//
// Threading: one thread (the service's) uses a manager.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "larkspan-vss/lib/snapshot-provider.h"

namespace shadowcopy {

// One snapshot the service holds.
struct ShadowCopy {
  std::string id;                 // braced GUID text
  std::string set_id;             // braced GUID text of its snapshot set
  std::string original_vol_name;  // the mount point it was taken of
  std::string device_name;        // the folder through which it is read (answered as "destination")
  std::string provider_id;        // braced GUID text of the provider
  int64_t create_time = 0;        // 100 ns units since 1601, UTC
  uint32_t attribute = 0;         // the context's attribute bits
  // Linux form, in place of the record's interfaces:
  uint32_t owner_uid = 0;         // the user that asked for it
  std::string provider;           // its provider's Name()
  bool confirmed = false;         // its reply reached the client

  // Empties the record: texts empty, times and bits 0.
  void Reset();
  // "SnapShot: {\n", one "- label: 'value'\n" line per field, " }".
  std::string ToString() const;
};

// " Transportable", " No_Auto_Release" or " Auto_Release", " Persistent",
// ... in the service's fixed order, each part after a blank.
std::string AttributesToString(uint32_t bits);
// "%d/%02d/%02d %02d:%02d:%02d" in local time.
std::string TimestampToString(int64_t file_time);
// A new braced lower-case GUID text (version 4) from the system's random
// source; empty when there is none.
std::string NewGuidText();
// Whether `text` is such a braced lower-case GUID text.
bool IsGuidText(const std::string& text);

class ShadowCopyManager {
 public:
  // `providers` must outlive the manager; the state is kept at `state_path`.
  ShadowCopyManager(SnapshotProviders* providers, std::string state_path, size_t max_per_user);
  ~ShadowCopyManager();  // Clear()
  ShadowCopyManager(const ShadowCopyManager&) = delete;
  ShadowCopyManager& operator=(const ShadowCopyManager&) = delete;

  // The context of the next snapshot from the two flags: 0 (with writers,
  // not persistent), 0x10, 0x9 (persistent), 0x19.
  void SetContext(bool with_writer, bool persistent);
  uint32_t context() const { return context_; }

  // Reads the state file: removes the snapshots that should not have
  // outlived the last run and keeps the others. 0; -1 when a state file
  // exists but cannot be read (nothing is then changed, and nothing should
  // be taken, since the next write would forget what it lists).
  [[nodiscard]] int Recover();

  // Takes a snapshot of `source` for `uid` with the current context. The
  // new record (owned by the manager, valid until it is deleted), or null:
  // Recover has not succeeded, a source that is not a mount point, the
  // user's limit reached, or the provider failed (each logged).
  const ShadowCopy* CreateSnapshot(const std::string& source, uint32_t uid);
  // Marks the snapshot `id` as known to its client.
  void Confirm(const std::string& id);
  // Deletes `uid`'s snapshot `id`. 0 when it is gone, or when `uid` holds
  // no snapshot of that id (nothing is done); -1 when the provider failed
  // to remove it (the record is kept, so it can be asked again).
  [[nodiscard]] int DeleteSnapshot(const std::string& id, uint32_t uid);
  // Removes every non-persistent snapshot and forgets all records; the
  // persistent ones stay listed in the state file.
  void Clear();

  size_t size() const { return snapshots_.size(); }

  // Whether `source` is an absolute mount point of the mount table, as
  // given (no ".", "..", or doubled or trailing "/").
  static bool IsMountPoint(const std::string& source);
  // Whether the volume at `source` stores files: not one of the kernel's
  // own file systems (proc, sysfs, devtmpfs, cgroup, ...).
  static bool HoldsFiles(const std::string& source);

 private:
  [[nodiscard]] int SaveState();
  [[nodiscard]] int RemoveSnapshot(const ShadowCopy& copy);

  SnapshotProviders* const providers_;
  const std::string state_path_;
  const size_t max_per_user_;
  bool state_ok_ = false;  // the state file was read (or there was none)
  uint32_t context_ = 0;
  std::map<std::string, std::unique_ptr<ShadowCopy>> snapshots_;  // by exact id
};

}  // namespace shadowcopy
