// Main handlers whose work is not part of this engine build yet. Each one
// logs the event it was given, marks it done (ACTION_DONE, so the event
// leaves its pool and its file-status row is removed), attaches no
// notification and returns 0: the dispatch table is complete, and an event
// of any kind the engine makes is handled. A handler class leaves this file
// when its real implementation arrives.
#pragma once

#include "client/core/handlers/event-handler.h"

class PlaceholderHandler : public EventHandler {
 public:
  // `name`: the handler's class name for the log; static storage.
  explicit PlaceholderHandler(const char* name) : name_(name) {}
  int Handle() override;
  const char* GetName() const { return name_; }

 private:
  const char* name_;
};

#define LK_PLACEHOLDER_HANDLER(Class)                              \
  class Class : public PlaceholderHandler {                        \
   public:                                                         \
    Class() : PlaceholderHandler(#Class) {}                        \
    EventHandler* Clone() const override { return CloneAs<Class>(); } \
  }

// Downloads of server changes.
// The current download handler is built (download-remote-handler.h) but its
// transfer is not: the table keeps this stand-in until it is.
LK_PLACEHOLDER_HANDLER(PendingDownloadRemoteHandler);
LK_PLACEHOLDER_HANDLER(DownloadRemoteHandlerV0);
// The syncer.
LK_PLACEHOLDER_HANDLER(InitHandler);
LK_PLACEHOLDER_HANDLER(ExpandHandler);
LK_PLACEHOLDER_HANDLER(RescanHandler);
LK_PLACEHOLDER_HANDLER(ThreeWayMergeHandler);

#undef LK_PLACEHOLDER_HANDLER
