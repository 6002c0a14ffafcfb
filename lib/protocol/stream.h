// PStream: writes one PObject to a channel and reads one back. Its byte
// format is the one message format of the whole system (loopback commands
// between the programs, requests and replies with the NAS after the packet
// header of proto-common.h, the companion programs' answers).
//
// Wire format. A value is one tag byte and a body; every number is unsigned
// and big-endian. A message is exactly one top-level value; there is no
// magic, version or overall length.
//   0x00 null       one byte 0x00
//   0x01 integer    width byte n (writer: 1, 2, 4 or 8), n value bytes
//   0x10 text       16-bit byte count, the UTF-8 bytes (no terminator)
//   0x20 buffer     32-bit byte count, the bytes
//   0x30 binary     64-bit byte count L, then L bytes of file content
//   0x41 array      the elements, then 0x40
//   0x42 map        per member in key order: key as a text value (a leading
//                   underscore dropped: "_agent" travels as "agent"), then
//                   the value; then 0x40
//   0x43 binary-ex  member "binary" (a 0x30 value), member "send_hash" (a
//                   text), then 0x40
// Example: {a: 1} is 42 10 00 01 61 01 01 01 40.
//
// File contents never pass through a PObject: a binary is sent by streaming
// its file region to the channel and received by streaming the channel into
// a file (the prepared target's path at its offset, or a fresh temporary
// file in the default receive location), optionally digested on the way.
//
// Decoding outside input is bounded by Limits (texts, buffers, nesting
// depth, the bytes of one whole message and the number of its values); a
// value beyond them, an integer wider than 8 bytes, an unknown tag or a
// misplaced end byte is ERR_STREAM. A peer that has not signed in yet gets
// the small limits of PreSignInLimits(). Received files are bounded one by
// one (SetMaxFileBytes) and together (SetFileBytesBudget); what the
// messages count may also be taken from a budget that several streams
// share (SetSharedBudget, shared-reply-budget.h).
//
// The debug trace (component "stream") masks the text values of secret
// members (secret-keys.h) as the protocol log does.
//
// Results: ERR_OK 0, or the stream's own negative codes below (they are
// not the system-wide codes of error-codes.h; only 0 and -2 agree).
// After a failed Send or Recv the channel is out of step with its peer and
// its owner closes it; the stream itself stays usable.
//
// Threading: one thread moves data through a stream at a time; any other
// thread may call GetStatus / UpdateStatus (status_lock guards the key path
// and the counters).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

#include "lib/channel/channel.h"
#include "lib/protocol/object.h"
#include "lib/protocol/shared-reply-budget.h"
#include "lib/protocol/stream-io.h"
#include "lib/ustring/ustring.h"
#include "libquilcat/lib/lock/thread-mutex.h"

class PStream {
 public:
  enum {
    ERR_OK = 0,
    ERR_SYS = -1,       // local failure: file, allocation, digest set-up
    ERR_IO = -2,        // the channel failed
    ERR_TIMEOUT = -3,   // (part of the set; not returned by the stream)
    ERR_DISKFULL = -4,  // the local disk filled while receiving a file
    ERR_STREAM = -5,    // malformed or out-of-bounds input
    ERR_INPUT = -6,     // a value that the wire format cannot carry
    ERR_FBIG = -7,      // received file too big for the file system
  };

  enum Mode { MODE_NORMAL = 0, MODE_DISCARD = 1 };

  // Bounds on what a received message may ask of us. The defaults cover
  // every real message (the largest buffers in use are tens of MiB).
  // A limit is checked before anything it counts is allocated.
  struct Limits {
    uint32_t max_text_bytes = 65535;          // text and key byte count
    uint32_t max_buffer_bytes = 256u << 20;   // one buffer value
    uint32_t max_depth = 64;                  // nested arrays/maps/binary-ex
    // Every byte of one message except file contents (which go to a file).
    uint64_t max_message_bytes = uint64_t{1} << 30;
    // Array elements and map members of one message, nested ones included.
    uint32_t max_values = 1u << 24;
  };

  // Limits for a peer that has not signed in: room for every request a
  // server accepts before a session (sign-in, server information, the
  // switch to TLS), not for bulk data.
  static constexpr Limits PreSignInLimits() {
    Limits l;
    l.max_buffer_bytes = 16u << 10;
    l.max_depth = 16;
    l.max_message_bytes = 64u << 10;
    l.max_values = 1024;
    return l;
  }

  // The digest for the next file transfer and its result.
  class BinaryHandler {
   public:
    void SetHashAlgorithm(const ustring& name) { hash_algorithm = name; }
    ustring GetHashAlgorithm() const { return hash_algorithm; }
    void SetHashResult(const ustring& result) { hash_result = result; }
    ustring GetHashResult() const { return hash_result; }
    void Clear() {
      hash_algorithm.clear();
      hash_result.clear();
    }

    ustring hash_algorithm;
    ustring hash_result;
  };

  // Sees the bytes of received files as they are stored (cat::RecvSink),
  // so that a caller can digest them in the same pass as they arrive.
  class FileSink : public cat::RecvSink {
   public:
    // A file of `length` bytes is about to be received into `path` at
    // `offset`: true takes its pieces (space() and stored(), then End()).
    virtual bool Begin(const ustring& path, uint64_t offset, uint64_t length) = 0;
    // The transfer that Begin() took ended with `received` bytes stored;
    // `ok` when the channel delivered all of them.
    virtual void End(bool ok, uint64_t received) = 0;
  };

  // Feeds the stream's transfer counters from the channel's piece reports;
  // logs a line every 100 MiB.
  class FileTransferProgressReporter : public Channel::ProgressReporter {
   public:
    FileTransferProgressReporter(PStream* stream, const ustring& path, uint64_t length)
        : stream(stream), path(path), length(length) {}
    FileTransferProgressReporter(PStream* stream, const ustring& path, uint64_t length, uint64_t offset)
        : stream(stream), path(path), length(length), offset(offset) {}
    ~FileTransferProgressReporter() override = default;

    // bytes += n; total_size = length; total_sent = bytes + offset.
    void Report(uint64_t n) override;

    void SetPath(const ustring& p) { path = p; }
    void SetLength(uint64_t l) { length = l; }
    void SetOffset(uint64_t o) { offset = o; }

    PStream* stream;     // not owned; outlives the reporter
    ustring path;        // for the log line
    uint64_t length;     // end position of the transfer
    uint64_t offset = 0; // start position
  };

  // Type id (object.h) and wire tag of a payload type.
  template <typename T>
  static constexpr int GetType() {
    return PObject::type_trait<T>::value;
  }
  template <typename T>
  static constexpr uint8_t GetTag() {
    constexpr int type = PObject::type_trait<T>::value;
    return type == PObject::TYPE_INTEGER  ? 0x01
           : type == PObject::TYPE_STRING ? 0x10
           : type == PObject::TYPE_BUFFER ? 0x20
           : type == PObject::TYPE_BINARY ? 0x30
           : type == PObject::TYPE_ARRAY  ? 0x41
           : type == PObject::TYPE_MAP    ? 0x42
                                          : 0x43;
  }

  PStream() = default;
  explicit PStream(const Limits& limits) : limits_(limits) { UpdateCaps(); }
  PStream(const PStream&) = delete;
  PStream& operator=(const PStream&) = delete;
  // Gives back what it still holds of a shared budget.
  ~PStream() { GiveBackShared(); }

  // Writes one message and flushes. 0 or a negative stream code; a failure
  // leaves a partial message on the channel. History and counters are
  // cleared afterwards.
  [[nodiscard]] int Send(Channel& channel, const PObject& value);
  [[nodiscard]] int Send(PStreamIO& io, const PObject& value);
  // The same without the flush: the message waits in the channel's buffer
  // for the next message's flush, so that messages sent together leave
  // together (a request's header message with its body).
  [[nodiscard]] int SendUnflushed(Channel& channel, const PObject& value);
  [[nodiscard]] int SendUnflushed(PStreamIO& io, const PObject& value);
  // Reads one message into `value`, which may be prepared (members kept,
  // binary members with a path receive into that file at their offset).
  // 0 or a negative stream code; a partial target keeps what was read.
  [[nodiscard]] int Recv(Channel& channel, PObject& value);
  [[nodiscard]] int Recv(PStreamIO& io, PObject& value);
  // Like Recv, but file contents are read and thrown away.
  [[nodiscard]] int Discard(Channel& channel, PObject& value);
  [[nodiscard]] int Discard(PStreamIO& io, PObject& value);

  // Folder for received files that arrive without a target path. While it
  // is empty such a file is malformed input for this message (ERR_STREAM:
  // a reply that is not meant to carry files), never written anywhere.
  void SetDefaultRecvLocation(const ustring& folder) { recv_path = folder; }
  ustring GetDefaultRecvLocation() const { return recv_path; }
  // The sink of the files received next (a binary received with a digest
  // or discarded bypasses it); null: none. Borrowed; it must outlive the
  // receives.
  void SetFileSink(FileSink* sink) { file_sink_ = sink; }
  void SetDefaultHashAlgorithm(const ustring& name) { default_hash_algorithm = name; }
  ustring GetDefaultHashAlgorithm() const { return default_hash_algorithm; }
  // Most bytes one received file (a binary's announced length) may have;
  // a longer one is ERR_STREAM before any of it is read or a file opened.
  // Default: no bound. Kept until changed; setting it forgets the last
  // refusal.
  void SetMaxFileBytes(uint64_t bytes) {
    max_file_bytes_ = bytes;
    refused_file_bytes_ = 0;
  }
  uint64_t GetMaxFileBytes() const { return max_file_bytes_; }
  // Most bytes all files received from now on may have together (their
  // announced lengths): each file takes its length off what is left, and
  // one longer than that is ERR_STREAM before any of it is read or a file
  // opened. Default: no bound. Kept until changed; setting it forgets the
  // last refusal.
  void SetFileBytesBudget(uint64_t bytes) {
    file_budget_left_ = bytes;
    refused_file_bytes_ = 0;
  }
  // The same, keeping the last refusal for the caller to read (a reply
  // reader giving the stream its own budget back).
  void RestoreFileBytesBudget(uint64_t bytes) { file_budget_left_ = bytes; }
  uint64_t GetFileBytesBudgetLeft() const { return file_budget_left_; }
  // The announced length of the last file refused by either bound since
  // one was set; 0: none.
  uint64_t GetRefusedFileBytes() const { return refused_file_bytes_; }
  // A budget (borrowed; it outlives the stream's reads, or null: none) that
  // the messages received from now on take from as well, in grants of
  // kSharedGrantBytes: bytes, and SharedReplyBudget::kBytesPerValue per
  // value. A read that finds it spent is ERR_STREAM (logged). Setting it
  // (null included) gives back everything taken from the one before.
  void SetSharedBudget(SharedReplyBudget* budget) {
    GiveBackShared();
    shared_ = budget;
    UpdateCaps();
  }
  SharedReplyBudget* GetSharedBudget() const { return shared_; }
  // Gives back everything taken from the shared budget (the reply it went
  // into has been handled); later reads take again.
  void GiveBackShared() {
    if (shared_ != nullptr && shared_taken_ != 0) shared_->Give(shared_taken_);
    shared_taken_ = 0;
    granted_bytes_ = 0;
    granted_values_ = 0;
    UpdateCaps();
  }
  // What is taken from the shared budget and not yet given back.
  uint64_t GetSharedBytesTaken() const { return shared_taken_; }
  static constexpr uint64_t kSharedGrantBytes = 64u << 10;
  static constexpr uint32_t kSharedGrantValues = 1024;
  void SetLimits(const Limits& limits) {
    limits_ = limits;
    UpdateCaps();
  }
  // What the last received message counted against the limits: its bytes
  // (file contents excepted) and its values.
  uint64_t GetLastMessageBytes() const { return message_bytes_; }
  uint32_t GetLastMessageValues() const { return message_values_; }
  const Limits& GetLimits() const { return limits_; }

  // Any thread: the key path of the file being moved (joined with full
  // stops; empty between files) and the transfer's position and end.
  void GetStatus(ustring& item, uint64_t& sent, uint64_t& total);
  void UpdateStatus(uint64_t sent, uint64_t total);
  static void GetVersion(int& major, int& minor, int& mini) {
    major = 1;
    minor = 0;
    mini = 0;
  }
  // The moving thread's: the keys of the path joined with full stops.
  ustring GetHistory();
  void ClearHistory();
  void DumpHistory();

  Mode GetMode() const { return op_mode; }

 private:
  int SendMessage(PStreamIO& io, const PObject& value, bool flush_after);
  int SendObject(PStreamIO& io, const PObject& value);
  int SendNull(PStreamIO& io);
  int SendKeyAndValue(PStreamIO& io, const char* key, size_t key_length, const PObject& value);
  int SendInteger(PStreamIO& io, uint64_t value);
  // `masked`: the trace shows the mask instead of the text.
  int SendText(PStreamIO& io, const char* bytes, size_t length, bool masked = false);
  int SendBuffer(PStreamIO& io, const PObject::buffer_type& buffer);
  int SendMap(PStreamIO& io, const PObject::map_type& map);
  int SendArray(PStreamIO& io, const PObject::array_type& array);
  int SendBinary(PStreamIO& io, const PObject::binary_type& binary);
  int SendBinaryEx(PStreamIO& io, const PObject::binary_ex_type& binary_ex);
  int WriteBytes(PStreamIO& io, const void* bytes, size_t n);

  int RecvTop(PStreamIO& io, PObject& value);
  int RecvTag(PStreamIO& io, uint8_t* tag) { return ReadBytes(io, tag, 1); }
  int RecvObject(PStreamIO& io, PObject& value);
  int RecvDispatch(PStreamIO& io, uint8_t tag, PObject& value);
  int RecvNull(PStreamIO& io, PObject& value);
  int RecvInteger(PStreamIO& io, PObject::integer_type& value);
  // A text's body (count and bytes) into `text`, read straight into its
  // buffer.
  int RecvTextBody(PStreamIO& io, ustring& text);
  // A text's 16-bit count, checked against the limits before anything is
  // allocated for it.
  int RecvTextCount(PStreamIO& io, uint32_t* count);
  // The `count` bytes of a text into `text`'s own buffer (cut at a NUL).
  int RecvTextBytes(PStreamIO& io, uint32_t count, ustring& text);
  int RecvBuffer(PStreamIO& io, PObject::buffer_type& buffer);
  int RecvMap(PStreamIO& io, PObject::map_type& map);
  // The members of a map that held none: gathered in pending_members_
  // and built into the map whole (sorted, one allocation) at its end, or
  // when reading stops. A key that comes again is read into its member
  // again, as RecvMapMembers does.
  int RecvNewMapMembers(PStreamIO& io, PObject::map_type& map);
  // The members of a prepared map, read member by member into it (the
  // members that do not arrive stay).
  int RecvMapMembers(PStreamIO& io, PObject::map_type& map);
  // Reads a key's `count` bytes to the end of pending_keys_ and gives its
  // offset there and its length (cut at a NUL).
  int RecvPendingKey(PStreamIO& io, uint32_t count, size_t* offset, uint32_t* length);
  // Room for `count` more bytes in pending_keys_; the key path's views of
  // keys there move along.
  void GrowPendingKeys(size_t count);
  // Builds `map` from the pending members from `first` on (their keys all
  // differ; `sorted`: they ascend already) and drops them and their keys
  // (whose bytes start at `keys_base`).
  void BuildPendingMap(PObject::map_type& map, size_t first, size_t keys_base, bool sorted);
  int RecvArray(PStreamIO& io, PObject::array_type& array);
  int RecvBinary(PStreamIO& io, PObject::binary_type& binary);
  int RecvBinaryEx(PStreamIO& io, PObject::binary_ex_type& binary_ex);
  // `n` bytes of the message: from the peeked view when it holds them (the
  // common case, inlined), else through ReadBytesSlow.
  int ReadBytes(PStreamIO& io, void* bytes, size_t n) {
    if (n <= view_left_ && n <= bytes_cap_ - message_bytes_) {
      message_bytes_ += n;
      TakeFromView(bytes, n);
      return ERR_OK;
    }
    return ReadBytesSlow(io, bytes, n);
  }
  int ReadBytesSlow(PStreamIO& io, void* bytes, size_t n);
  void TakeFromView(void* bytes, size_t n) {
    std::memcpy(bytes, view_, n);
    view_ += n;
    view_left_ -= n;
    view_taken_ += n;
  }
  // Hands the bytes taken from the peeked view back to the IO (Consume) and
  // forgets the view: done before any other call on the IO and at the end
  // of every message.
  void SettleView(PStreamIO& io);
  // ERR_OK when `n` more bytes fit the message's byte limit (and the shared
  // budget, which may grant more), else ERR_STREAM (logged).
  int CheckMessageBytes(uint64_t n) {
    return n > bytes_cap_ - message_bytes_ ? MoreMessageBytes(n) : ERR_OK;
  }
  // Past the cap: the limit's refusal, or another grant of the shared
  // budget.
  int MoreMessageBytes(uint64_t n);
  int MessageTooLong();  // logs; ERR_STREAM
  int SharedBudgetSpent();  // logs; ERR_STREAM
  // Counts one more array element or map member: ERR_OK, or ERR_STREAM
  // (logged) past the value limit or the shared budget.
  int CountValue() {
    if (message_values_ >= values_cap_) return CountValueSlow();
    ++message_values_;
    return ERR_OK;
  }
  int CountValueSlow();
  // The caps below from the limits and what the shared budget granted.
  void UpdateCaps() {
    bytes_cap_ = shared_ != nullptr ? std::min(limits_.max_message_bytes, granted_bytes_) : limits_.max_message_bytes;
    values_cap_ = shared_ != nullptr ? std::min(limits_.max_values, granted_values_) : limits_.max_values;
  }
  int EnterLevel();
  void LeaveLevel() { --indent; }
  int Skip() { return ERR_STREAM; }

  // Most values follow a value that left the counters at zero: the lock is
  // skipped then. Whoever sets them raises the flag under the lock.
  void ZeroCounters() {
    if (counters_set_.load(std::memory_order_relaxed)) ZeroCountersLocked();
  }
  void ZeroCountersLocked();
  // `key` must stay in place until it is popped or the message ends.
  void PushHistory(const char* key, size_t length) { history.emplace_back(key, length); }
  // Copies the path's keys from position `level` on into owned_keys_, for
  // a failure whose value (and the keys of its maps) goes before the error
  // stack is shown.
  void KeepHistoryFrom(size_t level);
  void PopHistory() {
    if (!history.empty()) history.pop_back();
  }
  // Shows the key path to GetStatus: done when a file transfer starts,
  // the only step long enough for another thread to watch.
  void PublishHistory();
  const char* Indent() const;

  Limits limits_;
  uint64_t max_file_bytes_ = UINT64_MAX;   // one received file's length
  uint64_t file_budget_left_ = UINT64_MAX; // all received files' lengths
  uint64_t refused_file_bytes_ = 0;         // see GetRefusedFileBytes
  // The shared budget: what is taken from it, and what of that the message
  // being read may still use (its bytes and values so far included; at a
  // message's start what the last one left over).
  SharedReplyBudget* shared_ = nullptr;     // borrowed; null: none
  uint64_t shared_taken_ = 0;
  uint64_t granted_bytes_ = 0;
  uint32_t granted_values_ = 0;
  // The bounds of the message being read that the inlined checks use: the
  // limits, or less while the shared budget has granted less.
  uint64_t bytes_cap_ = Limits().max_message_bytes;
  uint32_t values_cap_ = Limits().max_values;

  cat::ThreadMutex status_lock;
  ustring published_path_;       // guarded by status_lock
  bool path_published_ = false;  // guarded by status_lock; written by the moving thread only
  uint64_t total_size = 0;       // guarded by status_lock
  uint64_t total_sent = 0;       // guarded by status_lock
  // Raised (under status_lock) whenever a counter may be non-zero, so the
  // moving thread can skip the lock when zeroing zero counters. Relaxed is
  // enough: only the moving thread clears it, and any thread that sets it
  // does so under the lock the zeroing then takes.
  std::atomic<bool> counters_set_{false};

  // Touched only by the moving thread.
  // The key path: views of keys that outlive their place on it (the keys
  // of the map being sent or received into, literals, owned_keys_, the
  // pending keys, whose views GrowPendingKeys moves along), so a push
  // copies nothing. The vector keeps its capacity from message to message.
  std::vector<std::string_view> history;
  // Keys that live nowhere else (binary-ex members), one slot per depth of
  // the path; a deque never moves its elements.
  std::deque<ustring> owned_keys_;
  // Members of the maps being read, not yet in their map (RecvNewMapMembers);
  // a nested map's stand above its parent's. Their keys' bytes lie one
  // after another in pending_keys_. Both keep their room from message to
  // message, so a map read off the wire costs its one block.
  struct PendingMember {
    PendingMember(uint32_t offset, uint32_t length) : key_offset(offset), key_length(length) {}
    uint32_t key_offset;  // in pending_keys_
    uint32_t key_length;
    PObject value;
  };
  std::vector<PendingMember> pending_members_;
  std::vector<uint32_t> pending_order_;  // BuildPendingMap's, for keys out of order
  std::vector<char> pending_keys_;  // all of it room; the first pending_keys_size_ bytes in use
  size_t pending_keys_size_ = 0;
  bool trace_ = false;  // debug trace on, fixed for one message
  bool mask_next_value_ = false;  // the next value belongs to a secret key
  uint64_t message_bytes_ = 0;    // bytes of the message being read so far
  // Bytes the IO already holds (PStreamIO::Peek), read in place: most
  // fields of a message then cost a copy, not a call through the IO.
  const char* view_ = nullptr;
  size_t view_left_ = 0;          // not yet taken
  size_t view_taken_ = 0;         // taken, not yet consumed
  uint32_t message_values_ = 0;   // its elements and members so far
  unsigned indent = 0;
  ustring default_hash_algorithm;
  Mode op_mode = MODE_NORMAL;
  ustring recv_path;
  BinaryHandler binary_handler;
  FileSink* file_sink_ = nullptr;  // borrowed
};
