// PipeChannel: an event channel over a connected socket pair, used to wake
// a loop: bytes written to the write end make the read end, the channel's
// select key, readable.
//
// The engine's event pools write one byte to make their channel readable
// and read the bytes back when they are handled; the loop's timer channel
// holds one that nothing writes to. Sockets rather than a pipe because the
// shipped platform's readiness call watches sockets only.
//
// Ownership: opened once by its owner, closed at most once; the destructor
// does not close the sockets, Close() does (and marks both keys invalid).
//
// Thread contract: Write may be called from any thread while the loop's
// thread waits on and reads the read end (two separate sockets); no locks.
#pragma once

#include "lib/eventloop/event-channel.h"

namespace EventLoop {

class PipeChannel : public EventChannel {
 public:
  PipeChannel() = default;
  ~PipeChannel() override = default;

  // The read end.
  SelectKey GetSelectKey() override { return pipe_fds_[0]; }
  SelectKey GetWriteKey() const { return pipe_fds_[1]; }

  // Creates the socket pair, both ends non-blocking. Refused (warning) when
  // already open; on failure both keys stay invalid.
  [[nodiscard]] bool Open();
  // One receive from the read end / one send on the write end; -1 when the
  // end is invalid. A null buffer or a size of 0 or less is fatal.
  [[nodiscard]] int Read(char* buffer, int size);
  [[nodiscard]] int Write(const char* buffer, int size);
  // Sets the mode of the read end, then of the write end.
  [[nodiscard]] bool SetNonBlocking(bool is_nonblocking);
  // Closes both ends when open; false when the read end is invalid.
  bool Close();

 private:
  SelectKey pipe_fds_[2];  // read end, write end; invalid until Open
};

}  // namespace EventLoop
