// The follow-up actions a handler can leave in its context (ErrorCallback):
//
//   CreateEventCallback                  pushes one event of a given kind
//   CreateDirSelfEventCallback           after an expand-delete of a folder:
//                                        the folder's own event again
//   ReloadLocalACLFilteredEventCallback  pushes the local items that access
//                                        control had filtered out
//
// They run on the worker's thread at the end of the chain, whatever the
// event's fate; the pools they push to lock themselves. A callback keeps no
// state between runs and never changes the context's error or action.
#pragma once

#include <cstdint>

#include "client/core/callbacks/error-callback.h"
#include "lib/file/supported-file-type.h"
#include "lib/ustring/ustring.h"

class CreateEventCallback : public ErrorCallback {
 public:
  enum EventType {
    EV_SERVER_REMOVE = 0,
    EV_LOCAL_REMOVE = 1,
    EV_UPLOAD = 2,
    EV_DOWNLOAD = 3,
    EV_EXPAND_LOCAL_DELETE = 4,
    EV_EXPAND_SERVER_DELETE = 5,
  };

  CreateEventCallback() = default;
  ~CreateEventCallback() override = default;

  void SetServerRemoveEvent(const ustring& path, SupportedFileType file_type, uint64_t sync_id, uint64_t max_id);
  void SetLocalRemoveEvent(const ustring& path, SupportedFileType file_type);
  // A folder's upload is followed by an expand of the folder.
  void SetUploadEvent(const ustring& path, SupportedFileType file_type);
  void SetDownloadEvent(const ustring& path, SupportedFileType file_type);
  void SetExpandLocalDeleteEvent(const ustring& path);
  void SetExpandServerDeleteEvent(const ustring& path, uint64_t sync_id, uint64_t max_id);

  void Exec(EventContext& context) override;

 private:
  EventType type_ = EV_UPLOAD;
  ustring path_;  // task-relative
  SupportedFileType file_type_ = SFT_UNKNOWN;
  uint64_t sync_id_ = 0;
  uint64_t max_id_ = 0;
};

class CreateDirSelfEventCallback : public ErrorCallback {
 public:
  void Exec(EventContext& context) override;
};

// The same as CreateDirSelfEventCallback::Exec.
void CreateDirSelfEvent(EventContext& context);

class ReloadLocalACLFilteredEventCallback : public ErrorCallback {
 public:
  // FileEventDB::FILTER_FLAG bits of the filtered-item query.
  void SetReloadAttribute(int flag) { reload_flag_ = flag; }
  void SetReloadPath(const ustring& path) { reload_path_ = path; }

  void Exec(EventContext& context) override;

 private:
  int reload_flag_ = 0;
  ustring reload_path_;  // task-relative
};
