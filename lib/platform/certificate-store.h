// The user's certificate stores: what other systems keep as the "CA" and
// "MY" stores of the current user is here a folder per store,
// ConfigDir() + "/LarkspanBackup/certificates/<store>", whose files each
// hold certificates (PEM or DER; this module does not decode them). The
// stores are trust anchors, so a file is taken only when nobody but its
// owner could have put it there: the folder and the file belong to the
// user (or root) and give no write bit to group or others.
//
// Bounded: at most kMaxCertificateStoreFiles names per store, each file at
// most kMaxCertificateFileBytes, a store at most kMaxCertificateStoreBytes
// in all. Only regular files are read (a link to one is followed); a FIFO
// is never opened for reading.
//
// Results follow lib/platform/error.h: 0, else a negative errno value.
// Thread-safe: no state.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

constexpr size_t kMaxCertificateStoreFiles = 4096;
constexpr size_t kMaxCertificateFileBytes = 1024 * 1024;
constexpr size_t kMaxCertificateStoreBytes = 16 * 1024 * 1024;

// One file of a store, in the order of its name (bytewise).
struct CertificateFile {
  std::string path;   // the store folder + "/" + the file's name
  std::string bytes;  // the file's content; empty unless `error` is 0
  // 0 when read; else why not: -EINVAL not a regular file, -EFBIG past a
  // size limit, -EPERM writable by or belonging to another user, or what
  // opening or reading it said (-EACCES, ...).
  int error = 0;
};

// The folder of the store `name` ("CA", "MY"); "" when ConfigDir() is
// unknown.
std::string CertificateStoreDir(const std::string& name);

// Reads the store `name`: 0 with one entry per file name ("." and ".."
// and hidden names left out) in `*files` (cleared first). -ENOENT when the
// store has no folder (a store that does not open), -EPERM when the folder
// could be written by another user, -EMFILE when it holds more than
// kMaxCertificateStoreFiles names; `*files` is then empty.
[[nodiscard]] int ReadCertificateStore(const std::string& name, std::vector<CertificateFile>* files);

}  // namespace platform
