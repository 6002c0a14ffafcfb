// EventHandler: the base of every handler of the worker pipeline's chains
// (the preliminary filter, the main handlers, the error and notification
// handlers). A handler works on the event of the context it is bound to and
// reaches that context only through the accessors below, which forward to
// it without logic of their own.
//
// Handle() returns 0 or a negative engine error code; the chain keeps the
// first non-zero one in the context. A handler may instead choose the
// outcome itself with SetErrorAction, which skips the error table.
//
// Filter types: a filter type is a negative number whose magnitude carries
// two marker bits above the real type: 0x10000 (system filter) and 0x20000
// (task filter); the real type is the low 12 bits.
//
// Thread contract: a handler belongs to one executor task (one thread); it
// is made by the dispatcher and deleted with the pipeline.
#pragma once

#include <atomic>

#include "client/core/abort-filter.h"
#include "client/core/callbacks/error-callback.h"
#include "client/core/daemon-error-handler.h"
#include "client/core/event-context.h"
#include "client/core/ui-notification/ui-notification.h"
#include "client/core/worker-status.h"

class EventHandler {
 public:
  EventHandler() = default;
  virtual ~EventHandler() = default;
  EventHandler(const EventHandler&) = delete;
  EventHandler& operator=(const EventHandler&) = delete;

  // A new handler of the same class bound to the same context.
  virtual EventHandler* Clone() const = 0;
  // The handler's work: 0 or a negative engine error code.
  [[nodiscard]] virtual int Handle() = 0;
  // Whether Handle() runs for this event.
  virtual bool FilterEvent() { return true; }

  // The bound context; binding one before any other call is required.
  EventContext& GetContext() const;
  void SetContext(EventContext& context) { context_ = &context; }

  [[nodiscard]] int GetWorkerId() const { return GetContext().GetId(); }
  std::atomic<int>* GetAbortFlag() const { return GetContext().GetAbortFlag(); }
  bool IsAbortable() const { return GetContext().IsAbortable(); }
  void SetAbortable(bool is_abortable, AbortFilter::Reason reason) const {
    GetContext().SetAbortable(is_abortable, reason);
  }
  bool IsPaused() const { return GetContext().IsPaused(); }
  UINotify::Notification* GetUINotification() const { return GetContext().GetUINotification(); }
  void SetUINotification(UINotify::Notification* notification) const {
    GetContext().SetUINotification(notification);
  }
  [[nodiscard]] int GetError() const { return GetContext().GetError(); }
  void SetError(int error) const { GetContext().SetError(error); }
  ErrorAction GetErrorAction() const { return GetContext().GetErrorAction(); }
  void SetErrorAction(ErrorAction action) const { GetContext().SetErrorAction(action); }
  ErrorCallback* GetErrorCallback() const { return GetContext().GetErrorCallback(); }
  void SetErrorCallback(ErrorCallback* callback) const { GetContext().SetErrorCallback(callback); }
  WorkingType GetWorkingType() const { return GetContext().GetWorkingType(); }
  void SetWorkingType(WorkingType type) const { GetContext().SetWorkingType(type); }

  // Filter-type marks (see the top); the first two change the value.
  static void SetSystemFilterType(int& filter_type);
  static void SetSessionFilterType(int& filter_type);
  static bool IsSystemFilterType(int filter_type);
  static bool IsSessionFilterType(int filter_type);
  // A system filter type whose value is below -68095.
  static bool IsPreserveSystemFilterEvent(int filter_type);
  [[nodiscard]] static int GetRealFilterType(int filter_type);

 protected:
  // A new T bound to this handler's context, with its error field.
  template <typename T>
  EventHandler* CloneAs() const {
    auto* clone = new T();
    clone->context_ = context_;
    clone->error_ = error_;
    return clone;
  }

  EventContext* context_ = nullptr;  // not owned; the executor task's
  int error_ = 0;                    // kept for clones; the chain's error is the context's
};
