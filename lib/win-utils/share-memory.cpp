#include "lib/win-utils/share-memory.h"

#include <vector>

ShareMemory::ShareMemory() : m_mapped_name(kDefaultName), m_buff_size(kDefaultSize) {}

ShareMemory::~ShareMemory() { Close(); }

ShareMemory& ShareMemory::GetInstance() {
  static ShareMemory instance;
  return instance;
}

std::string ShareMemory::FileNameFor(const std::string& mapped_name) {
  std::string name = mapped_name;
  const std::string global = "Global\\";
  if (name.compare(0, global.size(), global) == 0) name = name.substr(global.size());
  for (char& c : name) {
    if (c == '\\' || c == '/') c = '_';
  }
  return name;
}

std::string ShareMemory::PublishFolder() const {
  return m_folder.empty() ? platform::OwnBlockFolder() : m_folder;
}

int ShareMemory::Create() {
  Close();
  if (m_buff_size == 0) return -1;
  return m_block.Create(PublishFolder(), FileNameFor(m_mapped_name), m_buff_size) == 0 ? 0 : -1;
}

int ShareMemory::Connect() {
  Close();
  const std::vector<std::string> folders =
      m_folder.empty() ? platform::BlockFoldersToRead() : std::vector<std::string>{m_folder};
  for (const std::string& folder : folders) {
    if (m_block.OpenReadOnly(folder, FileNameFor(m_mapped_name), m_buff_size) == 0) return 0;
  }
  return -1;
}

int ShareMemory::Write(const void* buffer, size_t n) {
  if (n > m_buff_size) return -1;
  return m_block.Write(buffer, n) == 0 ? 0 : -1;
}

int ShareMemory::Read(void* buffer, size_t n) {
  if (n > m_buff_size) return -1;
  return m_block.Read(buffer, n) == 0 ? 0 : -1;
}

int ShareMemory::Close() { return m_block.Close() == 0 ? 0 : -1; }
