#include "lib/win-utils/share-memory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "lib/testing/temp-dir.h"

namespace {

// Each test publishes in a folder of its own, so a real service's block is
// never touched.
class ShareMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = "Global\\LKSPBackupVSSTest-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (ShareMemory* m : {&service_, &engine_}) Use(m, name_);
  }
  void Use(ShareMemory* m, const std::string& name) const {
    m->SetMappedName(name);
    m->SetFolder(folder_);
  }
  // The block's file, for changing its owner or mode.
  std::string BlockFile(const std::string& name) const { return folder_ + "/" + ShareMemory::FileNameFor(name); }

  static int ReadPort(ShareMemory* m) {
    unsigned char b[4] = {};
    if (m->Read(b, 4) != 0) return -1;
    return static_cast<int>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                            static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
  }
  static int WritePort(ShareMemory* m, int port) {
    unsigned char b[4] = {static_cast<unsigned char>(port), static_cast<unsigned char>(port >> 8),
                          static_cast<unsigned char>(port >> 16), static_cast<unsigned char>(port >> 24)};
    return m->Write(b, 4);
  }

  larkspan::testing::TempDir dir_{"share-memory"};
  const std::string folder_ = dir_.path("run");
  std::string name_;
  ShareMemory service_;
  ShareMemory engine_;
};

TEST_F(ShareMemoryTest, EngineReadsThePortTheServiceWrote) {
  EXPECT_EQ(engine_.Connect(), -1) << "no block before the service made it";
  ASSERT_EQ(service_.Create(), 0);
  ASSERT_EQ(engine_.Connect(), 0);
  EXPECT_EQ(ReadPort(&engine_), 0) << "a new block is zero";
  ASSERT_EQ(WritePort(&service_, 50001), 0);
  EXPECT_EQ(ReadPort(&engine_), 50001);
  EXPECT_EQ(WritePort(&engine_, 1234), -1) << "the reader's handle is read-only";
  EXPECT_EQ(ReadPort(&engine_), 50001);

  unsigned char big[64] = {};
  EXPECT_EQ(engine_.Read(big, sizeof big), -1);
  EXPECT_EQ(service_.Write(big, sizeof big), -1);
  EXPECT_EQ(engine_.Close(), 0);
  EXPECT_EQ(engine_.Close(), 0);
  EXPECT_EQ(engine_.Read(big, 4), -1);

  EXPECT_EQ(service_.Close(), 0);
  EXPECT_EQ(engine_.Connect(), -1) << "the block goes with its creator";
}

TEST_F(ShareMemoryTest, NamesBecomeFileNamesInTheUsersOwnFolder) {
  struct Case {
    const char* name;
    const char* mapped;
    const char* file;
  };
  const Case kCases[] = {
      {"default name", ShareMemory::kDefaultName, "LKSPBackupVSSMappingObject"},
      {"no Global prefix", "Plain", "Plain"},
      {"separators inside", "Global\\a\\b/c", "a_b_c"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShareMemory::FileNameFor(c.mapped), c.file);
  }
  ShareMemory defaults;
  EXPECT_EQ(defaults.PublishFolder(), platform::OwnBlockFolder());
  EXPECT_EQ(service_.PublishFolder(), folder_);
}

TEST_F(ShareMemoryTest, BlocksOthersCouldForgeAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "changing a block's owner needs the superuser";
  struct Case {
    const char* name;
    uid_t owner;
    mode_t mode;
    bool trusted;
  };
  const Case kCases[] = {
      {"made by the superuser", 0, 0644, true},
      {"made by another user", 65534, 0644, false},
      {"writable by everyone", 0, 0666, false},
      {"writable by the group", 0, 0664, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ShareMemory service;
    Use(&service, name_);
    ASSERT_EQ(service.Create(), 0);
    ASSERT_EQ(WritePort(&service, 50001), 0);
    ASSERT_EQ(chown(BlockFile(name_).c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(chmod(BlockFile(name_).c_str(), c.mode), 0);
    ShareMemory engine;
    Use(&engine, name_);
    EXPECT_EQ(engine.Connect() == 0, c.trusted);
    if (c.trusted) {
      EXPECT_EQ(ReadPort(&engine), 50001);
    }
  }
  // A folder that another user made: nothing is published or read there.
  ASSERT_EQ(service_.Close(), 0);
  ASSERT_EQ(chown(folder_.c_str(), 65534, 65534), 0);
  EXPECT_EQ(service_.Create(), -1);
  EXPECT_EQ(engine_.Connect(), -1);
}

// Any account may make a POSIX shared-memory object of the block's name
// (/dev/shm): one there changes nothing on either side.
TEST_F(ShareMemoryTest, AnObjectOfTheNameInDevShmIsNeverLookedAt) {
  const std::string squatted = "/dev/shm/" + ShareMemory::FileNameFor(name_);
  {
    std::ofstream block(squatted, std::ios::binary);
    const unsigned char forged[32] = {0x39, 0x30};  // port 12345
    block.write(reinterpret_cast<const char*>(forged), sizeof forged);
  }
  EXPECT_EQ(engine_.Connect(), -1) << "the reader took the object in /dev/shm";
  ASSERT_EQ(service_.Create(), 0);
  ASSERT_EQ(WritePort(&service_, 50003), 0);
  ASSERT_EQ(engine_.Connect(), 0);
  EXPECT_EQ(ReadPort(&engine_), 50003);
  unlink(squatted.c_str());
}

TEST_F(ShareMemoryTest, LeftoverOfAnEarlierRunIsReplaced) {
  ShareMemory first;
  Use(&first, name_);
  ASSERT_EQ(first.Create(), 0);
  ASSERT_EQ(WritePort(&first, 40000), 0);
  ASSERT_EQ(service_.Create(), 0) << "our own leftover block is made anew";
  ASSERT_EQ(engine_.Connect(), 0);
  EXPECT_EQ(ReadPort(&engine_), 0);
  ASSERT_EQ(WritePort(&service_, 50002), 0);
  EXPECT_EQ(ReadPort(&engine_), 50002);
  EXPECT_EQ(first.Close(), 0);
  ShareMemory later;
  Use(&later, name_);
  ASSERT_EQ(later.Connect(), 0) << "the earlier creator removed the block that replaced its own";
  EXPECT_EQ(ReadPort(&later), 50002);

  ShareMemory tiny;
  Use(&tiny, name_ + "-tiny");
  tiny.SetBuffSize(4);
  ASSERT_EQ(tiny.Create(), 0);
  ShareMemory reader;
  Use(&reader, name_ + "-tiny");
  EXPECT_EQ(reader.Connect(), -1) << "a block smaller than the view is refused";
}

}  // namespace
