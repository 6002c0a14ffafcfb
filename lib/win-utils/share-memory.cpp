#include "lib/win-utils/share-memory.h"

#include "lib/platform/shared-memory.h"

ShareMemory::ShareMemory() : m_mapped_name(kDefaultName), m_buff_size(kDefaultSize) {}

ShareMemory::~ShareMemory() { Close(); }

ShareMemory& ShareMemory::GetInstance() {
  static ShareMemory instance;
  return instance;
}

std::string ShareMemory::ObjectNameFor(const std::string& mapped_name) {
  std::string name = mapped_name;
  const std::string global = "Global\\";
  if (name.compare(0, global.size(), global) == 0) name = name.substr(global.size());
  for (char& c : name) {
    if (c == '\\' || c == '/') c = '_';
  }
  return "/" + name;
}

int ShareMemory::Create() {
  Close();
  if (m_buff_size == 0) return -1;
  int fd = -1;
  if (platform::SharedMemoryCreate(ObjectNameFor(m_mapped_name), m_buff_size, &fd) != 0) return -1;
  m_handle = fd;
  m_is_creator = true;
  return 0;
}

int ShareMemory::Connect() {
  Close();
  int fd = -1;
  platform::SharedMemoryInfo info;
  if (platform::SharedMemoryOpenReadOnly(ObjectNameFor(m_mapped_name), &fd, &info) != 0) return -1;
  const uint32_t me = platform::CurrentUserId();
  const bool trusted_owner = info.owner_uid == 0 || info.owner_uid == me;
  const bool others_cannot_write = (info.mode & 022) == 0;
  if (!trusted_owner || !others_cannot_write || info.size_bytes < m_buff_size) {
    (void)platform::SharedMemoryClose(fd);
    return -1;
  }
  m_handle = fd;
  m_is_creator = false;
  return 0;
}

int ShareMemory::Write(const void* buffer, size_t n) {
  if (m_handle < 0 || n > m_buff_size) return -1;
  return platform::SharedMemoryWrite(m_handle, m_buff_size, buffer, n) == 0 ? 0 : -1;
}

int ShareMemory::Read(void* buffer, size_t n) {
  if (m_handle < 0 || n > m_buff_size) return -1;
  return platform::SharedMemoryRead(m_handle, m_buff_size, buffer, n) == 0 ? 0 : -1;
}

int ShareMemory::Close() {
  if (m_handle < 0) return 0;
  if (m_is_creator) (void)platform::SharedMemoryRemove(ObjectNameFor(m_mapped_name));
  int rc = platform::SharedMemoryClose(m_handle) == 0 ? 0 : -1;
  m_handle = -1;
  m_is_creator = false;
  return rc;
}
