#include "lib/platform/certificate-store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "lib/platform/fs.h"
#include "lib/platform/known-folders.h"

namespace platform {
namespace {

// The folder or file is the user's own (or root's) and no one else may
// write to it.
bool OnlyOwnerCouldWrite(const NodeInfo& info) {
  const uint32_t uid = static_cast<uint32_t>(geteuid());
  if (info.uid != uid && info.uid != 0) return false;
  return (info.mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Reads one file of a store into `*file`; `*budget` is what the store may
// still read, in bytes.
void ReadOne(CertificateFile* file, size_t* budget) {
  FileHandle handle;
  int rc = handle.OpenRegularForRead(file->path);
  if (rc != 0) {
    file->error = rc;
    return;
  }
  NodeInfo info;
  rc = handle.Stat(&info);
  if (rc != 0) {
    file->error = rc;
    return;
  }
  if (!OnlyOwnerCouldWrite(info)) {
    file->error = -EPERM;
    return;
  }
  const size_t limit = std::min(kMaxCertificateFileBytes, *budget);
  std::string bytes;
  char buf[16384];
  for (;;) {
    const int64_t got = handle.Read(buf, sizeof buf);
    if (got < 0) {
      file->error = static_cast<int>(got);
      return;
    }
    if (got == 0) break;
    if (bytes.size() + static_cast<size_t>(got) > limit) {
      file->error = -EFBIG;
      return;
    }
    bytes.append(buf, static_cast<size_t>(got));
  }
  *budget -= bytes.size();
  file->bytes = std::move(bytes);
}

}  // namespace

std::string CertificateStoreDir(const std::string& name) {
  const std::string config = ConfigDir();
  return config.empty() ? "" : config + "/LarkspanBackup/certificates/" + name;
}

int ReadCertificateStore(const std::string& name, std::vector<CertificateFile>* files) {
  files->clear();
  const std::string dir = CertificateStoreDir(name);
  if (dir.empty()) return -ENOENT;
  DirReader reader;
  int rc = reader.Open(dir);
  if (rc != 0) return rc;
  std::vector<std::string> names;
  std::string entry;
  NodeInfo info;
  while ((rc = reader.Next(&entry, &info)) > 0) {
    if (entry == "." || entry == "..") {
      // The folder's own entry tells who could have written it.
      if (entry == "." && !OnlyOwnerCouldWrite(info)) return -EPERM;
      continue;
    }
    if (entry[0] == '.') continue;
    if (names.size() == kMaxCertificateStoreFiles) return -EMFILE;
    names.push_back(entry);
  }
  if (rc < 0) return rc;
  std::sort(names.begin(), names.end());
  size_t budget = kMaxCertificateStoreBytes;
  std::vector<CertificateFile> out(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    out[i].path = dir + "/" + names[i];
    ReadOne(&out[i], &budget);
  }
  *files = std::move(out);
  return 0;
}

}  // namespace platform
