/*
 * Checks an update file against the size and SHA-256 its release announces, either in place or
 * while copying it to another folder. Both ways open the file through the same ownership check and
 * then work on the open handle, reading in chunks and stopping once more bytes arrive than
 * announced. A copy that fails at any step is closed and its removal attempted.
 */
#include "updater/update-verified-file.h"

#include <unistd.h>

#include <QCryptographicHash>

#include <vector>

namespace {

// Small enough that the casts of a chunk's length to int lose nothing.
constexpr size_t kChunkBytes = 1 << 16;

QString Errno(int rc) { return QString::fromStdString(platform::ErrorText(rc)); }

// Opens `name` of `folder` and checks what it is; false with `*why`.
bool OpenOwnFile(const platform::FolderHandle& folder, const std::string& name, platform::FileHandle* file,
                 platform::NodeInfo* info, QString* why) {
  const int rc = folder.OpenFileForReadNoFollow(name, file);
  if (rc < 0) {
    *why = QString("cannot open '%1': %2")
               .arg(QString::fromStdString(name), rc == -EINVAL ? QString("not a regular file") : Errno(rc));
    return false;
  }
  // The status is read from the open handle, so it describes the file that will be read even if
  // the name is given to another one meanwhile.
  const int stat_rc = file->Stat(info);
  if (stat_rc < 0) {
    *why = "cannot read its status: " + Errno(stat_rc);
    return false;
  }
  if (info->uid != static_cast<uint32_t>(geteuid())) {
    *why = QString("'%1' belongs to another user").arg(QString::fromStdString(name));
    return false;
  }
  return true;
}

QString SizeMismatch(qint64 got, qint64 want) {
  return QString("%1 bytes where the release announces %2").arg(got).arg(want);
}

}  // namespace

bool checkUpdateFile(const platform::FolderHandle& folder, const std::string& name, const UpdateFileDigest& want,
                     QString* why) {
  platform::FileHandle file;
  platform::NodeInfo info;
  if (!OpenOwnFile(folder, name, &file, &info, why)) return false;
  // With a second hard link the same file could be changed through another name after the check.
  // The copying function does not ask for this, as its result is a new file.
  if (info.nlink != 1) {
    *why = QString("'%1' has %2 links").arg(QString::fromStdString(name)).arg(info.nlink);
    return false;
  }
  // Compared first because it is cheap: a file of the wrong length is refused without hashing it.
  if (static_cast<qint64>(info.size_bytes) != want.size_bytes) {
    *why = SizeMismatch(static_cast<qint64>(info.size_bytes), want.size_bytes);
    return false;
  }
  QCryptographicHash sha256(QCryptographicHash::Sha256);
  std::vector<char> chunk(kChunkBytes);
  qint64 total = 0;
  for (;;) {
    const int64_t n = file.Read(chunk.data(), chunk.size());
    if (n < 0) {
      *why = "cannot read it: " + Errno(static_cast<int>(n));
      return false;
    }
    if (n == 0) break;
    total += n;
    // The size matched above, so more bytes mean growth; stopping here also bounds the loop if the
    // file keeps growing.
    if (total > want.size_bytes) {
      *why = "it grew while it was read";
      return false;
    }
    sha256.addData(chunk.data(), static_cast<int>(n));
  }
  // Reached with fewer bytes when the file shrank after its status was read.
  if (total != want.size_bytes) {
    *why = SizeMismatch(total, want.size_bytes);
    return false;
  }
  if (sha256.result().toHex() != want.sha256_hex) {
    *why = "its SHA-256 is not the release's";
    return false;
  }
  return true;
}

bool copyVerifiedUpdateFile(const platform::FolderHandle& from, const std::string& name,
                            const platform::FolderHandle& to, const std::string& to_name, uint32_t mode,
                            const UpdateFileDigest& want, QString* why) {
  platform::FileHandle source;
  platform::NodeInfo info;
  if (!OpenOwnFile(from, name, &source, &info, why)) return false;
  platform::FileHandle copy;
  // Creation is exclusive, so an existing to_name makes it fail. The return below then comes
  // before the cleanup, and that file is not removed.
  const int created = to.CreateFileExclusive(to_name, mode, &copy);
  if (created < 0) {
    *why = QString("cannot create '%1': %2").arg(QString::fromStdString(to_name), Errno(created));
    return false;
  }
  // The hash is of the bytes as they go into the copy, whatever the
  // source holds before or after.
  QCryptographicHash sha256(QCryptographicHash::Sha256);
  std::vector<char> chunk(kChunkBytes);
  qint64 total = 0;
  // From here on failures clear this flag instead of returning, so that they all reach the Close
  // and RemoveFile at the end.
  bool ok = true;
  for (;;) {
    const int64_t n = source.Read(chunk.data(), chunk.size());
    if (n < 0) {
      *why = "cannot read it: " + Errno(static_cast<int>(n));
      ok = false;
      break;
    }
    if (n == 0) break;
    total += n;
    // Tested before the write, so the copy does not outgrow the announced size: with 10 bytes
    // announced, a first chunk of 12 writes nothing.
    if (total > want.size_bytes) {
      *why = QString("more than the %1 bytes the release announces").arg(want.size_bytes);
      ok = false;
      break;
    }
    sha256.addData(chunk.data(), static_cast<int>(n));
    const int written = copy.WriteAll(chunk.data(), static_cast<size_t>(n));
    if (written < 0) {
      *why = "cannot write the copy: " + Errno(written);
      ok = false;
      break;
    }
  }
  if (ok && total != want.size_bytes) {
    *why = SizeMismatch(total, want.size_bytes);
    ok = false;
  }
  if (ok && sha256.result().toHex() != want.sha256_hex) {
    *why = "its SHA-256 is not the release's";
    ok = false;
  }
  // Closing can report a write error that came late, so the copy counts as good only after it. It
  // is closed on failure too, but then *why keeps the first reason.
  const int closed = copy.Close();
  if (ok && closed < 0) {
    *why = "cannot write the copy: " + Errno(closed);
    ok = false;
  }
  if (!ok) (void)to.RemoveFile(to_name);
  return ok;
}
