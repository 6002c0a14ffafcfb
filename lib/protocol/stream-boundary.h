// PStreamBoundary: where one message of the value stream (stream.h) ends,
// found in its bytes as they arrive, without decoding them. A loopback
// server that reads many connections at once (lib/ipc-intake.h) keeps each
// one's bytes and decodes its request with PStream only once all of it is
// there, so a client that sends half a message holds nothing but its own
// buffer.
//
// The scan walks tags and byte counts only (the layout is stream.h's: null
// 00 00, integer 01 n + n bytes, text 10 + 16-bit count, buffer 20 + 32-bit
// count, array 41 / map 42 / binary-ex 43 up to their 40), resumes where it
// stopped, and so costs one pass over the message however its bytes are cut.
// It knows nothing of meaning: a message it finds whole may still fail
// PStream's decode (a map key that is no text), which has the last word.
// A binary value (30, file contents) is refused: no loopback request
// carries a file, and its contents would have nowhere to go.
//
// One object per message; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/protocol/stream.h"

class PStreamBoundary {
 public:
  enum Result {
    kNeedMore = 0,    // the message goes on past the bytes given
    kWhole = 1,       // the message ends within them: its length is size()
    kMalformed = -1,  // no message of the stream starts this way (see Scan)
  };

  // `limits`: the depth, buffer and whole-message bounds the decode will
  // apply; a message past them is malformed here already.
  explicit PStreamBoundary(const PStream::Limits& limits = PStream::Limits()) : limits_(limits) {}

  // `received` is everything received so far: the same first bytes at
  // every call, only more of them. kWhole once the message ends within
  // them (later calls answer the same, bytes after it are not looked at),
  // kNeedMore, or kMalformed for an unknown tag, an end byte outside an
  // array or map, an integer wider than 8 bytes, a null whose body is not
  // 0, a binary, a text, buffer or nesting past the limits, or an item
  // that would take the message past their bytes (known from its head,
  // before its body arrives).
  [[nodiscard]] Result Scan(std::string_view received);

  // The whole message's length in bytes; 0 until Scan answered kWhole.
  size_t size() const { return result_ == kWhole ? scanned_ : 0; }

 private:
  // The length of the item at `scanned_` (a scalar with its body; the one
  // tag byte of an array, map or binary-ex; an end byte), which may not
  // all have arrived yet: its bytes, 0 when even its head (tag and count)
  // has not, -1 when it is malformed.
  int64_t ItemLength(std::string_view received) const;

  const PStream::Limits limits_;
  size_t scanned_ = 0;    // bytes of whole items so far
  uint32_t depth_ = 0;    // arrays, maps and binary-exs open at scanned_
  Result result_ = kNeedMore;
};
