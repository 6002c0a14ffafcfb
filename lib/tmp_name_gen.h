// TmpNameGen: the process-wide source of random names for temporary files
// and folders (FSMktemp, FSCreateTempPath, the value stream's received
// files). Names need to be unlikely to collide, not secret: an RC4-style
// keystream, keyed once per process from the monotonic counter and the
// process id, yields 48 bits per name, written as 8 characters of the
// alphabet "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_".
//
// Thread contract: any thread may ask for names; m_lock makes the state
// update and the read of the six bytes one step, so two threads never get
// the same keystream bytes. A forked child re-keys itself on its first
// name, so parent and child do not repeat each other.
#pragma once

#include <cstdint>

#include "lib/ustring/ustring.h"
#include "libquilcat/lib/lock/thread-mutex.h"

class TmpNameGen {
 public:
  // The one instance, made on first use (thread-safe) and never destroyed.
  static TmpNameGen& getInstance();

  // A new 8-character name.
  ustring getTmpName();
  // `prefix`, a slash and a new name. The prefix is used as it is: one
  // ending in a slash gives two slashes in a row.
  ustring getTmpPath(const ustring& prefix);

  void lock() { m_lock.Lock(); }
  void unlock() { m_lock.Unlock(); }

  TmpNameGen(const TmpNameGen&) = delete;
  TmpNameGen& operator=(const TmpNameGen&) = delete;

  static constexpr char kAlphabet[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";
  static constexpr int kNameLength = 8;

 private:
  TmpNameGen();
  ~TmpNameGen() = default;

  // Writes the key text for `counter` and `pid` into m_key and runs the
  // key schedule over all 256 key bytes.
  void KeyLocked(uint64_t counter, uint64_t pid);
  // `length` keystream bytes into `out`; i and j restart at 1 and 0 on
  // every call while the permutation carries over.
  void RandomizeLocked(uint8_t* out, int length);

  cat::ThreadMutex m_lock;
  uint8_t m_s_box[256] = {};   // guarded by m_lock
  char m_key[256] = {};        // guarded by m_lock
  uint8_t m_buffer[6] = {};    // guarded by m_lock
  uint64_t m_keyed_pid = 0;    // guarded by m_lock; process that keyed us
};
