// LockedRecord: one rule record (filter/filter.h) behind a mutex, the
// common core of BlackList2, WhiteListCpp and ForceHashCheckListCpp.
//
// Load reads the file into a record of its own, outside the lock, and
// swaps it in only when the reader accepted it; a failed Load keeps the
// record as it was. Clear swaps in an empty record. The old record is
// freed after the lock is released.
//
// Thread-safe: every member takes the mutex, except Raw (no lock) and
// Lock/Unlock, which hand the lock to a caller that edits the record.
#pragma once

#include <utility>

#include "libquilcat/lib/lock/lock-guard.h"
#include "libquilcat/lib/lock/thread-mutex.h"

template <typename Record>
class LockedRecord {
 public:
  // The record kind's functions (filter_init, filter_destroy, filter_read,
  // filter_copy, ...); `copy` may be null for a kind that is never copied.
  struct Ops {
    int (*init)(Record*);
    void (*destroy)(Record*);
    int (*read)(Record*, const char*);
    int (*copy)(Record*, const Record*);
  };

  explicit LockedRecord(const Ops& ops) : ops_(ops) { ops_.init(&record_); }
  ~LockedRecord() {
    cat::LockGuard guard(mutex_);
    ops_.destroy(&record_);
  }
  LockedRecord(const LockedRecord&) = delete;
  LockedRecord& operator=(const LockedRecord&) = delete;

  // 0 and the file's rules in place; -1 and the old rules kept.
  [[nodiscard]] int Load(const char* path) {
    Record fresh;
    ops_.init(&fresh);
    if (ops_.read(&fresh, path) != 0) return -1;  // `fresh` is empty again
    Replace(&fresh);
    return 0;
  }

  void Clear() {
    Record empty;
    ops_.init(&empty);
    Replace(&empty);
  }

  // Replaces the record by a copy of `other`'s, made under `other`'s lock
  // and swapped in under this one's: the two locks are never held together.
  // A copy that runs out of memory leaves an empty record.
  void CopyFrom(const LockedRecord& other) {
    if (&other == this) return;
    Record copy;
    ops_.init(&copy);
    {
      cat::LockGuard guard(other.mutex_);
      if (ops_.copy(&copy, &other.record_) != 0) ops_.destroy(&copy);
    }
    Replace(&copy);
  }

  // `f(const Record&)` under the lock; its result.
  template <typename F>
  auto With(F f) const {
    cat::LockGuard guard(mutex_);
    return f(record_);
  }

  Record* Lock() {
    mutex_.Lock();
    return &record_;
  }
  void Unlock() { mutex_.Unlock(); }
  const Record* Raw() const { return &record_; }

 private:
  // Swaps `*other` in and frees what was there once the lock is released.
  void Replace(Record* other) {
    {
      cat::LockGuard guard(mutex_);
      std::swap(record_, *other);
    }
    ops_.destroy(other);
  }

  const Ops ops_;
  mutable cat::ThreadMutex mutex_;
  Record record_;  // guarded by mutex_
};
