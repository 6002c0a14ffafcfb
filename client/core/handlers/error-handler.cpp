#include "client/core/handlers/error-handler.h"

#include <memory>
#include <mutex>

#include "client/core/error-report-gate.h"
#include "client/core/event-manager.h"
#include "client/core/settings.h"
#include "client/core/ui-ipc.h"
#include "client/event/file-event.h"
#include "lib/file/file.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {

constexpr const char* kLog = "worker_debug";

bool IsLocalFileEvent(const EventHandle& event) { return EventContext::IsFileEvent(event) && event.IsLocalEvent(); }

// The GUI's record of the file event `event` of `context`.
Event LockedFileRecord(EventContext& context, const EventHandle& event) {
  const auto* file_event = static_cast<const FileEvent*>(event.Get());
  Event record;
  record.m_path = context.GetPath();
  record.m_sess_id = event.GetSession();
  record.m_file_type = file_event->IsRegularFile()    ? SFT_REGULAR_FILE
                       : file_event->IsSymbolicLink() ? SFT_SYMBOLIC_LINK
                                                      : SFT_DIRECTORY;
  return record;
}

std::mutex& SnapShotNotifyMutex() {
  static std::mutex mutex;
  return mutex;
}

ErrorHandler::SnapShotNotify& SnapShotNotifySlot() {
  static ErrorHandler::SnapShotNotify notify;  // guarded by SnapShotNotifyMutex()
  return notify;
}

ErrorHandler::SnapShotNotify GetSnapShotNotify() {
  std::lock_guard<std::mutex> guard(SnapShotNotifyMutex());
  return SnapShotNotifySlot();
}

}  // namespace

void ErrorHandler::SetSnapShotNotify(SnapShotNotify notify) {
  std::lock_guard<std::mutex> guard(SnapShotNotifyMutex());
  SnapShotNotifySlot() = std::move(notify);
}

EventHandler* ErrorHandler::Clone() const {
  auto* clone = new ErrorHandler();
  clone->context_ = context_;
  clone->error_ = error_;
  clone->error_handler_ = error_handler_;
  clone->abort_flag_ = abort_flag_;
  return clone;
}

int ErrorHandler::Handle() {
  EventContext& context = GetContext();
  ErrorAction action = context.GetErrorAction();
  // Work that succeeded ends its file's error state and its connection's:
  // the next failure is news again.
  if (context.GetError() == 0) {
    ErrorReportGate::getInstance().Succeeded(context.GetEntry().conn_id, context.GetSessionId(),
                                             context.GetPath().str());
  }
  if (action == ACTION_DEFAULT) {
    action = HandleError(context.GetError());
    // A file event's work stopped by its abort flag (a newer change of the
    // path or a removal above it, a pause or a stop) failed for no fault
    // of the file: it goes back at once, behind nothing, instead of after
    // the pause of a failure. What follows it in the pool decides the rest.
    if (action == ACTION_REDO && context.IsAborted() && EventContext::IsFileEvent(context.GetEvent())) {
      action = ACTION_REDO_NOWAIT;
    }
    context.SetErrorAction(action);
  }
  switch (action) {
    case ACTION_DONE:
      (void)DoneEvent();
      break;
    case ACTION_REDO:
      RedoEvent(true);
      break;
    case ACTION_REDO_NOWAIT:
      RedoEvent(false);
      break;
    default:
      break;
  }
  HandleErrorCallback();
  return 0;
}

ErrorAction ErrorHandler::HandleError(int err) {
  EventContext& context = GetContext();
  Logger::LogMsg(Logger::L_INFO, kLog, "Worker (%d): Handle error: %s.\n", context.GetId(), GetErrorStringUtf8(err));

  ErrorType type = ERR_TYPE_NONE;
  ErrorAction action = ACTION_DEFAULT;
  error_handler_.SetTaskId(context.GetId());
  error_handler_.HandleError(err, context.GetConnection(), type, action);

  const EventHandle event = context.GetEvent();
  if (err == ERR_PERMISS_READ_ONLY || err == ERR_NO_UPLOAD_PERM) {
    context.SetUINotification(new UINotify::ReadOnlyNotification(event, context.GetLocalWatch()));
  } else if (err == ERR_NO_ACCESS_PERM) {
    context.SetUINotification(new UINotify::NoAccessNotification(event, context.GetLocalWatch()));
  } else if (err == ERR_LOCKED_FILE && IsLocalFileEvent(event)) {
    HandleLockedFile();
  }
  ReportErorrToUI(err, type);
  return action;
}

void ErrorHandler::HandleLockedFile() {
  EventContext& context = GetContext();
  const File file(context.GetRealFullPath());
  if (!file.HasReadPermission() || !Settings::getInstance().isSupportSnapshot()) return;

  const EventHandle event = context.GetEvent();
  if (EventManager::getInstance().PushSnapShotEvent(event)) {
    const ErrorHandler::SnapShotNotify notify = GetSnapShotNotify();
    if (notify) notify(context.GetSessionId());
    // The copy that goes back to the pool must not merge with a newer
    // change of the path, or the shadow copy's version would be lost.
    EventHandle unmergeable(event);
    static_cast<FileEvent*>(unmergeable.Get())->SetMergeable(false);
    context.SetEvent(unmergeable);
  } else {
    Logger::LogMsg(Logger::L_INFO, kLog, "Event does not push to snapshot event queue\n");
  }
}

void ErrorHandler::ReportErorrToUI(int error_code, ErrorType error_type) {
  EventContext& context = GetContext();
  const uint64_t conn_id = context.GetEntry().conn_id;
  const uint64_t sess_id = context.GetSessionId();
  if (error_type == ERR_TYPE_NONE) return;
  // Only a local file can be held by another program here; any other event
  // with a file's code has nothing to report, and must not count as told (a
  // server event's record comes when its tries run out).
  if (error_type == ERR_TYPE_FILE && !IsLocalFileEvent(context.GetEvent())) return;
  // A retry that fails as the last one did tells the GUI nothing new. A
  // task's record names no file: the task's state is the one it tells.
  const std::string about = error_type == ERR_TYPE_FILE ? context.GetPath().str() : std::string();
  if (!ErrorReportGate::getInstance().ShouldReport(conn_id, sess_id, about, error_code,
                                                   error_type == ERR_TYPE_CONNECTION)) {
    return;
  }
  switch (error_type) {
    case ERR_TYPE_SESSION:
      (void)UI_IPC::ReportSessionErrorToUI(conn_id, sess_id, error_code, &abort_flag_);
      break;
    case ERR_TYPE_CONNECTION:
      (void)UI_IPC::ReportConnectionErrorToUI(conn_id, sess_id, error_code, &abort_flag_);
      break;
    case ERR_TYPE_FILE:
      (void)UI_IPC::ReportFileLockedEventToUI(LockedFileRecord(context, context.GetEvent()), error_code,
                                              &abort_flag_);
      break;
    default:
      break;
  }
}

int ErrorHandler::DoneEvent() {
  EventContext& context = GetContext();
  const EventHandle event = context.GetEvent();
  CustomEventChannel* pool = event.GetEventChannel();
  if (pool != nullptr && pool->DoneEvent(event) != 0) {
    Logger::LogMsg(Logger::L_DEBUG, kLog, "Worker (%d): Processing event '%s' is done.\n", context.GetId(),
                   context.GetPath().c_str_utf8());
    return 0;
  }
  Logger::LogMsg(Logger::L_ERR, kLog, "Worker (%d): Failed to done event %llu\n", context.GetId(),
                 static_cast<unsigned long long>(event ? event.GetId() : 0));
  return ERR_INT;
}

void ErrorHandler::CountServerEventTry() {
  EventContext& context = GetContext();
  EventHandle event = context.GetEvent();
  auto* file_event = static_cast<FileEvent*>(event.Get());
  const int32_t tries = file_event->GetErrorCount() + 1;
  file_event->SetErrorCount(tries);
  context.SetEvent(event);
  if (tries != EventManager::kServerEventTryLimit) return;
  // From now on the event is retried without holding the task's next pull
  // back (EventManager::GetPendingServerEventCount leaves it out).
  const int error = context.GetError();
  Logger::LogMsg(Logger::L_ERR, kLog, "Worker (%d): Server event '%s' failed %d times (%s), no longer waited for.\n",
                 context.GetId(), context.GetPath().c_str_utf8(), tries, GetErrorStringUtf8(error));
  const int code = error < 0 ? error : ERR_SYS;
  ErrorType type = ERR_TYPE_NONE;
  ErrorAction ignored = ACTION_DEFAULT;
  (void)error_handler_.GetErrorDetail(code, type, ignored);
  // Not when the file's, the task's or the connection's failure was told
  // already.
  const std::string about = code == ERR_LOCKED_FILE ? context.GetPath().str() : std::string();
  if (!ErrorReportGate::getInstance().ShouldReport(context.GetEntry().conn_id, context.GetSessionId(), about, code,
                                                   type == ERR_TYPE_CONNECTION)) {
    return;
  }
  if (code == ERR_LOCKED_FILE) {
    (void)UI_IPC::ReportFileLockedEventToUI(LockedFileRecord(context, event), code, &abort_flag_);
  } else {
    (void)UI_IPC::ReportSessionErrorToUI(context.GetEntry().conn_id, context.GetSessionId(), code, &abort_flag_);
  }
}

void ErrorHandler::RedoEvent(bool wait) {
  EventContext& context = GetContext();
  const bool delay_in_pool = wait && EventContext::IsFileEvent(context.GetEvent());
  if (delay_in_pool && context.GetEvent().IsServerEvent()) CountServerEventTry();
  const EventHandle event = context.GetEvent();
  CustomEventChannel* pool = event.GetEventChannel();
  int rc = 0;
  if (pool != nullptr) rc = delay_in_pool ? pool->RedoEventAfter(event, kRedoDelayMs) : pool->RedoEvent(event);
  if (rc == 0) {
    Logger::LogMsg(Logger::L_ERR, kLog, "Worker (%d): Failed to redo event %llu\n", context.GetId(),
                   static_cast<unsigned long long>(event ? event.GetId() : 0));
  }
  if (wait && !delay_in_pool) (void)context.Sleep(kRedoDelayMs);
}

void ErrorHandler::HandleErrorCallback() {
  EventContext& context = GetContext();
  if (ErrorCallback* callback = context.GetErrorCallback()) callback->Exec(context);
}
