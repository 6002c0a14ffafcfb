// WhiteListCpp and ForceHashCheckListCpp: a backup task's white list
// ("whitelist.filter": only files whose extension it lists take part) and
// force-hash-check list ("force-hash-check-list.filter": files whose
// extension it lists are always compared by content hash), each behind a
// lock of its own.
//
// As with BlackList2, a reload reads the new file aside and swaps it in
// only when it was accepted; a failed Load keeps what the list held. A list
// that never loaded is empty: the white list then admits no file and the
// force-hash list forces nothing.
//
// Thread-safe: Load, Clear and Test take the list's lock (no file is read
// while it is held). Callers pass Test the last component of a path.
#pragma once

#include "filter/filter.h"
#include "filter/locked-record.h"
#include "lib/ustring/ustring.h"

class WhiteListCpp {
 public:
  WhiteListCpp();
  WhiteListCpp(const WhiteListCpp&) = delete;
  WhiteListCpp& operator=(const WhiteListCpp&) = delete;

  // 0 and the new list in place, or -1 (missing, malformed or refused
  // file) with the old list kept.
  [[nodiscard]] int Load(const ustring& path);
  void Clear();
  // white_list_test on the name's UTF-8 form: 0 admitted, -1 not.
  int Test(const ustring& name) const;
  // The raw record, without locking: only while no Load or Clear can run.
  const WhiteList* GetWhiteList() const { return list.Raw(); }

 private:
  LockedRecord<WhiteList> list;  // the entries and their lock
};

class ForceHashCheckListCpp {
 public:
  ForceHashCheckListCpp();
  ForceHashCheckListCpp(const ForceHashCheckListCpp&) = delete;
  ForceHashCheckListCpp& operator=(const ForceHashCheckListCpp&) = delete;

  [[nodiscard]] int Load(const ustring& path);
  void Clear();
  // force_hash_extension_test: 1 compare by hash, 0 not, -1 empty name.
  int Test(const ustring& name) const;

 private:
  LockedRecord<ForceHashCheckList> list;  // the entries and their lock
};
