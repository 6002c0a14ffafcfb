/*
 * Turns the effective bits of the registered channels into one table entry per descriptor, tells
 * readiness_ what differs from what it already watches, waits, and maps the ready descriptors back
 * to channels. Registration calls and one-shot reports only mark the table dirty; the next Select
 * rebuilds it, brings the watch set in line and then waits. entry_of_fd_ leads from a descriptor
 * to its entry and entry_of_channel_ from a list position to its entry, so a change to channels_
 * has to set sets_dirty_ before the next Select uses those indexes.
 */
#include "lib/eventloop/select-selector.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "lib/eventloop/selectable-channel.h"
#include "lib/log.h"
#include "lib/platform/socket.h"

namespace EventLoop {
namespace {

constexpr const char* kComponent = "eventloop_debug";

// The descriptor behind a key, or -1 when the key names none.
int FdOfKey(const Selector::SelectKey& key) {
  // Keys are pointer-sized, so with 64-bit pointers a key of 2^32 + 5 would narrow to 5 and stand
  // for an unrelated descriptor.
  if (!key.IsValid() || key.GetNativeKey() > static_cast<Selector::SelectKey::NativeKey>(INT_MAX)) return -1;
  return static_cast<int>(key.GetNativeKey());
}

}  // namespace

bool SelectSelector::Register(SelectableChannel* channel) {
  LK_LOG(Logger::L_DEBUG, kComponent, "Register channel: %p\n", static_cast<void*>(channel));
  LK_ASSERT(kComponent, channel != NULL, "Can't register null channel");
  channel->SetEffectiveOps(channel->GetInterestOps());
  // A channel registered twice holds two positions, and a ready key then puts it into the result
  // twice.
  channels_.push_back(channel);
  Restate(channel);
  return true;
}

bool SelectSelector::Update(SelectableChannel* channel) {
  LK_LOG(Logger::L_DEBUG, kComponent, "Update channel: %p\n", static_cast<void*>(channel));
  LK_ASSERT(kComponent, channel != NULL, "Can't update null channel");
  if (std::find(channels_.begin(), channels_.end(), channel) == channels_.end()) {
    LK_LOG(Logger::L_DEBUG, kComponent, "Update an non-registered channel %p, ignore it.\n",
           static_cast<void*>(channel));
    return true;
  }
  channel->SetEffectiveOps(channel->GetInterestOps());
  Restate(channel);
  return true;
}

bool SelectSelector::Unregister(SelectableChannel* channel) {
  LK_LOG(Logger::L_DEBUG, kComponent, "Unregister channel: %p\n", static_cast<void*>(channel));
  LK_ASSERT(kComponent, channel != NULL, "Can't unregister null channel");
  auto it = std::find(channels_.begin(), channels_.end(), channel);
  if (it == channels_.end()) return true;
  // Later positions shift down here, so entry_of_channel_ no longer matches the list until the
  // rebuild that Restate requests.
  channels_.erase(it);
  channel->SetEffectiveOps(Selector::OP_NONE);
  Restate(channel);
  return true;
}

void SelectSelector::Restate(SelectableChannel* channel) {
  // Set before the early return below: the bits have changed even if the descriptor was not
  // watched yet, as with a first registration.
  sets_dirty_ = true;
  // The owner may have put a new socket under the old number; watching it
  // afresh costs two calls and keeps the kernel's set honest.
  const int fd = FdOfKey(channel->GetSelectKey());
  if (fd < 0 || static_cast<size_t>(fd) >= watched_bits_.size() || watched_bits_[static_cast<size_t>(fd)] == 0) return;
  readiness_.Forget(fd);
  // With descriptor 7 watched for reading, its bits go from 1 to 0, so the next sync sees a
  // difference and calls Watch again although the wanted bits are still 1. The 7 left in
  // watched_fds_ does no harm there, because the sync skips descriptors whose bits are 0.
  watched_bits_[static_cast<size_t>(fd)] = 0;
}

// Expects entry_of_fd_ to be all -1, which ClearEntryMap ensures; a leftover index would point
// into the emptied entries_. Channels with the same key share an entry: if one wants to read and
// another to write on descriptor 7, that entry lands in both sets.
int SelectSelector::FillSelectFdSets() {
  entries_.clear();
  reported_slots_.clear();
  entry_of_channel_.assign(channels_.size(), -1);
  int read_keys = 0;
  int write_keys = 0;
  for (size_t i = 0; i < channels_.size(); ++i) {
    SelectableChannel* channel = channels_[i];
    const int fd = FdOfKey(channel->GetSelectKey());
    if (fd < 0) continue;
    if (static_cast<size_t>(fd) >= entry_of_fd_.size()) entry_of_fd_.resize(static_cast<size_t>(fd) + 1, -1);
    // This reference stays good only because the resize comes before it.
    int32_t& slot = entry_of_fd_[static_cast<size_t>(fd)];
    if (slot < 0) {
      slot = static_cast<int32_t>(entries_.size());
      SetEntry entry;
      entry.fd = fd;
      entries_.push_back(entry);
    }
    entry_of_channel_[i] = slot;
    SetEntry& entry = entries_[static_cast<size_t>(slot)];
    const SelectOps ops = channel->GetEffectiveOps();
    // A set holds each key once and at most kMaxKeysPerSet keys.
    if ((ops & OP_READ) && !entry.in_read_set && read_keys < kMaxKeysPerSet) {
      entry.in_read_set = true;
      ++read_keys;
    }
    if ((ops & OP_WRITE) && !entry.in_write_set && write_keys < kMaxKeysPerSet) {
      entry.in_write_set = true;
      ++write_keys;
    }
  }
  return 0;
}

int SelectSelector::SyncWatchSet() {
  selects_since_restate_ = 0;
  // Descriptors no longer in either set leave the watch set.
  for (int fd : watched_fds_) {
    const bool listed = static_cast<size_t>(fd) < entry_of_fd_.size() && entry_of_fd_[static_cast<size_t>(fd)] >= 0;
    if (!listed && watched_bits_[static_cast<size_t>(fd)] != 0) {
      readiness_.Forget(fd);
      watched_bits_[static_cast<size_t>(fd)] = 0;
    }
  }
  watched_fds_.clear();
  int first_error = 0;
  for (const SetEntry& entry : entries_) {
    // Read only gives 1, write only 2, both 3. Going from 1 to 3 takes one Watch call with both
    // flags; equal bits take no call.
    const unsigned char bits =
        static_cast<unsigned char>((entry.in_read_set ? 1 : 0) | (entry.in_write_set ? 2 : 0));
    const size_t fd = static_cast<size_t>(entry.fd);
    if (fd >= watched_bits_.size()) watched_bits_.resize(fd + 1, 0);
    if (bits != watched_bits_[fd]) {
      if (bits == 0) {
        readiness_.Forget(entry.fd);
      } else {
        const int rc = readiness_.Watch(entry.fd, entry.in_read_set, entry.in_write_set);
        if (rc < 0) {
          if (first_error == 0) first_error = rc;
          // Recording 0 makes the descriptor differ again at the next sync, so it is retried, and
          // the loop still brings the remaining descriptors in line.
          watched_bits_[fd] = 0;
          continue;
        }
      }
      watched_bits_[fd] = bits;
    }
    if (bits != 0) watched_fds_.push_back(entry.fd);
  }
  return first_error;
}

void SelectSelector::ClearEntryMap() {
  // Resets just the slots in use, so it must run while entries_ still holds the old descriptors.
  for (const SetEntry& entry : entries_) entry_of_fd_[static_cast<size_t>(entry.fd)] = -1;
  entries_.clear();
  reported_slots_.clear();
}

ChannelList SelectSelector::Select(int timeout_msec) {
  LK_ASSERT(kComponent, timeout_msec > 0, "Invalid timeout value '%d'.\n", timeout_msec);
  return SelectWithTimeout(timeout_msec);
}

ChannelList SelectSelector::Select() { return SelectWithTimeout(-1); }

ChannelList SelectSelector::SelectWithTimeout(int timeout_msec) {
  ChannelList ready;
  // The sets are what the channels' bits make of them; those bits change
  // only through this selector (registration, update, a one-shot report),
  // so an unchanged selector reuses the sets of the previous Select instead
  // of walking every channel while nothing happens.
  const bool restate = ++selects_since_restate_ >= kRestateEverySelects;
  if (restate) {
    for (int fd : watched_fds_) {
      readiness_.Forget(fd);
      // Zeroed bits make SyncWatchSet watch every wanted descriptor anew; if nothing is dirty, the
      // entries themselves are reused.
      watched_bits_[static_cast<size_t>(fd)] = 0;
    }
  }
  int rc = 0;
  if (sets_dirty_ || restate) {
    if (sets_dirty_) {
      ClearEntryMap();
      if (FillSelectFdSets() < 0) {
        LK_LOG(Logger::L_ERR, kComponent, "Failed to initialize fd set.\n");
        return ready;
      }
    }
    rc = SyncWatchSet();
    // A key that cannot be watched fails every Select until it goes.
    sets_dirty_ = rc < 0;
  }
  if (rc == 0) rc = readiness_.Wait(timeout_msec, &ready_);
  if (rc < 0) {
    // Like a failed select(): logged, nothing reported, no wait.
    const int code = -rc;
    LK_LOG(Logger::L_ERR, kComponent, "Failed to select. (code: %d, reason: %s)\n", code,
           platform::ErrorText(code).c_str());
    return ready;
  }
  if (rc == 0) return ready;

  // Entries outlive a single Select, so marks from the previous report must go or those channels
  // would be reported again.
  for (int32_t slot : reported_slots_) {
    entries_[static_cast<size_t>(slot)].readable = false;
    entries_[static_cast<size_t>(slot)].writable = false;
  }
  reported_slots_.clear();
  for (const platform::ReadyFd& r : ready_) {
    if (r.fd < 0 || static_cast<size_t>(r.fd) >= entry_of_fd_.size()) continue;
    const int32_t slot = entry_of_fd_[static_cast<size_t>(r.fd)];
    if (slot < 0) continue;
    SetEntry& entry = entries_[static_cast<size_t>(slot)];
    entry.readable = r.readable && entry.in_read_set;
    entry.writable = r.writable && entry.in_write_set;
    reported_slots_.push_back(slot);
  }

  // Walking the channels instead of ready_ gives registration order. The bits come from the shared
  // entry: if one channel reads and another writes on descriptor 7 and it turns readable, both get
  // OP_READ.
  for (size_t i = 0; i < channels_.size(); ++i) {
    const int32_t slot = entry_of_channel_[i];
    if (slot < 0) continue;
    const SetEntry& entry = entries_[static_cast<size_t>(slot)];
    SelectOps bits = OP_NONE;
    if (entry.readable) bits |= OP_READ;
    if (entry.writable) bits |= OP_WRITE;
    if (bits == OP_NONE) continue;
    SelectableChannel* channel = channels_[i];
    if (channel->GetEffectiveOps() & OP_ONESHOT) {
      bits |= OP_ONESHOT;
      // For a one-shot reader the effective bits drop from 17 to 0 while the active bits become
      // 17. The descriptor itself leaves the watch set at the next Select, through the rebuild
      // requested here.
      channel->SetEffectiveOps(OP_NONE);
      sets_dirty_ = true;
    }
    channel->SetActiveOps(bits);
    ready.push_back(channel);
  }
  return ready;
}

}  // namespace EventLoop
