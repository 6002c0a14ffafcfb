// The package extractor: unpacks the shipped package archive (any format
// and compression libarchive reads) into the per-user program folder, and
// reports its progress per entry to the launcher's dialog through
// Notify_Adapter, so that it needs no reference to the window.
//
// The package is read twice. The first reading counts the entries (the
// progress total) and refuses the whole package, before anything is
// written, when it holds anything but files, folders and links (a device
// node, a FIFO, a socket), when its entries expand to more than a ceiling
// of 4 GiB (by the sizes its index states, or by their data where it
// states none), or when they do not fit in the free space and inodes of
// the target's volume. The second reading writes each entry through
// libarchive's disk writer, held to what the first found: no more entries,
// no other kinds, no entry's data beyond the size counted for it. No
// owner, time or permission beyond the nine permission bits is restored:
// set-id and sticky bits never reach the disk.
//
// Every entry is placed under the target folder: its name is put behind
// the folder's real path (links resolved once, before the first entry),
// and a hard link's target likewise. An entry is refused, and the
// extraction fails, when its name is absolute, has a ".." element, or
// passes through a link inside the target (a link the package made
// earlier: the way is opened from the held target folder down without
// following one, lib/platform/open-beneath.h), and so is a hard link whose
// target does or is neither a file nor a link; nothing is written outside the target. A
// warning of libarchive is a failure too. Entries written before a failure
// stay; the caller rolls back.
//
// Threads: runs on the launcher's worker thread; Notify_Adapter's signals
// are emitted there and delivered queued to the dialog. Log component
// "extractor_debug".
#pragma once

#include <QObject>
#include <QString>

// The process-wide relay of the extractor's progress. No state.
class Notify_Adapter : public QObject {
  Q_OBJECT

 public:
  // The one instance, made on first use (the launcher makes it on the main
  // thread before the worker starts) and destroyed at exit.
  static Notify_Adapter* instance();

 Q_SIGNALS:
  // `current` of `total` entries are written.
  void sigUpdateProgress(int total, int current);
  // The dialog's label.
  void sigUpdateDialogText(QString text);

 private:
  Notify_Adapter() = default;
};

// A plain record: where to unpack (first) and what (second). Every call
// opens and frees its own libarchive objects.
struct Extractor {
  QString target;   // the folder the entries go into (made by the caller)
  QString archive;  // the package archive's path

  // The number of entry headers that read without error (the progress
  // total), or -1 when an argument is empty or the archive cannot be
  // opened. A damaged archive counts the entries before the damage.
  [[nodiscard]] int CountFiles() const;

  // Unpacks every entry. 0 on success; -1 on any failure (an empty
  // argument, an archive without entries or that cannot be read, a package
  // refused by its first reading, with nothing written, an entry refused or
  // not written whole), which stops at the failing entry.
  [[nodiscard]] int Extract() const;
};
