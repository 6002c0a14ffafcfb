#include "lib/eventloop/select-selector.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "lib/eventloop/fatal-check.h"
#include "lib/eventloop/selectable-channel.h"
#include "lib/log.h"
#include "lib/platform/stream-socket.h"

namespace EventLoop {
namespace {

constexpr const char* kComponent = "eventloop_debug";

// The descriptor behind a key, or -1 when the key names none.
int FdOfKey(const Selector::SelectKey& key) {
  if (!key.IsValid() || key.GetNativeKey() > static_cast<Selector::SelectKey::NativeKey>(INT_MAX)) return -1;
  return static_cast<int>(key.GetNativeKey());
}

}  // namespace

bool SelectSelector::Register(SelectableChannel* channel) {
  LK_LOG(Logger::L_DEBUG, kComponent, "Register channel: %p\n", static_cast<void*>(channel));
  LK_FATAL_CHECK(kComponent, "channel != NULL", channel != nullptr, "Can't register null channel");
  channel->SetEffectiveOps(channel->GetInterestOps());
  channels_.push_back(channel);
  return true;
}

bool SelectSelector::Update(SelectableChannel* channel) {
  LK_LOG(Logger::L_DEBUG, kComponent, "Update channel: %p\n", static_cast<void*>(channel));
  LK_FATAL_CHECK(kComponent, "channel != NULL", channel != nullptr, "Can't update null channel");
  if (std::find(channels_.begin(), channels_.end(), channel) == channels_.end()) {
    LK_LOG(Logger::L_DEBUG, kComponent, "Update an non-registered channel %p, ignore it.\n",
           static_cast<void*>(channel));
    return true;
  }
  channel->SetEffectiveOps(channel->GetInterestOps());
  return true;
}

bool SelectSelector::Unregister(SelectableChannel* channel) {
  LK_LOG(Logger::L_DEBUG, kComponent, "Unregister channel: %p\n", static_cast<void*>(channel));
  LK_FATAL_CHECK(kComponent, "channel != NULL", channel != nullptr, "Can't unregister null channel");
  auto it = std::find(channels_.begin(), channels_.end(), channel);
  if (it == channels_.end()) return true;
  channels_.erase(it);
  channel->SetEffectiveOps(Selector::OP_NONE);
  return true;
}

int SelectSelector::FillSelectFdSets() {
  entries_.clear();
  entry_of_channel_.assign(channels_.size(), -1);
  int read_keys = 0;
  int write_keys = 0;
  for (size_t i = 0; i < channels_.size(); ++i) {
    SelectableChannel* channel = channels_[i];
    const int fd = FdOfKey(channel->GetSelectKey());
    if (fd < 0) continue;
    if (static_cast<size_t>(fd) >= entry_of_fd_.size()) entry_of_fd_.resize(static_cast<size_t>(fd) + 1, -1);
    int32_t& slot = entry_of_fd_[static_cast<size_t>(fd)];
    if (slot < 0) {
      slot = static_cast<int32_t>(entries_.size());
      platform::PollEntry entry;
      entry.fd = fd;
      entries_.push_back(entry);
    }
    entry_of_channel_[i] = slot;
    platform::PollEntry& entry = entries_[static_cast<size_t>(slot)];
    const SelectOps ops = channel->GetEffectiveOps();
    // A set holds each key once and at most kMaxKeysPerSet keys.
    if ((ops & OP_READ) && !entry.want_read && read_keys < kMaxKeysPerSet) {
      entry.want_read = true;
      ++read_keys;
    }
    if ((ops & OP_WRITE) && !entry.want_write && write_keys < kMaxKeysPerSet) {
      entry.want_write = true;
      ++write_keys;
    }
  }
  // Leave the descriptor map clean for the next cycle: only touched slots.
  for (const platform::PollEntry& entry : entries_) entry_of_fd_[static_cast<size_t>(entry.fd)] = -1;
  return 0;
}

ChannelList SelectSelector::Select(int timeout_msec) {
  LK_FATAL_CHECK(kComponent, "timeout_msec > 0", timeout_msec > 0, "Invalid timeout value '%d'.\n", timeout_msec);
  return SelectWithTimeout(timeout_msec);
}

ChannelList SelectSelector::Select() { return SelectWithTimeout(-1); }

ChannelList SelectSelector::SelectWithTimeout(int timeout_msec) {
  ChannelList ready;
  if (FillSelectFdSets() < 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Failed to initialize fd set.\n");
    return ready;
  }
  const int rc = platform::PollWait(&entries_, timeout_msec);
  if (rc < 0) {
    const int code = -rc;
    LK_LOG(Logger::L_ERR, kComponent, "Failed to select. (code: %d, reason: %s)\n", code,
           platform::stream::ErrorText(code).c_str());
    return ready;
  }
  if (rc == 0) return ready;

  for (size_t i = 0; i < channels_.size(); ++i) {
    const int32_t slot = entry_of_channel_[i];
    if (slot < 0) continue;
    const platform::PollEntry& entry = entries_[static_cast<size_t>(slot)];
    SelectOps bits = OP_NONE;
    if (entry.readable) bits |= OP_READ;
    if (entry.writable) bits |= OP_WRITE;
    if (bits == OP_NONE) continue;
    SelectableChannel* channel = channels_[i];
    if (channel->GetEffectiveOps() & OP_ONESHOT) {
      bits |= OP_ONESHOT;
      channel->SetEffectiveOps(OP_NONE);
    }
    channel->SetActiveOps(bits);
    ready.push_back(channel);
  }
  return ready;
}

}  // namespace EventLoop
