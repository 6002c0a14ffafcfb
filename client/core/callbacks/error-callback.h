// ErrorCallback: a follow-up action that a handler leaves in its event
// context and that the error handler runs once, at the very end of the
// chain, whether the event was done or put back. The context owns it.
// Its kinds are in event-callbacks.h.
#pragma once

class EventContext;

class ErrorCallback {
 public:
  ErrorCallback() = default;
  virtual ~ErrorCallback() = default;
  ErrorCallback(const ErrorCallback&) = delete;
  ErrorCallback& operator=(const ErrorCallback&) = delete;

  // Runs on the worker's thread after the event's fate was decided; never
  // changes the context's error or action.
  virtual void Exec(EventContext& context) = 0;
};
