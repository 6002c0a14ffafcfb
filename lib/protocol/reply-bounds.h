// Bounds on what one reply of a server may make a client hold, and for how
// long it may keep it waiting: the engine's protocol client, the GUI's
// request runner (proto-client.h) and its protocol client (proto-ui) read
// every reply through a ReplyReader, so that a hostile or broken server
// meets the same bounds in every program.
//
// A reply is any number of keep-alive messages, then the reply proper (one
// message, or a header and its body messages). The bounds hold for all of
// them together: the bytes and values of every message (file contents
// excepted: they go to files), the files' announced lengths, the count of
// keep-alives and the wait from the first message on; a keep-alive carries
// no file. A shared budget (shared-reply-budget.h) bounds the sum over the
// replies a program receives at once.
//
// Results are the system-wide codes of error-codes.h. Threading: a reader
// belongs to the thread that receives the reply, as its stream does.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/channel/channel.h"
#include "lib/protocol/object.h"
#include "lib/protocol/shared-reply-budget.h"
#include "lib/protocol/stream.h"

// The room a file announced as `announced` bytes may take as it arrives:
// the file itself, or a patch to it, whose commands add a few bytes to
// every literal run (rdiff: at most 9 per run of up to the block size), so
// a sixty-fourth and 64 KiB more cover them; at most UINT64_MAX.
[[nodiscard]] uint64_t ReceivableBytes(uint64_t announced);

// Whether the volume that holds `path` has `bytes` free for this user
// (statvfs); true when the volume cannot be asked (the write itself then
// reports a full disk).
[[nodiscard]] bool HasFreeSpaceFor(const std::string& path, uint64_t bytes);

// The whole wait for one reply, keep-alives and all: kReplyWaitFactor
// times the channel's time-out per read, at least kMinReplyWaitSeconds.
constexpr int kReplyWaitFactor = 4;
constexpr int kMinReplyWaitSeconds = 60;
[[nodiscard]] std::chrono::milliseconds ReplyWaitFor(int timeout_seconds);

struct ReplyBounds {
  // Every byte of the reply's messages, keep-alives included, file
  // contents excepted; and their array elements and map members.
  uint64_t max_bytes = uint64_t{64} << 20;
  uint32_t max_values = 1u << 20;
  // Keep-alives before the reply proper; past them, or past the wait
  // (from the reader's making), the reply has timed out.
  int max_keep_alives = 1000;
  std::chrono::milliseconds max_wait = ReplyWaitFor(60);
  // The announced lengths of all the reply's files together.
  uint64_t max_file_bytes = UINT64_MAX;
  // Taken from as well (borrowed; outlives the reader); null: none.
  SharedReplyBudget* shared = nullptr;
};

// Reads the messages of one reply within `bounds`. Made before the first
// message is read; until it is destroyed it owns the stream's limits, its
// file budget and its shared budget, and gives all three back as they were
// (the shared budget's bytes returned: the reply has been handled); the
// stream's last refused file (GetRefusedFileBytes) stays for the caller.
class ReplyReader {
 public:
  // `stream` is borrowed and outlives the reader.
  ReplyReader(PStream& stream, const ReplyBounds& bounds);
  ~ReplyReader();
  ReplyReader(const ReplyReader&) = delete;
  ReplyReader& operator=(const ReplyReader&) = delete;

  // Reads the reply's next message into `message` (which may be prepared,
  // as PStream::Recv takes it) within what the reply has left: the
  // stream's own code (PStream::ERR_*).
  [[nodiscard]] int Recv(Channel& channel, PObject& message);

  // `keep_alive`, just read (into a copy of `prepared`, when the caller
  // prepared its messages), says the server still works on the request:
  // counts it and drops it. 0 to read on; ERR_TIMEOUT past the count or
  // the wait; ERR_PROTO when it brought files (they are removed, but for
  // the caller's prepared files). Logged under `log_component`.
  [[nodiscard]] int TakeKeepAlive(PObject& keep_alive, const char* log_component,
                                  const PObject& prepared = PObject());

  // The system-wide code of a failed Recv: ERR_IO for the channel,
  // ERR_LOCAL_DISKFULL, ERR_FILE_TOO_BIG for the local file system, and
  // ERR_PROTO for whatever the server sent that the bounds or the format
  // refuse (a file longer than the reply may bring among them).
  [[nodiscard]] static int CodeOfStreamError(int stream_code);

  int keep_alives() const { return keep_alives_; }
  // The announced length of the file the bounds refused; 0: none.
  uint64_t refused_file_bytes() const { return stream_.GetRefusedFileBytes(); }

 private:
  PStream& stream_;
  const PStream::Limits base_limits_;  // the stream's, given back
  const uint64_t base_file_budget_;    // the stream's, given back
  SharedReplyBudget* const base_shared_;  // the stream's, set again
  const std::chrono::steady_clock::time_point deadline_;
  const int max_keep_alives_;
  uint64_t bytes_left_;
  uint32_t values_left_;
  const bool takes_shared_;            // bounds.shared was set
  int keep_alives_ = 0;
};

// Where a reply's messages may carry files: member paths from a message's
// top, "[]" standing for any element of an array.
using FileMembers = std::vector<std::vector<std::string>>;

// Removes the files of the file values in `value` that are not at one of
// the `allowed` member paths and makes those values null; returns how many
// there were. `prepared` is the value the caller prepared the message
// from, with files of its own: one of them that nothing arrived into (the
// same path, offset and length at the same place) is left as it is and not
// counted; one that something arrived into is counted and made null, and
// its file, the caller's, stays on disk.
size_t DropFilesOutside(PObject& value, const FileMembers& allowed, const PObject& prepared = PObject());
