/*
 * Runs five rules over the pulled event in a fixed order and stops at the first that applies. That
 * rule logs its reason and leaves an outcome behind, either an action (done, or redo for a pause)
 * or the error ERR_SYNCFOLDER_MISS, and Handle turns it into -1. The rules read the event, the
 * task's registry entry and the local disk; they change nothing but this handler's own outcome.
 */
#include "client/core/filters/preliminary-filter.h"

#include <algorithm>
#include <string>

#include "client/event/file-event.h"
#include "lib/file/file-op.h"
#include "lib/file/file.h"
#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {

constexpr const char* kLog = "worker_debug";

// An unchecked cast: the caller has to know that the event is a FileEvent. The reference points
// into the event, so the handle must outlive it.
const FileEvent& AsFileEvent(const EventHandle& event) { return *static_cast<const FileEvent*>(event.Get()); }

template <typename T>
bool IsType(const EventHandle& event) {
  return event.GetType() == EventSystem::EventTrait<T>::type_id;
}

}  // namespace

EventHandler* PreliminaryFilter::Clone() const { return CloneAs<PreliminaryFilter>(); }

int PreliminaryFilter::Handle() {
  EventContext& context = GetContext();
  const EventHandle event = context.GetEvent();
  const Registry::Entry entry = context.GetEntry();
  // The order counts, as || stops at the first true. The pause test stands before the folder test,
  // so a paused task whose folder is missing is put off and raises no error. A local root event is
  // finished even during a pause.
  const bool applied = FilterLocalRootEvent(event, entry) || FilterPauseSession(event, entry) ||
                       FilterLocalWatchNotExist(event, entry) || FilterEventForNoRecursive(event, entry) ||
                       FilterSymbolicLink(event, context.GetRealFullPath(), context.GetConnectionInfo());
  return applied ? -1 : 0;
}

bool PreliminaryFilter::FilterLocalRootEvent(const EventHandle& event, const Registry::Entry&) {
  if (IsType<ExpandDeleteEvent>(event)) return false;
  const FileEvent& file_event = AsFileEvent(event);
  // All three must hold: a server event on the root, or a local event on any other folder, goes on
  // to the next rule.
  if (!file_event.IsDirectory() || file_event.GetPath() != ustring("/") || !event.IsLocalEvent()) return false;
  Logger::LogMsg(Logger::L_INFO, kLog, "Worker (%d): Ignore local root folder event: %s\n", GetWorkerId(),
                 event.ToString().c_str_utf8());
  SetErrorAction(ACTION_DONE);
  return true;
}

bool PreliminaryFilter::FilterPauseSession(const EventHandle& event, const Registry::Entry& entry) {
  if (!entry.pause) return false;
  Logger::LogMsg(Logger::L_INFO, kLog, "Worker (%d): session %llu is paused, process this later. %s\n", GetWorkerId(),
                 static_cast<unsigned long long>(event.GetSession()), event.ToString().c_str_utf8());
  // Redo, not done: the event is kept for later, since a pause says nothing against the event
  // itself.
  SetErrorAction(ACTION_REDO);
  return true;
}

bool PreliminaryFilter::FilterLocalWatchNotExist(const EventHandle&, const Registry::Entry& entry) {
  if (!IsFileExist(entry.local_path, true)) {
    Logger::LogMsg(Logger::L_ERR, kLog, "Worker (%d): Local path (%s) does not exist.\n", GetWorkerId(),
                   entry.local_path.c_str_utf8());
    // A missing folder and an unreadable one below give the same error; only the log tells them
    // apart.
    SetError(ERR_SYNCFOLDER_MISS);
    return true;
  }
  // The folder can be read when it opens as a folder for reading.
  platform::DirReader reader;
  if (reader.Open(entry.local_path.c_str_utf8()) != 0) {
    Logger::LogMsg(Logger::L_ERR, kLog, "Worker (%d): Local path (%s) has no permission.\n", GetWorkerId(),
                   entry.local_path.c_str_utf8());
    SetError(ERR_SYNCFOLDER_MISS);
    return true;
  }
  return false;
}

bool PreliminaryFilter::FilterEventForNoRecursive(const EventHandle& event, const Registry::Entry& entry) {
  if (entry.recursive) return false;
  const FileEvent& file_event = AsFileEvent(event);
  const std::string path = file_event.GetPath().c_str_utf8();
  bool applies = false;
  if (file_event.IsDirectory()) {
    // A folder is dropped from the first level on: /d goes, while the root and an empty path stay.
    applies = !path.empty() && path != "/";
  } else {
    // For files the slashes give the depth: /a.txt has one and stays, /d/a.txt has two and is
    // dropped.
    applies = std::count(path.begin(), path.end(), '/') > 1;
  }
  if (!applies) return false;
  Logger::LogMsg(Logger::L_INFO, kLog, "Worker (%d): Filter out recursive events. (path: %s, type: %s)\n",
                 GetWorkerId(), path.c_str(), file_event.IsDirectory() ? "dir" : "file");
  SetErrorAction(ACTION_DONE);
  return true;
}

bool PreliminaryFilter::FilterSymbolicLink(const EventHandle& event, const ustring& full_path, const ConnectionInfo&) {
  bool applies = false;
  if (event.IsServerEvent()) {
    // For a server event the item may not exist here yet, so the event's own flag decides.
    applies = AsFileEvent(event).IsSymbolicLink();
  } else if (!IsType<FileRemoveEvent>(event) && !IsType<FileRenameEvent>(event)) {
    // A local item is looked up on disk. Removes and renames are left out of this; after a remove
    // there is nothing left to look at.
    applies = File::IsSymbolicLink(full_path, true);
  }
  if (!applies) return false;
  Logger::LogMsg(Logger::L_INFO, kLog,
                 "Worker (%d): Filter out symlink events since client doesn't support it. (path: %s)\n", GetWorkerId(),
                 full_path.c_str_utf8());
  SetErrorAction(ACTION_DONE);
  return true;
}
