// Test helper: a backup task entered in the process's registry
// (Registry::getInstance()) for the life of the object, with an event
// database of its own in a fresh folder under the build tree. The
// destructor takes the task out of the registry. One object per task id at
// a time; make and destroy it on the test's thread. Unless the process chose
// a GUI port of its own, its notifications go to a port nobody listens on.
#pragma once

#include <cstdint>
#include <string>

#include "client/core/registry.h"
#include "client/core/testing/ui-port.h"
#include "client/event-db.h"
#include "lib/shared_pointer.h"
#include "lib/testing/temp-dir.h"

namespace larkspan::testing {

class RegisteredTask {
 public:
  // Registers `sess_id` (paused, two-way) with `sync_mode`; the local
  // folder is the folder "local" beside the database (not created).
  explicit RegisteredTask(uint64_t sess_id, bool sync_mode = true) : dir_("task") {
    AvoidTheDefaultUiPort(dir_.path());
    db_file_ = dir_.path("db/event-db.sqlite");
    db_ = new FileEventDB;
    init_result_ = db_->initialize(ustring(db_file_));
    entry_.sess_id = sess_id;
    entry_.conn_id = 1;
    entry_.sync_mode = sync_mode;
    entry_.local_path = ustring(dir_.path("local"));
    entry_.event_db = db_;
    Registry::getInstance().Set(entry_);
  }
  ~RegisteredTask() { Registry::getInstance().Remove(entry_.sess_id); }
  RegisteredTask(const RegisteredTask&) = delete;
  RegisteredTask& operator=(const RegisteredTask&) = delete;

  // The database's initialize() result: 0 when it opened.
  int init_result() const { return init_result_; }
  FileEventDB& db() { return *db_; }
  const shared_pointer<FileEventDB>& db_pointer() const { return db_; }
  const std::string& db_file() const { return db_file_; }
  const Registry::Entry& entry() const { return entry_; }
  const TempDir& dir() const { return dir_; }

  // Stores the entry again with the new sync mode.
  void SetSyncMode(bool sync_mode) {
    entry_.sync_mode = sync_mode;
    Registry::getInstance().Set(entry_);
  }

 private:
  TempDir dir_;
  std::string db_file_;
  shared_pointer<FileEventDB> db_;
  int init_result_ = -1;
  Registry::Entry entry_;
};

}  // namespace larkspan::testing
