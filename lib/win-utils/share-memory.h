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
// On this platform the block is a file in a folder where only its
// publisher can create names (lib/platform/shared-memory.h): the
// superuser's in /run/larkspan-vss, another user's in that user's runtime
// folder. Its name there is the block's name with a leading "Global\"
// dropped and every "\" or "/" turned into "_"
// ("Global\LKSPBackupVSSMappingObject" becomes "LKSPBackupVSSMappingObject").
// Connect() looks in the reader's own folder, then the superuser's, and
// trusts a block only when it and its folder belong to the superuser or to
// the calling user and nobody else may write to them: any local account
// could otherwise hand the engine a port of its choice. A POSIX
// shared-memory object of the block's name (/dev/shm, where any account
// may make one) is never made or looked at.
//
// Every operation reports failure by -1 and leaves the object usable.
// Threading: one object belongs to one thread; GetInstance() is made
// thread-safely on first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/platform/shared-memory.h"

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
  // The one folder to publish in and read from; empty (the default): the
  // platform's folders for this user (see above).
  void SetFolder(const std::string& folder) { m_folder = folder; }

  // The creating side: closes what is open, then makes the block (zero) of
  // m_buff_size bytes. 0 or -1 (-1 also when the folder is another user's).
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
  // The owner of the block Connect() opened: the superuser or the calling
  // user (no one else's block is opened). The program that answers at the
  // block's port must be that user's.
  uint32_t OwnerUid() const { return m_block.owner_uid(); }
  // Closes the block (the creator also removes its name). 0 when nothing was
  // open.
  int Close();

  // The block's file name for `mapped_name` (see above).
  static std::string FileNameFor(const std::string& mapped_name);
  // The folder Create() publishes in.
  std::string PublishFolder() const;

 private:
  std::string m_mapped_name;    // the block's name
  std::string m_folder;         // empty: the platform's folders
  platform::SharedBlock m_block;
  uint32_t m_buff_size;         // size of the block and of every view
};
