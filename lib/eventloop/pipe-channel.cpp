#include "lib/eventloop/pipe-channel.h"

#include <cerrno>

#include "lib/eventloop/socket-channel.h"
#include "lib/log.h"
#include "lib/platform/socket.h"

namespace EventLoop {
namespace {

constexpr const char* kComponent = "eventloop_debug";
namespace ps = platform::sockets;

int FdOf(const Selector::SelectKey& key) { return static_cast<int>(key.GetNativeKey()); }

}  // namespace

bool PipeChannel::Open() {
  if (pipe_fds_[0].IsValid()) {
    LK_LOG(Logger::L_WARNING, kComponent, "Pipe is already opened.\n");
    return false;
  }
  SocketChannel read_end;
  SocketChannel write_end;
  if (!SocketChannel::CreateSocketPair(read_end, write_end)) {
    const int code = errno;
    LK_LOG(Logger::L_ERR, kComponent, "Failed to create pipe. (code: %d, reason: %s)\n", code,
           platform::ErrorText(code).c_str());
    return false;
  }
  pipe_fds_[0] = read_end.GetSelectKey();
  pipe_fds_[1] = write_end.GetSelectKey();
  LK_LOG(Logger::L_DEBUG, kComponent, "Open pipe success. read end: %d, write end: %d\n", FdOf(pipe_fds_[0]),
         FdOf(pipe_fds_[1]));
  return true;
}

int PipeChannel::Read(char* buffer, int size) {
  LK_ASSERT(kComponent, buffer != NULL, "Can't read to null buffer");
  LK_ASSERT(kComponent, size > 0, "No nagtive size %d", size);
  if (!pipe_fds_[0].IsValid()) return -1;
  SocketChannel read_end(pipe_fds_[0].GetNativeKey());
  return read_end.Read(buffer, size);
}

int PipeChannel::Write(const char* buffer, int size) {
  LK_ASSERT(kComponent, buffer != NULL, "Can't write from null buffer");
  LK_ASSERT(kComponent, size > 0, "No nagtive size %d", size);
  if (!pipe_fds_[1].IsValid()) return -1;
  SocketChannel write_end(pipe_fds_[1].GetNativeKey());
  return write_end.Write(buffer, size);
}

bool PipeChannel::SetNonBlocking(bool is_nonblocking) {
  for (const SelectKey& end : pipe_fds_) {
    SocketChannel wrapped(end.GetNativeKey());
    if (!wrapped.SetNonBlocking(is_nonblocking)) {
      const int code = errno;
      LK_LOG(Logger::L_ERR, kComponent, "Failed to get fd %d flags. (code: %d, reason: %s)\n", FdOf(end), code,
             platform::ErrorText(code).c_str());
      return false;
    }
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "Set pipe %s success. fd[0]: %d, fd[1]: %d\n",
         is_nonblocking ? "nonblocking" : "blocking", FdOf(pipe_fds_[0]), FdOf(pipe_fds_[1]));
  return true;
}

bool PipeChannel::Close() {
  if (!pipe_fds_[0].IsValid()) return false;
  for (SelectKey& end : pipe_fds_) {
    SocketChannel wrapped(end.GetNativeKey());
    wrapped.Close();
    // Marked invalid so that a second Close, or a stale key handed to a
    // selector, cannot touch a descriptor number reused by someone else.
    end = SelectKey();
  }
  return true;
}

}  // namespace EventLoop
