// SelectSelector: the selector every event loop creates for itself.
//
// Keeps the registered channels in registration order (one entry per
// successful Register) and, per Select, puts each channel's key into the
// read and/or write set by its effective bits, waits a bounded time and
// reports the ready channels in registration order. A one-shot channel is
// disarmed by its report (effective bits OP_NONE) until its owner updates
// it.
//
// The sets keep the semantics of the classic select(): a key sits at most
// once in a set, a set holds at most kMaxKeysPerSet keys (later keys are
// never watched, without a message), and a channel is reported when its key
// is in a returned set, whoever put it there. The wait itself is poll(2)
// through the platform layer, so a key's value may be any descriptor
// number. A channel whose key is invalid is never put into a set.
//
// No channel is refused: the three registration calls return true for
// every non-null channel. A null channel is a fatal precondition.
//
// Thread contract: used on its loop's thread only; no locks.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/eventloop/selector.h"
#include "lib/platform/poll.h"

namespace EventLoop {

class SelectSelector : public Selector {
 public:
  // Keys per set that the classic select() takes; the rest are left out.
  static constexpr int kMaxKeysPerSet = 1024;

  SelectSelector() = default;
  ~SelectSelector() override = default;  // the channels are not touched
  SelectSelector(const SelectSelector&) = delete;
  SelectSelector& operator=(const SelectSelector&) = delete;

  // Do nothing; true.
  [[nodiscard]] bool Open() override { return true; }
  bool Close() override { return true; }

  // `timeout_msec` must be > 0 (fatal otherwise). Returns the ready
  // channels with their active bits written, or an empty list on time-out
  // or failure (logged: "Failed to select. (code: %d, reason: %s)").
  ChannelList Select(int timeout_msec) override;
  ChannelList Select() override;

  // Copies the interest bits into the effective bits and appends the
  // channel (no search for an earlier entry).
  bool Register(SelectableChannel* channel) override;
  // Copies the interest bits into the effective bits of a listed channel;
  // an unlisted one is logged and ignored. True.
  bool Update(SelectableChannel* channel) override;
  // Removes the first entry of the channel and clears its effective bits;
  // an unlisted channel is left alone. True.
  bool Unregister(SelectableChannel* channel) override;

  // The registered channels, in registration order.
  const ChannelList& GetChannels() const { return channels_; }

 private:
  // One wait with `timeout_msec` (negative: no limit).
  ChannelList SelectWithTimeout(int timeout_msec);
  // Fills entries_ from the channels' effective bits and records, per
  // channel, the entry of its key (-1 when it has none). Returns 0.
  int FillSelectFdSets();

  ChannelList channels_;  // registration order; not owned

  // Scratch of one Select, kept to avoid allocations per cycle.
  std::vector<platform::PollEntry> entries_;
  std::vector<int32_t> entry_of_channel_;  // index into entries_, or -1
  std::vector<int32_t> entry_of_fd_;       // index into entries_, or -1
};

}  // namespace EventLoop
