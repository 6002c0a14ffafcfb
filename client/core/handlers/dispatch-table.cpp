/*
 * Maps a pulled event to a newly made main handler by its type, and for some types also by its
 * origin and the server's build number. EngineWorkerPipelineHooks hands that mapping to the
 * pipeline as a function, so the pipeline need not know the handler classes.
 */
#include "client/core/handlers/dispatch-table.h"

#include "client/core/handlers/download-remote-handler.h"
#include "client/core/handlers/download-remote-handler-v0.h"
#include "client/core/handlers/expand-delete-handlers.h"
#include "client/core/handlers/expand-handler.h"
#include "client/core/handlers/init-handler.h"
#include "client/core/handlers/pull-event-handler.h"
#include "client/core/handlers/reload-filter-handler.h"
#include "client/core/handlers/remove-local-handler.h"
#include "client/core/handlers/remove-remote-handler.h"
#include "client/core/handlers/rename-remote-handler.h"
#include "client/core/handlers/rescan-handler.h"
#include "client/core/handlers/three-way-merge-handler.h"
#include "client/core/handlers/update-privilege-handler.h"
#include "client/core/handlers/upload-local-handler.h"
#include "client/event/file-event.h"
#include "client/event/user-event.h"

namespace {

template <typename T>
bool IsType(const EventHandle& event) {
  return event.GetType() == EventSystem::EventTrait<T>::type_id;
}

}  // namespace

// The tests compare exact type ids, so at most one type branch fits an event.
EventHandler* NewMainHandler(const EventHandle& event, int server_build) {
  const bool from_server = event.IsServerEvent();
  if (IsType<InitEvent>(event)) return new InitHandler();
  if (IsType<FileAddEvent>(event) || IsType<FileModifyEvent>(event)) {
    if (!from_server) return new UploadLocalHandler();
    // The limit belongs to the old side: build 3111 gets the V0 handler, 3112 the current one.
    // Uploads returned above and do not depend on the build.
    if (server_build > kLastBuildOfOldDownload) return new DownloadRemoteHandler();
    return new DownloadRemoteHandlerV0();
  }
  if (IsType<FileRemoveEvent>(event)) {
    // The handler acts on the side opposite to the origin: a server remove deletes locally, a
    // local one deletes on the server.
    if (from_server) return new RemoveLocalHandler();
    return new RemoveRemoteHandler();
  }
  // Origin is not asked here, so a rename goes to this handler whichever side it came from.
  if (IsType<FileRenameEvent>(event)) return new RenameRemoteHandler();
  if (IsType<ExpandEvent>(event)) return new ExpandHandler();
  if (IsType<RescanEvent>(event)) return new RescanHandler();
  if (IsType<ThreeWayMergeEvent>(event)) return new ThreeWayMergeHandler();
  if (IsType<ExpandDeleteEvent>(event)) {
    if (from_server) return new ExpandServerDeleteHandler();
    return new ExpandLocalDeleteHandler();
  }
  if (IsType<PullEvent>(event)) return new PullEventHandler();
  if (IsType<UserUpdateEvent>(event)) return new UpdatePrivilegeHandler();
  if (IsType<ReloadFilterEvent>(event)) return new ReloadFilterHandler();
  // A type without a branch above ends here, so a new event type needs its own line or it gets no
  // handler.
  return nullptr;
}

EventScheduler::Hooks EngineWorkerPipelineHooks() { return WorkerPipelineHooks(NewMainHandler); }
