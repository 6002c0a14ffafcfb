// A window of a file mapped into memory, for receiving a byte range from a
// socket straight into the file (cat::BufferedIO::mmap_recvfile) or sending
// one from the file without a copy through a buffer of ours (sendfile).
//
// The window covers at most 128 MiB of the range at a time and moves on as
// it fills. Before a writable window is mapped its blocks are reserved on
// disk, so a full disk shows up as a failed load() with the disk-full error
// number, never as a fault on a later store into the mapping. Used by one
// thread; the file handle must stay open while the handler is loaded.
#pragma once

#include <cstdint>

#include "libquilcat/lib/io/file.h"
#include "libquilcat/lib/io/socket.h"

namespace cat {

class MmapHandler {
 public:
  enum Mode { MODE_WRITE = 1, MODE_READ = 2, MODE_READ_WRITE = 3, MODE_NONE = 4 };
  static constexpr uint64_t kWindowBytes = 134217728;   // 128 MiB

  MmapHandler();
  ~MmapHandler();
  MmapHandler(const MmapHandler&) = delete;
  MmapHandler& operator=(const MmapHandler&) = delete;

  // Maps the first window of [offset, filesize) of `file`. 0, or -1 when no
  // view could be mapped (the platform's error number says why: disk full,
  // file too large, ...).
  int init(File& file, uint64_t filesize, uint64_t offset, Mode mode);
  // unload(), then forgets the file. 0 or -1.
  int uninit();
  // Maps the window at the current offset. 0 or -1.
  int load();
  // Writes the window back to the file and unmaps it. 0 or -1.
  int unload();
  // Receives once from `socket` into the window, at most `n` bytes (and at
  // most the window's free space), moving to the next window when this one
  // is full. Bytes received, 0 at the end of the stream, -1 on failure
  // (also in a read-only mode).
  int64_t mmap_recv(Socket& socket, uint64_t n);
  // In MODE_READ: sends once to `socket` from the window, at most `n` bytes
  // (and at most what is left of the window), moving to the next window
  // when this one is sent. Bytes sent, 0 when the whole range is sent, -1
  // on failure (the platform's error number says why; a file cut short
  // since the window was mapped fails with EFAULT).
  int64_t mmap_send(Socket& socket, uint64_t n);

  // Whether views of `mode` are writable.
  static bool get_perm(Mode mode) { return mode == MODE_WRITE || mode == MODE_READ_WRITE; }
  static bool get_access(Mode mode) { return get_perm(mode); }

 private:
  uint32_t m_pagesize;                 // mapping offsets are multiples of it
  [[maybe_unused]] uint32_t m_block = 16777216;  // 16 MiB
  uint32_t m_size = 0;                 // bytes in use from the aligned start
  uint32_t m_capacity = 0;             // window length incl. alignment slack
  char* m_head = nullptr;              // the mapped view, null when none
  char* m_current = nullptr;           // next byte to fill
  char* m_align = nullptr;             // aligned start of the view
  bool m_mapfd = false;                // a mapping is set up for m_fd
  File::file_type m_fd = File::kInvalid;
  uint64_t m_filesize = 0;             // end of the mapped range
  uint64_t m_offset = 0;               // file offset of the window's first useful byte
  Mode m_mode = MODE_NONE;
};

}  // namespace cat
