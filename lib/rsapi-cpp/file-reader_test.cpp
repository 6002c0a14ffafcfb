// The plain reader: its argument rules, the abort flag, recorded system
// errors, and one pass through every handler. The fed reader: the same
// handler output for bytes that arrive in pieces of any length, and its
// failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "lib/rsapi-cpp/file-reader.h"
#include "lib/rsapi-cpp/testing/delta-fixture.h"

namespace {

using rstest::Bytes;

class FileReaderTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.path(name); }
  rstest::TempDir dir_;
};

// The two readers each lack one half of what a read needs: the first has a path but no handler,
// the second a handler but no path.
TEST_F(FileReaderTest, NoHandlerReadsNothingAndEmptyPathIsAnArgumentError) {
  SimpleFileReader nothing_attached;
  nothing_attached.setFile(Path("does-not-exist").c_str());
  EXPECT_FALSE(nothing_attached.hasHandler());
  // The path names no file, so 0 together with an empty error stack means the read ended before it
  // tried to open its input.
  EXPECT_EQ(nothing_attached.readFile(), 0);
  EXPECT_TRUE(nothing_attached.GetErrorStack().empty());

  SimpleFileReader no_path;
  no_path.pushCopyFile(Path("out").c_str());
  EXPECT_EQ(no_path.readFile(), FileReader::ERROR_ARGUMENT);
  // The path is checked before any handler begins: had the copy handler begun, it would have
  // created its file, as the preset abort test below shows.
  EXPECT_FALSE(rstest::FileExists(Path("out")));
}

TEST_F(FileReaderTest, PresetAbortFlagEndsTheHandlersAndReturnsAbort) {
  rstest::WriteFile(Path("in"), rstest::RandomBytes(1, 5000));
  int abort_flag = 1;
  ustring md4;
  SimpleFileReader reader;
  reader.setFile(Path("in").c_str());
  reader.pushCopyFile(Path("out").c_str());
  reader.setHashString(md4);
  reader.setAbortFlag(&abort_flag);
  EXPECT_EQ(reader.readFile(), FileReader::ERROR_ABORT);
  EXPECT_EQ(reader.getProcessedSize(), 0u);
  // Begun (created) and ended (closed), but fed nothing.
  EXPECT_TRUE(rstest::FileExists(Path("out")));
  EXPECT_TRUE(rstest::ReadFile(Path("out")).empty());
  // This is the MD4 of zero bytes. It reaches the string only because the hash handler's end()
  // runs after an abort too; the string would stay empty if the reader skipped that step.
  EXPECT_EQ(std::string(md4.c_str_utf8()), "31d6cfe0d16ae931b73c59d7e0c089c0");
}

TEST_F(FileReaderTest, AbortFromAnotherThreadStopsALongRead) {
  // The flag is set while the read runs (or before it starts, or after it
  // ends): the reader must stop cleanly wherever it sees it, and the flag
  // is shared between threads without a data race.
  rstest::WriteFile(Path("in"), rstest::RandomBytes(2, 16 << 20));
  int flag_storage = 0;
  int* flag = &flag_storage;
  SimpleFileReader reader;
  reader.setFile(Path("in").c_str());
  reader.pushCopyFile(Path("out").c_str());
  reader.setAbortFlag(flag);
  // The flag is a plain int, so the store goes through std::atomic_ref; an ordinary write here
  // would be a data race with a read on the other thread, whatever that read uses.
  std::thread setter([&] { std::atomic_ref<int>(*flag).store(1); });
  const int result = reader.readFile();
  // The thread writes to a local variable of this test and must be joined before any return;
  // destroying a thread that is still joinable ends the process.
  setter.join();
  // The flag may be seen before the first piece or between any two.
  EXPECT_TRUE(result == FileReader::ERROR_ABORT || result == 0) << result;
  // Only an abort bounds the count: at least one piece was left out, so fewer than 16 MiB were
  // processed. With a result of 0 the whole file went through.
  if (result == FileReader::ERROR_ABORT) {
    EXPECT_LT(reader.getProcessedSize(), 16u << 20);
  }
}

TEST_F(FileReaderTest, FailuresRecordTheSystemError) {
  struct Case {
    const char* name;
    std::string input;
    std::string copy_to;
    uint32_t error;
  };
  rstest::WriteFile(Path("in"), rstest::RandomBytes(3, 10000));
  // Each row breaks one step of the read. On Linux a folder can be opened for reading and fails
  // with EISDIR at the first read, and /dev/full can be opened but answers writes with ENOSPC, so
  // the last row fails later than the missing-folder row.
  const Case kCases[] = {
      {"missing input", Path("missing"), Path("out"), ENOENT},
      {"input is a folder", dir_.path(""), Path("out"), EISDIR},
      {"output in a missing folder", Path("in"), Path("no/such/out"), ENOENT},
      {"output on a full disk", Path("in"), "/dev/full", ENOSPC},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SimpleFileReader reader;
    reader.setFile(c.input.c_str());
    reader.pushCopyFile(c.copy_to.c_str());
    EXPECT_EQ(reader.readFile(), FileReader::ERROR_SYSTEM_CALL);
    EXPECT_TRUE(reader.HasError(c.error)) << reader.GetErrorStack().ToString();
    EXPECT_FALSE(reader.GetErrorStack().GetFirstError().error_string.empty());
  }
}

TEST_F(FileReaderTest, OnePassCopiesHashesSignsAndDiffs) {
  // The odd size leaves a short last block for any even block size, so the final partial block is
  // covered as well.
  const Bytes basis = rstest::RandomBytes(4, (5 << 20) + 3);
  Bytes content = basis;
  rstest::Overwrite(&content, 5, {100, 3 << 20}, 1000);
  rstest::WriteFile(Path("basis"), basis);
  rstest::WriteFile(Path("in"), content);
  // The same block size goes to rdiff and to the reader's own signature, since the two signature
  // files are compared byte for byte below.
  const uint32_t block = FileReader::getSuggestedBlockSize(content.size());
  ASSERT_EQ(rstest::RdiffSignature(Path("basis"), Path("basis.sig"), block), 0);

  ustring md4;
  SimpleFileReader reader;
  reader.setFile(Path("in").c_str());
  reader.pushCopyFile(Path("copy1").c_str());
  reader.pushCopyFile(Path("copy2").c_str());
  reader.setHashString(md4);
  reader.setSignature(Path("in.sig").c_str(), block, 8);
  reader.setDelta(Path("in.delta").c_str(), Path("basis.sig").c_str());
  ASSERT_EQ(reader.readFile(), 0);
  EXPECT_EQ(reader.getProcessedSize(), content.size());

  EXPECT_EQ(rstest::ReadFile(Path("copy1")), content);
  EXPECT_EQ(rstest::ReadFile(Path("copy2")), content);
  EXPECT_EQ(std::string(md4.c_str_utf8()), rstest::Md4Hex(content));
  ASSERT_EQ(rstest::RdiffSignature(Path("in"), Path("rdiff-in.sig"), block), 0);
  EXPECT_EQ(rstest::ReadFile(Path("in.sig")), rstest::ReadFile(Path("rdiff-in.sig")));
  // The delta is judged by what it rebuilds and not by its bytes, because different splits into
  // copies and literals can describe the same content.
  ASSERT_EQ(rstest::RdiffPatch(Path("basis"), Path("in.delta"), Path("rebuilt")), 0);
  EXPECT_EQ(rstest::ReadFile(Path("rebuilt")), content);
}

// Large pieces are diffed on the delta handler's search thread and signed
// on helper threads while the reader reads on: an abort from another
// thread and a failing delta output must still end the read cleanly, with
// every thread joined and the output's error recorded.
TEST_F(FileReaderTest, AbortAndFailuresWhileHandlersWorkInTheBackground) {
  const Bytes basis = rstest::RandomBytes(5, 24 << 20);
  Bytes content = basis;
  rstest::Overwrite(&content, 6, {1000, 9 << 20, 20 << 20}, 5000);
  rstest::WriteFile(Path("basis"), basis);
  rstest::WriteFile(Path("in"), content);
  const uint32_t block = 32768;
  ASSERT_EQ(rstest::RdiffSignature(Path("basis"), Path("basis.sig"), block), 0);

  {
    SCOPED_TRACE("abort from another thread");
    int flag_storage = 0;
    int* flag = &flag_storage;
    SimpleFileReader reader;
    reader.setFile(Path("in").c_str());
    reader.setSignature(Path("in.sig").c_str(), block, 8);
    reader.setDelta(Path("in.delta").c_str(), Path("basis.sig").c_str());
    reader.setAbortFlag(flag);
    std::thread setter([&] { std::atomic_ref<int>(*flag).store(1); });
    const int result = reader.readFile();
    setter.join();
    EXPECT_TRUE(result == FileReader::ERROR_ABORT || result == 0) << result;
  }
  {
    SCOPED_TRACE("delta output on a full disk");
    SimpleFileReader reader;
    reader.setFile(Path("in").c_str());
    reader.setSignature(Path("in.sig").c_str(), block, 8);
    // Only the delta goes to the full device while the signature has a normal file, so the ENOSPC
    // found below comes from the delta output.
    reader.setDelta("/dev/full", Path("basis.sig").c_str());
    EXPECT_EQ(reader.readFile(), FileReader::ERROR_SYSTEM_CALL);
    EXPECT_TRUE(reader.HasError(ENOSPC)) << reader.GetErrorStack().ToString();
  }
  {
    // Writes to the same in.sig and in.delta that the first run used, so the comparisons also fail
    // if bytes of an earlier run are left behind.
    SCOPED_TRACE("the same read undisturbed");
    SimpleFileReader reader;
    reader.setFile(Path("in").c_str());
    reader.setSignature(Path("in.sig").c_str(), block, 8);
    reader.setDelta(Path("in.delta").c_str(), Path("basis.sig").c_str());
    ASSERT_EQ(reader.readFile(), 0);
    ASSERT_EQ(rstest::RdiffSignature(Path("in"), Path("rdiff-in.sig"), block), 0);
    EXPECT_TRUE(rstest::ReadFile(Path("in.sig")) == rstest::ReadFile(Path("rdiff-in.sig")));
    ASSERT_EQ(rstest::RdiffPatch(Path("basis"), Path("in.delta"), Path("rebuilt")), 0);
    EXPECT_TRUE(rstest::ReadFile(Path("rebuilt")) == content);
  }
}

// Bytes fed in pieces of `step` (the last one shorter) through a fed
// reader with a copy, the MD4 and a signature of `block`-byte blocks.
struct Fed {
  // begun, committed and finished hold return codes, 0 for success. committed keeps the code of
  // the last commit, or -100 when space() lent no room.
  int begun = 0;
  int committed = 0;
  int finished = 0;
  uint64_t processed = 0;
  std::string md4;
};
Fed FeedInSteps(const Bytes& content, size_t step, uint32_t block, const std::string& copy, const std::string& sig) {
  Fed out;
  // Declared before the reader and so destroyed after it: the hash handler holds a pointer to its
  // result string and writes through it in end().
  ustring md4;
  PushFileReader reader;
  reader.pushCopyFile(copy.c_str());
  reader.setHashString(md4);
  reader.setSignature(sig.c_str(), block, 8);
  out.begun = reader.begin(content.size());
  size_t at = 0;
  while (out.begun == 0 && out.committed == 0 && at < content.size()) {
    size_t room = 0;
    uint8_t* into = reader.space(&room);
    if (into == nullptr || room == 0) {
      out.committed = -100;
      break;
    }
    // The smallest of the room lent, the step and what is left. With 100 bytes in steps of 7 and
    // enough room, this gives 14 pieces of 7 and a last one of 2.
    const size_t n = std::min({room, step, content.size() - at});
    std::memcpy(into, content.data() + at, n);
    at += n;
    out.committed = reader.commit(n);
  }
  // Called after a failure too, so that the handlers end; the MD4 string is filled only then and
  // must be read afterwards.
  out.finished = reader.finish();
  out.processed = reader.getProcessedSize();
  out.md4 = md4.c_str_utf8();
  return out;
}

TEST_F(FileReaderTest, FedReaderGivesRdiffsSignatureForAnyPieces) {
  struct Case {
    const char* name;
    size_t size;
    size_t step;
  };
  // Sizes around the reader's pieces (8 MiB and more with helper threads,
  // whole blocks) and steps that split blocks and pieces anywhere.
  const Case cases[] = {
      {"shorter than a block", 100, 7},
      {"a few blocks in one step", 5000, 1 << 20},
      {"several pieces in odd steps", (17 << 20) + 12345, 65536 + 3},
      {"several pieces in one step each", (24 << 20) + 1, 64 << 20},
      {"byte steps over a block edge", 3000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes content = rstest::RandomBytes(7, c.size);
    // Small contents use 128-byte blocks: 3000 bytes make 23 whole blocks and one of 56, while 100
    // bytes make a single short one.
    const uint32_t block = c.size < 10000 ? 128 : FileReader::getSuggestedBlockSize(c.size);
    const Fed fed = FeedInSteps(content, c.step, block, Path("copy"), Path("fed.sig"));
    EXPECT_EQ(fed.begun, 0);
    EXPECT_EQ(fed.committed, 0);
    EXPECT_EQ(fed.finished, 0);
    EXPECT_EQ(fed.processed, content.size());
    EXPECT_EQ(fed.md4, rstest::Md4Hex(content));
    EXPECT_TRUE(rstest::ReadFile(Path("copy")) == content);
    rstest::WriteFile(Path("in"), content);
    ASSERT_EQ(rstest::RdiffSignature(Path("in"), Path("rdiff.sig"), block), 0);
    EXPECT_TRUE(rstest::ReadFile(Path("fed.sig")) == rstest::ReadFile(Path("rdiff.sig")));
  }
}

TEST_F(FileReaderTest, FedReaderFailuresStopTheFeedAndStay) {
  const Bytes content = rstest::RandomBytes(8, 20 << 20);
  {
    SCOPED_TRACE("signature output that cannot be made");
    PushFileReader reader;
    reader.setSignature(Path("no-such-dir/fed.sig").c_str(), 32768, 8);
    EXPECT_EQ(reader.begin(content.size()), FileReader::ERROR_SYSTEM_CALL);
    EXPECT_TRUE(reader.HasError(ENOENT)) << reader.GetErrorStack().ToString();
    // Starts at 1 so that the 0 checked below must have been written by space().
    size_t room = 1;
    EXPECT_EQ(reader.space(&room), nullptr) << "no room is lent after a failed start";
    EXPECT_EQ(room, 0u);
    // Later calls repeat the first failure instead of giving a new code, so a caller that checks
    // only finish() still learns of it.
    EXPECT_EQ(reader.commit(10), FileReader::ERROR_SYSTEM_CALL);
    EXPECT_EQ(reader.finish(), FileReader::ERROR_SYSTEM_CALL);
  }
  {
    SCOPED_TRACE("copy onto a full disk");
    const Fed fed = FeedInSteps(content, 1 << 20, 32768, "/dev/full", Path("fed.sig"));
    EXPECT_EQ(fed.begun, 0);
    EXPECT_EQ(fed.committed, FileReader::ERROR_SYSTEM_CALL);
    EXPECT_EQ(fed.finished, FileReader::ERROR_SYSTEM_CALL);
    EXPECT_LT(fed.processed, content.size());
  }
  {
    SCOPED_TRACE("abort flag set before the start");
    int abort_flag = 1;
    PushFileReader reader;
    ustring md4;
    reader.setHashString(md4);
    reader.setAbortFlag(&abort_flag);
    // A fed reader reports a preset flag from begin() itself, and space() then lends nothing, so a
    // caller's loop cannot start.
    EXPECT_EQ(reader.begin(content.size()), FileReader::ERROR_ABORT);
    size_t room = 1;
    EXPECT_EQ(reader.space(&room), nullptr);
    EXPECT_EQ(room, 0u);
    EXPECT_EQ(reader.finish(), FileReader::ERROR_ABORT);
  }
}

TEST(ErrorStackTest, RecordsOncePerConsecutiveCodeAndPrintsOldestFirst) {
  ErrorStack stack;
  EXPECT_EQ(stack.ToString(), "");
  EXPECT_EQ(stack.GetLastError().error_string, "success");
  EXPECT_EQ(stack.GetLastError().error_code, 0u);
  // Only a repeat of the newest code is dropped. ENOENT, ENOENT, EACCES, ENOENT leaves three
  // entries, which is why the oldest and the newest are both ENOENT.
  stack.PushError(ENOENT);
  stack.PushError(ENOENT);
  stack.PushError(EACCES);
  stack.PushError(ENOENT);
  EXPECT_EQ(stack.GetFirstError().error_code, static_cast<uint32_t>(ENOENT));
  EXPECT_EQ(stack.GetLastError().error_code, static_cast<uint32_t>(ENOENT));
  EXPECT_TRUE(stack.HasError(EACCES));
  EXPECT_FALSE(stack.HasError(EIO));
  EXPECT_EQ(stack.ToString(), "[2] No such file or directory\n[13] Permission denied\n[2] No such file or directory\n");
  // Set directly before the push, because PushLastError() takes the code from errno and a library
  // call in between could change it.
  errno = EIO;
  stack.PushLastError();
  EXPECT_TRUE(stack.HasError(EIO));
  stack.Clear();
  EXPECT_EQ(stack.ToString(), "");
}

}  // namespace
