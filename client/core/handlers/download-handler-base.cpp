// The download handlers' road (DownloadHandlerBase): the steps both the
// current handler and the one for old servers take around the transfer:
// the local side and the confinement of the server's path, the server's
// refusals, the filters, and the commits of an echo and of a row.
#include "client/core/handlers/download-handler-base.h"

#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "client/core/callbacks/event-callbacks.h"
#include "client/core/event-manager.h"
#include "client/core/helpers/file-helper.h"
#include "client/core/helpers/filter-helper.h"
#include "client/core/helpers/handler-helper.h"
#include "lib/file/path-confinement.h"
#include "client/event-generator.h"
#include "client/event/file-event.h"
#include "filter/black-list.h"
#include "lib/client-control/comparator.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/error-codes/server-codes.h"
#include "lib/protocol/reply-bounds.h"

namespace {

constexpr const char* kLog = "worker_debug";
// A server code's group: its bits 12 to 15.
constexpr uint32_t kErrCategoryMask = 0xF000;

// strlen stops at the first NUL while length counts past it: for "/a", a NUL and "b" it compares 2
// with 4. Such a path would be checked in full but cut short by a system call.
bool HoldsNul(const ustring& s) { return std::strlen(s.c_str_utf8()) != s.length(); }

}  // namespace

// Tells whether the server's path may be written in this task's folder. It must be absolute within
// the task, free of NUL bytes, outside the working folder and inside the local watch.
bool DownloadHandlerBase::IsConfinedServerPath() {
  EventContext& context = GetContext();
  const ustring path = context.GetPath();
  // The test for an empty path comes first, because the next one reads the first byte.
  if (path.empty() || path.c_str_utf8()[0] != '/' || HoldsNul(path)) return false;
  if (path == ustring("/")) return true;
  const ustring full_path = context.GetFullPath();
  // The engine's own working folder (received files, the recycle bin) is
  // never the server's to write, whatever the filter lists say.
  const ustring working = context.GetWorkingDirectory();
  // Tested before the watch folder, since a working folder lying inside the watch would pass that
  // test. An empty working directory is skipped.
  if (!working.empty() && IsPathWithin(working.view(), full_path.view(), true)) return false;
  return IsPathWithin(context.GetLocalWatch().view(), full_path.view(), false);
}

// Settles what it can without a transfer and calls HandleDownload only for what is left. Gives 0
// when the event is dealt with, as an echo, a fake event or a download, and otherwise an error
// code.
int DownloadHandlerBase::HandleLocalSide() {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent* event = EventContext::AsFileEvent(handle);
  const ustring full_path = context.GetFullPath();
  const ustring path = context.GetPath();

  File local_file(full_path, true);
  if (!local_file.CanRead()) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Unable to handle locked/no permission file '%s'.", GetWorkerId(),
           full_path.c_str_utf8());
    return ERR_LOCKED_FILE;
  }

  SetWorkingType(W_TYPE_DOWNLOAD);
  DBFileInfo record = context.GetDatabaseInfo();
  // With the file gone, its record no longer describes anything. It is cleared before the echo
  // test below, or the old sync id could make a missing file count as up-to-date and it would not
  // be fetched.
  if (!local_file.Exists()) {
    record.Clear();
    context.SetDatabaseInfo(record);
    // The result is ignored on purpose: the work goes on with the cleared copy either way.
    if (DropsRowOfMissingLocalItem(*event)) (void)context.RemoveLocalDatabaseInfo();
  }

  // With 9 in the record, events 8 and 9 are echoes and 10 goes on. A forced event goes on
  // whatever its id, which is how a download can be asked for again.
  if (event->GetSyncId() <= record.syncID && !event->IsForce()) {
    LK_LOG(Logger::L_INFO, kLog, "Worker (%d): File '%s' is already up-to-date (server echo).", GetWorkerId(),
           full_path.c_str_utf8());
    // The item is here in this version, so a row still listing it as filtered is out of date; a
    // later filter reload would push it once more.
    if (context.GetEventDatabaseSafe()->rmServerFilteredEvent(FilteredEvent::FILTERED_ALL, path, 0) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Failed to remove server filtered entry path [%s]", GetWorkerId(),
             path.c_str_utf8());
      return ERR_SYS;
    }
    return 0;
  }

  // The local file already has what the event brings, so only the record is brought up to date and
  // no data is transferred.
  if (IsFakeDownloadRemoteEvent(*event, local_file, record)) {
    LK_LOG(Logger::L_INFO, kLog, "Worker (%d): Fake download event merged for '%s'.", GetWorkerId(),
           full_path.c_str_utf8());
    return CommitDatabaseForFakeEvent(*event, record) < 0 ? ERR_SYS : 0;
  }

  // Write access is asked for only now, because the echo and the fake event above do not touch the
  // file.
  if (!local_file.CanReadAndWrite()) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Unable to handle locked/no permission file '%s'.", GetWorkerId(),
           full_path.c_str_utf8());
    return ERR_LOCKED_FILE;
  }

  // Measured at the task's folder against the full size named in the event, before any data is
  // requested.
  if (!HasFreeSpaceFor(context.GetLocalWatch().str(), event->GetFileSize())) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): No enough free space to download '%s'.", GetWorkerId(),
           context.GetLocalWatch().c_str_utf8());
    return ERR_LOCAL_DISKFULL;
  }

  const int rc = HandleDownload(local_file, record);
  // A positive result also counts as success; callers see 0 or the error.
  return rc > 0 ? 0 : rc;
}

// Turns the server's refusal into this handler's result. Codes with a meaning of their own are
// taken first, and the rest go through the general conversion.
int DownloadHandlerBase::HandleDownloadResponseError(uint32_t error_code) {
  const ustring full_path = GetContext().GetFullPath();
  // The object has been removed on the server since the event was made. There is nothing to fetch,
  // so this is a success and not an error.
  if (error_code == SPROTO_ERR_DOWNLOAD_NOFILE) {
    LK_LOG(Logger::L_INFO, kLog, "DownloadRemote: Object %s is removed, fake event, abort anyway.",
           full_path.c_str_utf8());
    return 0;
  }
  if (error_code == SPROTO_ERR_DOWNLOAD_NO_ACCESS || error_code == SPROTO_ERR_DOWNLOAD_FILTERED) {
    LK_LOG(Logger::L_ERR, kLog, "DownloadRemote: Object %s has no access permission, ignore event.",
           full_path.c_str_utf8());
    // The action marks the event as finished although an error is returned.
    SetErrorAction(ACTION_DONE);
    return ERR_INT;
  }
  // The mask keeps the group and drops the number within it: 0x1234 gives 0x1000. Any code of the
  // resume group is passed up as ERR_INT, with no log line and no conversion.
  if ((error_code & kErrCategoryMask) == SPROTO_ERR_RESUME) return ERR_INT;
  const int code = HandlerHelper::ConvertResponseErrorToHandlerError(error_code);
  LK_LOG(Logger::L_ERR, kLog, "DownloadRemote: Bad response: %s", ErrorCodeText(code));
  return code;
}

// Gives 1 when the item may be downloaded, 0 when a filter holds it back, with the reason in
// filter_type, and ERR_INT for a path outside the task's folder, with filter_type left at 0. A
// caller must tell the last two apart by the result.
int DownloadHandlerBase::TestDownloadRemoteFilter(int& filter_type) {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  const ustring path = context.GetPath();
  filter_type = 0;
  // Comes before the filters, so a refused path is an error and is not recorded as a filtered
  // item.
  if (!IsConfinedServerPath()) return ERR_INT;
  const char* text = path.c_str_utf8();
  const uint64_t size = event.GetFileSize();

  int code = FilterHelper::TestSystemFilter(context);
  if (code != 0) {
    filter_type = code;
    LK_LOG(Logger::L_WARNING, kLog, "Filtered Event (system): '%s'. (blocked: %d).", text, code);
    SetSystemFilterType(filter_type);
    return 0;
  }
  code = FilterHelper::TestCommonFilter(context);
  if (code != 0) {
    filter_type = code;
    LK_LOG(Logger::L_WARNING, kLog, "Filtered Event (session): '%s'. (blocked: %d).", text, code);
    SetSessionFilterType(filter_type);
    return 0;
  }
  // The tests on path and name are done; what follows looks at the size alone and is skipped for
  // events that carry none worth testing.
  if (!TakesSizeTests(event)) return 1;

  // Size limits are asked in the order system, task, server profiles, and the first hit decides. A
  // list that is not there (null) limits nothing.
  if (BlackList2* system_list = BlackList2::getInstance(SystemSizeListBuild(), 0)) {
    code = system_list->TestFileSize(size);
    if (code != 0) {
      filter_type = code;
      LK_LOG(Logger::L_WARNING, kLog, "Filtered Event (system): '%s'. (blocked: %d)", text, code);
      SetSystemFilterType(filter_type);
      return 0;
    }
  }
  if (BlackList2* task_list = context.GetBlackList()) {
    code = task_list->TestFileSize(size);
    if (code != 0) {
      filter_type = code;
      LK_LOG(Logger::L_WARNING, kLog, "Filtered Event (session): '%s'. (blocked: %d)", text, code);
      SetSessionFilterType(filter_type);
      return 0;
    }
  }
  // Unlike the two lists above, a hit here sets neither the system nor the session filter type;
  // only filter_type carries it out.
  if (ProfileSet* profiles = context.ServerBlackLists()) {
    code = profiles->TestFileSize(size);
    if (code != 0) {
      filter_type = code;
      LK_LOG(Logger::L_WARNING, kLog, "Filtered Event(server profile): '%s'. (blocked: %d)", text, code);
      return 0;
    }
  }
  // The limit itself is already too large, hence >= and not >.
  if (size >= kMsDosLargestFile && context.GetEntry().isMSDOS) {
    LK_LOG(Logger::L_WARNING, kLog, "Filtered Event: '%s'. (file system is not support large file)", text);
    filter_type = kFilterFileSize;
    SetSystemFilterType(filter_type);
    return 0;
  }
  return 1;
}

// Finishes an event that a filter held back: notes it for the user interface and records the item.
// Gives 0, since holding it back is the right outcome.
int DownloadHandlerBase::HandleFilteredEvent(int filter_type) {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  SetUINotification(new UINotify::FilterNotification(handle, context.GetLocalWatch()));
  // Recorded as a selective-sync item so that ReplaceFilter can find it and turn it back into an
  // event once the filters let it through. If this failed silently the item would be lost to later
  // reloads, hence the error.
  if (context.GetEventDatabaseSafe()->setFilteredEvent(
          FileEventDB::ToFilteredEvent(event, FilteredEvent::FILTERED_SELECTIVE_SYNC)) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "setFilteredEvent: failed to update server filtered database");
    return ERR_SYS;
  }
  LK_LOG(Logger::L_INFO, kLog, "Worker (%d): File '%s' cannot pass filter testing '%d'.", GetWorkerId(),
         context.GetFullPath().c_str_utf8(), filter_type);
  return 0;
}

int DownloadHandlerBase::CommitDatabaseForFakeEvent(const FileEvent& server_event, const DBFileInfo& db_info) {
  // Starts from the stored row, so the fields that TakeServerSide does not set keep their values.
  DBFileInfo row = db_info;
  TakeServerSide(server_event, row);
  // A read row names where its signature lies; a written one names a file
  // to move there. The signature stays where it is.
  row.signaturePath = ustring();
  return CommitDatabase(row);
}

// Any failure becomes ERR_INT here; for a fake event HandleLocalSide reports it as ERR_SYS
// instead.
int DownloadHandlerBase::CommitDatabase(const DBFileInfo& record) {
  if (GetContext().UpdateDatabaseInfo(record) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "CommitDatabase: Failed to update local event database.");
    return ERR_INT;
  }
  return 0;
}

// Overwrites the part of the row that the server decides and leaves the other fields alone.
void DownloadHandlerBase::TakeServerSide(const FileEvent& event, DBFileInfo& row) {
  row.isExist = 1;
  // The echo test in HandleLocalSide compares against this value: once the row is stored, the same
  // event coming again ends there without a transfer.
  row.syncID = event.GetSyncId();
  row.maxSyncID = event.GetMaxSyncId();
  row.fileType = DBFileInfo::FileTypeOf(event.GetFileType());
  row.path = event.GetPath();
  row.fileSize = event.GetFileSize();
  row.fileCheckSum = event.GetFileHash();
  row.macHash = event.GetEaHash();
  row.SetServerAttributes(event.GetAttributes());
}
