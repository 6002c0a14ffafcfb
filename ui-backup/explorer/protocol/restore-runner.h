// RestoreRunner: restores one node of a backup task's view (a file or a
// folder) to a full local path with the server's "restore" request.
// DownloadRunner: saves one stored version of a file to a path the user
// chose with the "download" request by node and version.
//
// Neither replaces what is at the target: the received content is made
// complete beside it first (in the receive folder when that lies on the
// target's file system, else copied to a fresh name in the target's
// folder), then an existing item at the target is moved to a conflict name
// (which never replaces anything) and the new one renamed in without
// replacing. Until that point a failure leaves the old item as it was.
// Both set the version's modification time and give the item the mode the
// server records for it, else a new file's (PermissionsFromReply); each
// says whether it kept a local item under a conflict name (conflictKept).
#pragma once

#include <QString>

#include <cstdint>

#include "lib/protocol/object.h"
#include "ui-backup/explorer/protocol/protocol-runner.h"

class RestoreRunner : public ProtocolRunner {
  Q_OBJECT

 public:
  // `announced_bytes`: the size the server listed for the node's file (0
  // for a folder); the reply's file may not be larger (protocol-runner.h).
  RestoreRunner(uint64_t view_id, uint64_t sync_id, uint64_t node_id, const QString& location,
                const ConnectionEntry& connection, uint64_t announced_bytes);

 protected:
  void makeRequest() override;
  int runProtocol(PObject& reply) override;
  void handleResult(int code, const PObject& reply) override;

 private:
  // Makes the folder `target` (one already there is kept as it is, a file
  // or link at its name moved to its conflict name first) with the mode of
  // PermissionsFromReply, the owner's read, write and search kept for its
  // contents. 0 or the task list's code (PlacingFailureCode).
  int placeFolder(const ustring& target, const PObject& reply);

  const uint64_t view_id_;
  const uint64_t sync_id_;
  const uint64_t node_id_;
};

// How a received item is put in place and what became of it.
struct PlacedItem {
  // In: the permission bits the item gets (placing a file: always; a made
  // folder: see RestoreRunner), and the modification time to set (seconds
  // since 1970) when `set_mtime`.
  uint32_t mode = 0600;
  bool set_mtime = false;
  uint32_t mtime = 0;
  // Out: an item that stood at the target was moved to its conflict name.
  bool conflict_kept = false;
  // Out: on failure, the error number (positive errno) of the step that
  // failed where one is known, else 0.
  int error = 0;
};

// Moves the received file `received` (in `job_folder`) to `target`
// without replacing anything: a copy beside the target first when the two
// folders lie on different file systems, `placed`'s mode and time set on
// that complete copy, then an existing item at the target moved to its
// conflict name (`computer_name` tags it), then the rename. 0, -2 when the
// target's disk is full, or -1; on failure before the conflict rename the
// target is untouched, and no part of the file ever has the target's name.
// Logged under "default_component".
int PlaceReceivedFile(const ustring& received, const ustring& target, const ustring& computer_name,
                      PlacedItem* placed);

// The permission bits of a restored or saved item: the mode the server
// records for the version (reply "unix_perm" "mode", the access layout in
// hexadecimal digits, owner read 0x400) where the reply carries one, else
// what a new item of the user gets, 0666 (a folder 0777) less the umask.
uint32_t PermissionsFromReply(const PObject& reply, bool is_folder);

// What a failed placing says in the task list: ERR_LOCAL_DISKFULL, ERR_NOENT
// (the target's folder is gone), ERR_PERMISS (it may not be written), or
// -1, from the step's error number (0: none known) and the target's folder
// as it is now.
int PlacingFailureCode(int error, int place_code, const ustring& target);
