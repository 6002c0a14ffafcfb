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
// is in a returned set, whoever put it there. The sets are what the
// channels' effective bits make of them (the selector alone changes those
// bits, so it rebuilds the sets only after a change); the wait itself goes
// through the platform's ReadinessSet, which is told only what changed
// since the previous Select, so an idle wait over thousands of quiet
// channels costs next to nothing and a key's value may be any descriptor
// number. A channel whose key is invalid is never put into a set.
//
// A descriptor that is not open (or cannot be watched) fails the Select
// like a select() error: logged, an empty list, no wait. An owner that
// replaces a registered channel's descriptor under the same number updates
// the channel (Update, as for any change of what it wants watched); the
// selector also re-states its whole watch set every kRestateEverySelects
// calls.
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
  // Selects between two full re-statements of the watch set (about a
  // second at the loop's 10 ms cycle).
  static constexpr int kRestateEverySelects = 100;

  SelectSelector() = default;
  ~SelectSelector() override = default;  // the channels are not touched
  SelectSelector(const SelectSelector&) = delete;
  SelectSelector& operator=(const SelectSelector&) = delete;

  // Whether the platform's watch set could be made (when not, every Select
  // fails at once, without a wait). Close does nothing; true.
  [[nodiscard]] bool Open() override { return readiness_.IsOpen(); }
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
  // One key of this Select's sets and what the wait found for it.
  struct SetEntry {
    int fd = -1;
    bool in_read_set = false;
    bool in_write_set = false;
    bool readable = false;
    bool writable = false;
  };

  // One wait with `timeout_msec` (negative: no limit).
  ChannelList SelectWithTimeout(int timeout_msec);
  // Fills entries_ from the channels' effective bits and records, per
  // channel, the entry of its key (-1 when it has none). Returns 0.
  int FillSelectFdSets();
  // Brings the watch set in line with entries_. Returns 0 or the negative
  // errno of the first descriptor that could not be watched.
  int SyncWatchSet();
  // Makes the next SyncWatchSet watch `channel`'s key afresh.
  void Restate(SelectableChannel* channel);
  // Clears the per-descriptor map of this Select.
  void ClearEntryMap();

  ChannelList channels_;  // registration order; not owned

  platform::ReadinessSet readiness_;
  std::vector<unsigned char> watched_bits_;  // per descriptor: 1 read, 2 write, as told to readiness_
  std::vector<int> watched_fds_;             // descriptors with watched bits (may hold stale ones)
  int selects_since_restate_ = 0;

  // The sets as the channels' bits last made them; rebuilt when a
  // registration, an update or a one-shot report changed the bits.
  bool sets_dirty_ = true;
  std::vector<SetEntry> entries_;
  std::vector<int32_t> entry_of_channel_;  // index into entries_, or -1; parallel to channels_
  std::vector<int32_t> entry_of_fd_;       // index into entries_, or -1
  std::vector<int32_t> reported_slots_;    // entries the last wait marked ready
  std::vector<platform::ReadyFd> ready_;   // scratch of one wait
};

}  // namespace EventLoop
