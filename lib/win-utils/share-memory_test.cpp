#include "lib/win-utils/share-memory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Each test uses a name of its own, so a real service's block is never
// touched.
class ShareMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = "Global\\LKSPBackupVSSTest-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    service_.SetMappedName(name_);
    engine_.SetMappedName(name_);
  }
  // Where Linux shows the object, for changing its owner or mode.
  std::string ObjectFile() const { return "/dev/shm" + ShareMemory::ObjectNameFor(name_); }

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

TEST_F(ShareMemoryTest, NamesBecomeSharedMemoryObjectNames) {
  struct Case {
    const char* name;
    const char* mapped;
    const char* object;
  };
  const Case kCases[] = {
      {"default name", ShareMemory::kDefaultName, "/LKSPBackupVSSMappingObject"},
      {"no Global prefix", "Plain", "/Plain"},
      {"separators inside", "Global\\a\\b/c", "/a_b_c"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShareMemory::ObjectNameFor(c.mapped), c.object);
  }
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
    service.SetMappedName(name_);
    ASSERT_EQ(service.Create(), 0);
    ASSERT_EQ(WritePort(&service, 50001), 0);
    ASSERT_EQ(chown(ObjectFile().c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(chmod(ObjectFile().c_str(), c.mode), 0);
    ShareMemory engine;
    engine.SetMappedName(name_);
    EXPECT_EQ(engine.Connect() == 0, c.trusted);
    if (c.trusted) {
      EXPECT_EQ(ReadPort(&engine), 50001);
    }
  }
  // A block squatted by another user is not taken over by the service either.
  ShareMemory squatter;
  squatter.SetMappedName(name_);
  ASSERT_EQ(squatter.Create(), 0);
  ASSERT_EQ(chown(ObjectFile().c_str(), 65534, 65534), 0);
  ShareMemory service;
  service.SetMappedName(name_);
  EXPECT_EQ(service.Create(), -1);
}

TEST_F(ShareMemoryTest, LeftoverOfAnEarlierRunIsReplaced) {
  ShareMemory first;
  first.SetMappedName(name_);
  ASSERT_EQ(first.Create(), 0);
  ASSERT_EQ(WritePort(&first, 40000), 0);
  ASSERT_EQ(service_.Create(), 0) << "our own leftover block is made anew";
  ASSERT_EQ(engine_.Connect(), 0);
  EXPECT_EQ(ReadPort(&engine_), 0);
  ASSERT_EQ(WritePort(&service_, 50002), 0);
  EXPECT_EQ(ReadPort(&engine_), 50002);

  ShareMemory tiny;
  tiny.SetMappedName(name_ + "-tiny");
  tiny.SetBuffSize(4);
  ASSERT_EQ(tiny.Create(), 0);
  ShareMemory reader;
  reader.SetMappedName(name_ + "-tiny");
  EXPECT_EQ(reader.Connect(), -1) << "a block smaller than the view is refused";
}

}  // namespace
