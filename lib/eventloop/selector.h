// Selector: the interface by which an event loop watches its channels.
//
// A selector keeps the list of channels one loop watches and, once per loop
// cycle, waits a bounded time for any of their keys to become readable or
// writable, and reports the ready channels in the order they were
// registered (not the order in which they became ready). The only
// implementation is SelectSelector (select-selector.h).
//
// Also home of the operation bits and of the key by which a selector
// watches a channel.
//
// Thread contract: a selector is used on its loop's thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace EventLoop {

class SelectableChannel;

// Channels as a selector lists them; never owned by the list.
using ChannelList = std::vector<SelectableChannel*>;

class Selector {
 public:
  // Operation bits. A set of them is a signed 32-bit integer (SelectOps).
  enum SelectOp {
    OP_NONE = 0,
    OP_READ = 1,      // the key is readable (watched in the read set)
    OP_WRITE = 2,     // the key is writable (watched in the write set)
    OP_ABORT = 8,     // added by the loop when it drops an aborted channel
    OP_ONESHOT = 16,  // stop watching after one report; re-armed by Update
  };
  using SelectOps = int32_t;

  // The handle by which a selector watches a channel: the platform's socket
  // handle. A plain value: copying neither duplicates nor closes it.
  class SelectKey {
   public:
    using NativeKey = uintptr_t;
    // All bits set: the platform's invalid-socket value (-1 as a signed number).
    static constexpr NativeKey invalid_key = ~static_cast<NativeKey>(0);

    SelectKey() = default;
    explicit SelectKey(NativeKey native_key) : native_key_(native_key) {}

    NativeKey GetNativeKey() const { return native_key_; }
    void SetNativeKey(NativeKey native_key) { native_key_ = native_key; }
    bool IsValid() const { return native_key_ != invalid_key; }

    bool operator==(const SelectKey& other) const { return native_key_ == other.native_key_; }

   private:
    NativeKey native_key_ = invalid_key;
  };

  virtual ~Selector() = default;

  // Prepares / releases the selector.
  [[nodiscard]] virtual bool Open() = 0;
  virtual bool Close() = 0;

  // Waits without a time limit (Select()) or at most `timeout_msec`
  // milliseconds, and returns the ready channels in registration order;
  // an empty list on time-out or failure.
  virtual ChannelList Select() = 0;
  virtual ChannelList Select(int timeout_msec) = 0;

  // Start watching a channel / re-read its interest bits / stop watching.
  virtual bool Register(SelectableChannel* channel) = 0;
  virtual bool Update(SelectableChannel* channel) = 0;
  virtual bool Unregister(SelectableChannel* channel) = 0;
};

}  // namespace EventLoop
