// ShareMemory: the small named shared-memory block through which the
// shadow-copy service tells the engine on which local TCP port it listens.
// The service creates the block and writes the port; the engine, running as
// the logged-on user, opens it read-only and reads the port.
//
// Block layout (m_buff_size bytes, 32 by default, zero when created):
//   offset 0, 4 bytes: the service's TCP port on 127.0.0.1, signed 32-bit,
//                      little-endian
//   offset 4, 28 bytes: not used (zero)
//
// On this platform the block is a POSIX shared-memory object. Its name is
// the block's name with a leading "Global\" dropped and every "\" or "/"
// turned into "_", after a "/" ("Global\LKSPBackupVSSMappingObject" becomes
// "/LKSPBackupVSSMappingObject"). The creator makes it with mode 0644 (any
// account reads, only the creator writes) and removes it when it closes.
// Connect() trusts a block only when it belongs to the superuser or to the
// calling user and nobody else may write to it, since any local account
// could make a block of that name and hand the engine a port of its choice.
//
// Every operation reports failure by -1 and leaves the object usable.
// Threading: one object belongs to one thread; GetInstance() is made
// thread-safely on first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ShareMemory {
 public:
  ShareMemory();
  ~ShareMemory();
  ShareMemory(const ShareMemory&) = delete;
  ShareMemory& operator=(const ShareMemory&) = delete;

  static ShareMemory& GetInstance();

  static constexpr const char* kDefaultName = "Global\\LKSPBackupVSSMappingObject";
  static constexpr uint32_t kDefaultSize = 32;

  void SetMappedName(const std::string& name) { m_mapped_name = name; }
  void SetBuffSize(uint32_t size) { m_buff_size = size; }

  // The creating side: closes what is open, then makes the block (zero) of
  // m_buff_size bytes. 0 or -1 (-1 also when another user's block has the
  // name).
  [[nodiscard]] int Create();
  // Opens the existing block read-only and checks its owner, mode and size.
  // 0 or -1.
  [[nodiscard]] int Connect();
  // Copies n bytes to the block's start; -1 when n > m_buff_size or the
  // block was opened read-only.
  [[nodiscard]] int Write(const void* buffer, size_t n);
  // Copies the block's first n bytes out; -1 when n > m_buff_size or
  // nothing is open.
  [[nodiscard]] int Read(void* buffer, size_t n);
  // Closes the block (the creator also removes its name). 0 when nothing was
  // open.
  int Close();

  // The shared-memory object name used for `mapped_name`.
  static std::string ObjectNameFor(const std::string& mapped_name);

 private:
  std::string m_mapped_name;   // the block's name
  int m_handle = -1;           // open descriptor, or -1
  bool m_is_creator = false;   // this object made the block
  uint32_t m_buff_size;        // size of the block and of every view
};
