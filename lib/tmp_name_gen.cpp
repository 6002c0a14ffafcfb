#include "lib/tmp_name_gen.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "lib/platform/clock.h"
#include "libquilcat/lib/lock/lock-guard.h"
#include "lib/platform/process-id.h"

TmpNameGen& TmpNameGen::getInstance() {
  // Never destroyed: threads still running at exit may ask for names.
  static TmpNameGen* instance = new TmpNameGen();
  return *instance;
}

TmpNameGen::TmpNameGen() {
  cat::LockGuard guard(m_lock);
  KeyLocked(static_cast<uint64_t>(platform::MonotonicNs()), platform::CurrentProcessId());
}

void TmpNameGen::KeyLocked(uint64_t counter, uint64_t pid) {
  // The counter alone could repeat in two processes started at the same
  // instant (and is copied into a forked child), so the process id joins
  // the key text.
  std::memset(m_key, 0, sizeof(m_key));
  std::snprintf(m_key, sizeof(m_key), "%" PRIu64 "-%" PRIu64 "-%" PRIu64, counter, counter, pid);
  m_keyed_pid = pid;
  for (int i = 0; i < 256; ++i) m_s_box[i] = static_cast<uint8_t>(i);
  unsigned j = 0;
  for (int i = 0; i < 256; ++i) {
    j = (j + m_s_box[i] + static_cast<uint8_t>(m_key[i])) & 0xFF;
    std::swap(m_s_box[i], m_s_box[j]);
  }
}

void TmpNameGen::RandomizeLocked(uint8_t* out, int length) {
  unsigned i = 1;
  unsigned j = 0;
  for (int k = 0; k < length; ++k) {
    j = (j + m_s_box[i]) & 0xFF;
    std::swap(m_s_box[i], m_s_box[j]);
    out[k] = m_s_box[(m_s_box[i] + m_s_box[j]) & 0xFF];
    i = (i + 1) & 0xFF;
  }
}

ustring TmpNameGen::getTmpName() {
  uint8_t b[6];
  {
    cat::LockGuard guard(m_lock);
    const uint64_t pid = platform::CurrentProcessId();
    if (pid != m_keyed_pid) {
      KeyLocked(static_cast<uint64_t>(platform::MonotonicNs()), pid);
    }
    RandomizeLocked(m_buffer, 6);
    std::memcpy(b, m_buffer, sizeof(b));
  }
  char name[kNameLength + 1];
  // 48 bits, most significant bit of b[0] first, in eight groups of six.
  for (int half = 0; half < 2; ++half) {
    const uint8_t* p = b + 3 * half;
    char* q = name + 4 * half;
    q[0] = kAlphabet[p[0] >> 2];
    q[1] = kAlphabet[((p[0] & 3) << 4) | (p[1] >> 4)];
    q[2] = kAlphabet[((p[1] & 15) << 2) | (p[2] >> 6)];
    q[3] = kAlphabet[p[2] & 63];
  }
  name[kNameLength] = '\0';
  return ustring(name);
}

ustring TmpNameGen::getTmpPath(const ustring& prefix) {
  ustring path(prefix);
  path += '/';
  path += getTmpName();
  return path;
}
