#include "libquilcat/lib/io/mmap-handler.h"

#include <algorithm>
#include <cerrno>

#include "lib/platform/fs.h"
#include "lib/platform/socket.h"

namespace cat {


MmapHandler::MmapHandler() : m_pagesize(platform::MappingGranularity()) {}

MmapHandler::~MmapHandler() { (void)uninit(); }

int MmapHandler::init(File& file, uint64_t filesize, uint64_t offset, Mode mode) {
  (void)uninit();
  if (offset > filesize) return -1;
  m_fd = file.fd();
  m_filesize = filesize;
  m_offset = offset;
  m_mode = mode;
  m_mapfd = true;
  return load();
}

int MmapHandler::uninit() {
  const int rc = unload();
  m_mapfd = false;
  m_fd = File::kInvalid;
  m_mode = MODE_NONE;
  return rc;
}

int MmapHandler::load() {
  if (!m_mapfd || m_head != nullptr) return -1;
  const uint64_t aligned = m_offset - m_offset % m_pagesize;
  const uint64_t slack = m_offset - aligned;
  const uint64_t useful = std::min(m_filesize - m_offset, kWindowBytes);
  const uint64_t length = useful + slack;
  if (length == 0) return -1;
  if (get_perm(m_mode)) {
    // Reserve the window's blocks first: a store into a mapped hole of a
    // full file system would raise SIGBUS instead of failing.
    if (const int rc = platform::ReserveFd(m_fd, aligned, length); rc != 0) {
      errno = -rc;  // a full disk is told by the last error number
      return -1;
    }
  }
  void* view = nullptr;
  if (const int rc = platform::MapFd(m_fd, aligned, static_cast<size_t>(length), get_perm(m_mode), &view); rc != 0) {
    errno = -rc;
    return -1;
  }
  m_head = static_cast<char*>(view);
  m_align = m_head;
  m_capacity = static_cast<uint32_t>(length);
  m_size = static_cast<uint32_t>(slack);
  m_current = m_head + slack;
  return 0;
}

int MmapHandler::unload() {
  if (m_head == nullptr) return 0;
  int rc = 0;
  if (get_perm(m_mode) && platform::FlushView(m_head, m_capacity) != 0) rc = -1;
  if (platform::Unmap(m_head, m_capacity) != 0) rc = -1;
  m_head = m_current = m_align = nullptr;
  m_size = m_capacity = 0;
  return rc;
}

int64_t MmapHandler::mmap_recv(Socket& socket, uint64_t n) {
  if (!get_perm(m_mode) || m_head == nullptr) return -1;
  if (m_size >= m_capacity) {
    // Window full: the next one starts where this one's useful part ends.
    const uint64_t aligned = m_offset - m_offset % m_pagesize;
    const uint64_t next = aligned + m_capacity;
    if (unload() != 0) return -1;
    if (next >= m_filesize) return -1;
    m_offset = next;
    if (load() != 0) return -1;
  }
  const uint64_t room = std::min<uint64_t>(m_capacity - m_size, n);
  const long rc = platform::sockets::Receive(socket.fd(), m_current, static_cast<size_t>(room));
  if (rc < 0) {
    errno = static_cast<int>(-rc);  // the base library's last-error contract
    return -1;
  }
  m_current += rc;
  m_size += static_cast<uint32_t>(rc);
  return rc;
}

int64_t MmapHandler::mmap_send(Socket& socket, uint64_t n) {
  if (m_mode != MODE_READ || m_head == nullptr) return -1;
  if (m_size >= m_capacity) {
    const uint64_t aligned = m_offset - m_offset % m_pagesize;
    const uint64_t next = aligned + m_capacity;
    if (unload() != 0) return -1;
    if (next >= m_filesize) return 0;  // the range is sent
    m_offset = next;
    if (load() != 0) return -1;
  }
  // The kernel copies the pages itself: this process never touches them,
  // so a file cut short meanwhile fails the send (EFAULT) instead of
  // raising SIGBUS here.
  const uint64_t left = std::min<uint64_t>(m_capacity - m_size, n);
  const long rc = platform::sockets::Send(socket.fd(), m_current, static_cast<size_t>(left));
  if (rc < 0) {
    errno = static_cast<int>(-rc);
    return -1;
  }
  m_current += rc;
  m_size += static_cast<uint32_t>(rc);
  return rc;
}

}  // namespace cat
