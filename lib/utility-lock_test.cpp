#include "lib/utility-lock.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/platform/known-folders.h"
#include "libquilcat/lib/lock/thread-mutex.h"

namespace fs = std::filesystem;

namespace {

class StringListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = platform::TempDir() + "/string-list-test-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    root_ = buf.data();
    list_ = root_ + "/.cleanlist";
    lock_ = root_ + "/cleanlist-lock";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void Put(const std::string& body) {
    std::ofstream out(list_, std::ios::binary);
    out << body;
  }
  std::string Body() const {
    std::ifstream in(list_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static std::vector<std::string> Strs(const std::vector<ustring>& v) {
    std::vector<std::string> out;
    for (const ustring& s : v) out.push_back(s.c_str_utf8());
    return out;
  }
  std::vector<std::string> Others() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root_)) {
      std::string name = e.path().filename().string();
      if (name != ".cleanlist") out.push_back(name);
    }
    return out;
  }

  std::string root_, list_, lock_;
};

TEST_F(StringListTest, WriteMergesWithWhatTheFileHolds) {
  struct Case {
    const char* name;
    const char* before;  // null: no file
    std::vector<std::string> add;
    const char* after;
    std::vector<std::string> merged;
  };
  const Case kCases[] = {
      {"new file", nullptr, {"D:/a", "D:/b"}, "[\"D:/a\",\"D:/b\"]\n", {"D:/a", "D:/b"}},
      {"old entries come first", "[\"Y\"]", {"X"}, "[\"Y\",\"X\"]\n", {"Y", "X"}},
      {"duplicates are kept", "[\"X\"]\r\n", {"X"}, "[\"X\",\"X\"]\n", {"X", "X"}},
      {"a non-array file adds nothing", "{\"a\":\"b\"}", {"X"}, "[\"X\"]\n", {"X"}},
      {"garbage adds nothing", "not json", {"X"}, "[\"X\"]\n", {"X"}},
      {"non-string elements are skipped", "[1,\"s\",null]", {}, "[\"s\"]\n", {"s"}},
      {"text needing escapes", nullptr, {"a\"b\\c", "caf\xc3\xa9"}, "[\"a\\\"b\\\\c\",\"caf\xc3\xa9\"]\n",
       {"a\"b\\c", "caf\xc3\xa9"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove(list_);
    if (c.before != nullptr) Put(c.before);
    std::vector<ustring> list;
    for (const std::string& s : c.add) list.push_back(ustring(s));
    ASSERT_EQ(WriteStringListToFile(lock_, list_, &list), 0);
    EXPECT_EQ(Body(), c.after);
    EXPECT_EQ(Strs(list), c.merged);
    EXPECT_TRUE(Others().empty()) << "no lock or temporary file is left behind";
  }
}

TEST_F(StringListTest, ReadPutsFileEntriesInFront) {
  struct Case {
    const char* name;
    const char* body;  // null: no file
    bool need_delete;
    int want;
    std::vector<std::string> list;
    bool file_left;
  };
  const Case kCases[] = {
      {"entries go in front", "[\"a\",\"b\"]", false, 0, {"a", "b", "mine"}, true},
      {"delete after reading", "[\"a\"]", true, 0, {"a", "mine"}, false},
      {"an object reads as empty", "{\"a\":1}", false, 0, {"mine"}, true},
      {"a missing file fails", nullptr, false, -1, {"mine"}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove(list_);
    if (c.body != nullptr) Put(c.body);
    std::vector<ustring> list = {ustring("mine")};
    EXPECT_EQ(ReadStringListFromFile(lock_, list_, &list, c.need_delete), c.want);
    EXPECT_EQ(Strs(list), c.list);
    EXPECT_EQ(fs::exists(list_), c.file_left);
    EXPECT_TRUE(Others().empty());
  }
}

TEST_F(StringListTest, AListThatIsAFifoIsNotRead) {
  ASSERT_EQ(mkfifo(list_.c_str(), 0600), 0);
  std::vector<ustring> list;
  EXPECT_EQ(ReadStringListFromFile(lock_, list_, &list, false), -1);
  list.push_back(ustring("x"));
  EXPECT_EQ(WriteStringListToFile(lock_, list_, &list), -1) << "what cannot be read is not overwritten";
}

// Two processes append one string at a time to the same list; under the
// lock file every string of both ends up in the file, each process's in its
// own order.
TEST_F(StringListTest, TwoProcessesAppendingLoseNothing) {
  constexpr int kPerProcess = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      for (int i = 0; i < kPerProcess; ++i) {
        std::vector<ustring> one = {ustring("p" + std::to_string(p) + "-" + std::to_string(i))};
        if (WriteStringListToFile(lock_, list_, &one) != 0) ++failures;
      }
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<ustring> all;
  ASSERT_EQ(ReadStringListFromFile(lock_, list_, &all, false), 0);
  std::vector<std::string> got = Strs(all);
  EXPECT_EQ(got.size(), 2u * kPerProcess);
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), 2u * kPerProcess);
  for (int p = 0; p < 2; ++p) {
    int next = 0;
    for (const std::string& s : got) {
      if (s.rfind("p" + std::to_string(p) + "-", 0) == 0) {
        EXPECT_EQ(s, "p" + std::to_string(p) + "-" + std::to_string(next));
        ++next;
      }
    }
  }
  EXPECT_TRUE(Others().empty());
}

// Exit codes of the full-disk child.
enum FullListResult {
  kListOk = 0,
  kListWrongResult = 10,
  kListOldLost = 11,
  kListSetupFailed = 14,
  kListNotPermitted = 77,
};

TEST_F(StringListTest, FailedRewriteKeepsTheOldList) {
  const std::string mnt = root_ + "/small";
  fs::create_directory(mnt);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0) _exit(kListNotPermitted);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(kListNotPermitted);
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k") != 0) _exit(kListNotPermitted);
    const std::string path = mnt + "/list";
    const std::string lock = root_ + "/list-lock";
    {
      std::ofstream out(path, std::ios::binary);
      out << "[\"keep me\"]\n";
    }
    {
      // Fill the volume to its last byte.
      std::ofstream filler(mnt + "/filler", std::ios::binary);
      std::string block(4096, 'f');
      while (filler.write(block.data(), block.size())) {
      }
    }
    std::vector<ustring> big;
    for (int i = 0; i < 100; ++i) big.push_back(ustring(std::string(1000, 'a' + i % 26)));
    if (WriteStringListToFile(lock, path, &big) != -1) _exit(kListWrongResult);
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    if (ss.str() != "[\"keep me\"]\n") _exit(kListOldLost);
    _exit(kListOk);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kListNotPermitted) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), kListOk) << "10: wrong result, 11: old list lost";
}

TEST(CriticalSectionTest, MutexSectionIsHeldUntilEnd) {
  cat::ThreadMutex mu;
  {
    CriticalSection section(&mu);
    section.start();
    section.start();  // held already: no second lock
    EXPECT_TRUE(section.IsHeld());
    EXPECT_NE(mu.TryLock(), 0);
    EXPECT_EQ(section.end(), 0);
    EXPECT_EQ(section.end(), 0);
    ASSERT_EQ(mu.TryLock(), 0);
    mu.Unlock();
    section.start();
  }
  ASSERT_EQ(mu.TryLock(), 0) << "the destructor releases the section";
  mu.Unlock();
}

TEST(DeviceUUIDTest, HoldsAndMakesIdentities) {
  DeviceUUID& id = DeviceUUID::GetInstance();
  EXPECT_TRUE(id.GetUUID().empty());
  id.SetUUID(ustring("3f2504e0-4f89-41d3-9a0c-0305e82c3301"));
  EXPECT_EQ(std::string(id.GetUUID().c_str_utf8()), "3f2504e0-4f89-41d3-9a0c-0305e82c3301");
  EXPECT_EQ(&id, &DeviceUUID::GetInstance());

  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    ustring u = DeviceUUID::Generate();
    ASSERT_TRUE(DeviceUUID::IsWellFormed(u)) << u.c_str_utf8();
    EXPECT_EQ(u[14], '4') << "version 4";
    EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << "RFC 4122 variant";
    seen.insert(u.c_str_utf8());
  }
  EXPECT_EQ(seen.size(), 50u);
  struct Case {
    const char* name;
    const char* text;
    bool ok;
  };
  const Case kCases[] = {
      {"well formed", "3F2504E0-4F89-41D3-9A0C-0305E82C3301", true},
      {"too short", "3f2504e0-4f89-41d3-9a0c-0305e82c330", false},
      {"hyphen misplaced", "3f2504e04-f89-41d3-9a0c-0305e82c3301", false},
      {"not hex", "3f2504e0-4f89-41d3-9a0c-0305e82c330g", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DeviceUUID::IsWellFormed(ustring(c.text)), c.ok);
  }
}

// The command thread sets the identity while protocol threads read it: every
// read sees one whole value.
TEST(DeviceUUIDTest, ReadsWhileSettingSeeWholeValues) {
  const ustring kA("aaaaaaaa-aaaa-4aaa-aaaa-aaaaaaaaaaaa");
  const ustring kB("bbbbbbbb-bbbb-4bbb-bbbb-bbbbbbbbbbbb");
  DeviceUUID& id = DeviceUUID::GetInstance();
  id.SetUUID(kA);
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) id.SetUUID(i % 2 ? kA : kB);
  });
  int torn = 0;
  for (int i = 0; i < 2000; ++i) {
    ustring got = id.GetUUID();
    if (got != kA && got != kB) ++torn;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
