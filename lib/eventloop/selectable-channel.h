// SelectableChannel: the root of everything an event loop watches.
//
// A channel carries three sets of operation bits:
// - interest: what the owner wants watched; set by the owner before it
//   registers or updates the channel;
// - effective: what the selector watches now; a copy of the interest taken
//   at registration and at every update, OP_NONE after unregistration and
//   after a one-shot report;
// - active: what the last select found (OP_READ and/or OP_WRITE, plus
//   OP_ONESHOT when the report disarmed a one-shot channel); the loop adds
//   OP_ABORT for a channel it drops because its abort flag is raised.
//
// Thread contract: the sets are read and written on the loop's thread,
// except the interest, which the owner sets before it registers or updates.
#pragma once

#include "lib/eventloop/selector.h"

namespace EventLoop {

class SelectableChannel {
 public:
  using SelectOps = Selector::SelectOps;
  using SelectKey = Selector::SelectKey;

  SelectableChannel() = default;
  virtual ~SelectableChannel() = default;
  SelectableChannel(const SelectableChannel&) = delete;
  SelectableChannel& operator=(const SelectableChannel&) = delete;

  // The key the selector watches; by value.
  virtual SelectKey GetSelectKey() = 0;

  SelectOps GetInterestOps() const { return interest_ops_; }
  void SetInterestOps(const SelectOps& ops) { interest_ops_ = ops; }
  SelectOps GetEffectiveOps() const { return effective_ops_; }
  void SetEffectiveOps(const SelectOps& ops) { effective_ops_ = ops; }
  SelectOps GetActiveOps() const { return active_ops_; }
  void SetActiveOps(const SelectOps& ops) { active_ops_ = ops; }

 private:
  SelectOps interest_ops_ = Selector::OP_NONE;
  SelectOps effective_ops_ = Selector::OP_NONE;
  SelectOps active_ops_ = Selector::OP_NONE;
};

}  // namespace EventLoop
