// The bounds on one reply: the room for an announced file, the free-space
// test, the reply reader through the request runner against the stand-in
// NAS (its keep-alives counted and timed, its budget over all messages,
// keep-alives with files, files past their room), and the budget that
// several streams share.
#include "lib/protocol/reply-bounds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lib/platform/testing/child-process.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/memory-stream-io.h"
#include "lib/protocol/proto-client.h"
#include "lib/protocol/proto-common.h"
#include "lib/protocol/protocol-builder.h"
#include "lib/testing/temp-dir.h"
#include "tools/nas-server/nas-server.h"

namespace {

namespace fs = std::filesystem;
using larkspan::testing::TempDir;

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }

TEST(ReceivableBytesTest, TheAnnouncementWithItsRoom) {
  struct Case {
    const char* name;
    uint64_t announced;
    uint64_t want;
  };
  const Case kCases[] = {
      {"an empty file: the framing alone", 0, 65536},
      {"a small file", 100, 100 + 1 + 65536},
      {"a sixty-fourth of a large file", uint64_t{64} << 20, (uint64_t{65} << 20) + 65536},
      {"no sum past the largest length", UINT64_MAX - 10, UINT64_MAX},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReceivableBytes(c.announced), c.want);
  }
}

// The free space the volume reports (stat -f, another reader of statvfs)
// decides: half of it fits, a 2^62-byte announcement or more than the
// volume has does not; a path that cannot be asked is not refused.
TEST(FreeSpaceTest, FreeSpaceIsTheVolumesOwn) {
  TempDir dir("free-space");
  const std::string out = platform::testing::RunAndCapture("stat -f -c '%a %S' '" + dir.path() + "'");
  unsigned long long blocks = 0, block_size = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "%llu %llu", &blocks, &block_size), 2) << out;
  const uint64_t free_bytes = blocks * block_size;
  EXPECT_TRUE(HasFreeSpaceFor(dir.path(), free_bytes / 2));
  EXPECT_TRUE(HasFreeSpaceFor(dir.path(), 0));
  EXPECT_FALSE(HasFreeSpaceFor(dir.path(), uint64_t{1} << 62));
  EXPECT_FALSE(HasFreeSpaceFor(dir.path(), UINT64_MAX));
  EXPECT_TRUE(HasFreeSpaceFor(dir.path() + "/missing/x", UINT64_MAX));
}

// The request runner reads every reply through a reader: against the
// stand-in NAS on loopback, each hostile plan ends the exchange with the
// code that says why, and the stream's own limits come back.
class ReplyReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(data_.path() + "/accounts.conf", "alice plain:wonder\n");
    nas::ServerOptions options;
    options.data_dir = data_.path();
    std::string error;
    ASSERT_EQ(server_.Start(options, &error), 0) << error;
  }
  // One "query_server_info" within `bounds`; its result.
  int Ask(const ReplyBounds& bounds, PObject* reply, PStream* stream) {
    Channel channel(81920);
    channel.SetTimeout(30);
    if (channel.Open("127.0.0.1", server_.port()) != 0) return -100;
    ProtocolFactory factory;
    PObject request;
    factory.BuildProtocol("query_server_info", request);
    return RunProtocol(channel, *stream, SCMD_QUERY_SERVER_INFO, request, *reply, bounds);
  }

  TempDir data_;
  TempDir received_{"reply-files"};
  nas::NasServer server_;
};

TEST_F(ReplyReaderTest, HostileRepliesEndWithTheirReason) {
  struct Case {
    const char* name;
    const char* faults;
    int max_keep_alives;
    int max_wait_ms;
    uint64_t max_bytes;
    uint32_t max_values;
    uint64_t max_file_bytes;
    int want;
    size_t want_files;  // received files the reply names
  };
  const Case kCases[] = {
      {"keep-alives up to the count", "keepalives.query_server_info=5\n", 5, 60000, 1u << 20, 1000, 0, 0, 0},
      {"one keep-alive past the count", "keepalives.query_server_info=6\n", 5, 60000, 1u << 20, 1000, 0,
       ERR_TIMEOUT, 0},
      {"keep-alives past the wait", "keepalives.query_server_info=forever\nkeepalive_interval_ms=20\n", 1000, 300,
       1u << 20, 1000, 0, ERR_TIMEOUT, 0},
      {"keep-alives with arrays within the budget", "keepalives.query_server_info=3\nkeepalive_array=100\n", 1000,
       60000, 1u << 20, 400, 0, 0, 0},
      {"keep-alives with arrays past the values", "keepalives.query_server_info=5\nkeepalive_array=100\n", 1000,
       60000, 1u << 20, 400, 0, ERR_PROTO, 0},
      {"keep-alives with arrays past the bytes", "keepalives.query_server_info=5\nkeepalive_array=100\n", 1000,
       60000, 1000, 100000, 0, ERR_PROTO, 0},
      {"a keep-alive with a file", "keepalives.query_server_info=1\nkeepalive_binary=1000\n", 1000, 60000, 1u << 20,
       1000, UINT64_MAX, ERR_PROTO, 0},
      {"a file within its room", "binary_member.query_server_info=1000\n", 1000, 60000, 1u << 20, 1000, 1000, 0, 1},
      {"a file past its room", "binary_member.query_server_info=1001\n", 1000, 60000, 1u << 20, 1000, 1000,
       ERR_PROTO, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(data_.path() + "/faults.conf", c.faults);
    ReplyBounds bounds;
    bounds.max_keep_alives = c.max_keep_alives;
    bounds.max_wait = std::chrono::milliseconds(c.max_wait_ms);
    bounds.max_bytes = c.max_bytes;
    bounds.max_values = c.max_values;
    bounds.max_file_bytes = c.max_file_bytes;
    PStream stream;
    stream.SetDefaultRecvLocation(ustring(received_.path()));
    PObject reply;
    EXPECT_EQ(Ask(bounds, &reply, &stream), c.want);
    if (c.want == 0) EXPECT_FALSE(reply["database_serial"].asString().empty());
    EXPECT_EQ(stream.GetLimits().max_values, PStream::Limits().max_values) << "the stream's own limits come back";
    EXPECT_EQ(stream.GetFileBytesBudgetLeft(), UINT64_MAX);
    EXPECT_EQ(stream.GetRefusedFileBytes(), std::string(c.name) == "a file past its room" ? 1001u : 0u)
        << "the refusal stays for the caller";
    // What the reply does not name is gone already; what it names is the
    // caller's.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(received_.path())) {
      (void)entry;
      ++files;
    }
    EXPECT_EQ(files, c.want_files);
    fs::remove_all(received_.path());
    fs::create_directories(received_.path());
  }
  WriteFile(data_.path() + "/faults.conf", "");
}

// Messages read into copies of a prepared value (a partly received file to
// be continued): plain keep-alives bring nothing and leave that file as it
// is; one that receives into it brought a file, yet the file stays the
// caller's.
TEST_F(ReplyReaderTest, KeepAlivesLeaveThePreparedFile) {
  const std::string partial = received_.path() + "/partial";
  WriteFile(partial, "first half");
  PObject prepared;
  PObject::binary_type file;
  file.path = partial;
  file.offset = 10;
  file.length = 10;
  prepared["data"]["file"] = file;
  struct Case {
    const char* name;
    const char* faults;
    int want;
  };
  const Case kCases[] = {
      {"plain keep-alives", "keepalives.query_server_info=2\n", 0},
      {"a keep-alive into the file", "keepalives.query_server_info=1\nkeepalive_binary=5\n", ERR_PROTO},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(data_.path() + "/faults.conf", c.faults);
    Channel channel(81920);
    channel.SetTimeout(30);
    ASSERT_EQ(channel.Open("127.0.0.1", server_.port()), 0);
    ASSERT_EQ(ProtoWriteHeader(channel, 0, SCMD_QUERY_SERVER_INFO), 0);
    ProtocolFactory factory;
    PObject request;
    factory.BuildProtocol("query_server_info", request);
    PStream stream;
    ASSERT_EQ(stream.Send(channel, request), 0);
    ReplyReader reader(stream, ReplyBounds());
    int rc = 0;
    for (;;) {
      PObject message = prepared;
      ASSERT_EQ(reader.Recv(channel, message), PStream::ERR_OK);
      const PObject& seen = message;
      if (seen["type"].asString() != ustring("keep_alive")) break;
      if ((rc = reader.TakeKeepAlive(message, "test", prepared)) != 0) break;
    }
    EXPECT_EQ(rc, c.want);
    EXPECT_TRUE(fs::exists(partial));
  }
  WriteFile(data_.path() + "/faults.conf", "");
}

// A message of `values` integers and a buffer of `bytes` bytes, encoded.
std::string Message(uint32_t values, uint32_t bytes) {
  PObject message;
  PObject::array_type items(values);
  for (uint32_t i = 0; i < values; ++i) items[i] = uint64_t{i};
  message["items"] = std::move(items);
  PObject::buffer_type buffer;
  EXPECT_EQ(buffer.assign(std::string(bytes, 'x').data(), bytes), 0);
  message["bulk"] = buffer;
  MemoryStreamIO io;
  PStream out;
  EXPECT_EQ(out.Send(io, message), 0);
  return io.output();
}

int Read(PStream& stream, const std::string& input) {
  MemoryStreamIO io(input);
  PObject value;
  return stream.Recv(io, value);
}

// Two streams on one budget: what the first holds is not the second's,
// in bytes and in values alike, until the first gives it back; nothing is
// held afterwards, and the budget was never passed.
TEST(SharedReplyBudgetTest, StreamsShareItUntilGivenBack) {
  struct Case {
    const char* name;
    uint32_t values;
    uint32_t bytes;
  };
  const Case kCases[] = {
      {"bytes", 0, 600u << 10},
      {"values", 10000, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string message = Message(c.values, c.bytes);
    // Room for one message, not for two.
    const uint64_t one = message.size() + uint64_t{c.values} * SharedReplyBudget::kBytesPerValue;
    SharedReplyBudget budget(one + one / 2 + 2 * (PStream::kSharedGrantBytes +
                                                  PStream::kSharedGrantValues * SharedReplyBudget::kBytesPerValue));
    PStream first;
    PStream second;
    first.SetSharedBudget(&budget);
    second.SetSharedBudget(&budget);
    ASSERT_EQ(Read(first, message), PStream::ERR_OK);
    EXPECT_GE(first.GetSharedBytesTaken(), one) << "at least its bytes and values";
    EXPECT_EQ(Read(second, message), PStream::ERR_STREAM) << "the budget is the first one's";
    first.GiveBackShared();
    second.GiveBackShared();
    EXPECT_EQ(budget.in_use_bytes(), 0u);
    EXPECT_EQ(Read(second, message), PStream::ERR_OK) << "given back, it is the second one's";
    second.SetSharedBudget(nullptr);
    EXPECT_EQ(budget.in_use_bytes(), 0u);
    EXPECT_LE(budget.peak_bytes(), budget.size_bytes());
  }
}

// What a message leaves of its grant is the next one's: a hundred small
// messages through one stream hold one grant, not a hundred.
TEST(SharedReplyBudgetTest, SmallMessagesCarryTheirGrantOver) {
  SharedReplyBudget budget(uint64_t{64} << 20);
  const std::string message = Message(5, 100);  // 7 values and about 150 bytes
  {
    PStream stream;
    stream.SetSharedBudget(&budget);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(Read(stream, message), PStream::ERR_OK) << i;
    EXPECT_LE(budget.in_use_bytes(),
              PStream::kSharedGrantBytes + PStream::kSharedGrantValues * SharedReplyBudget::kBytesPerValue);
  }
  EXPECT_EQ(budget.in_use_bytes(), 0u) << "a stream gives back what it holds when it goes";
}

// Threads taking and giving at random never pass the size together.
TEST(SharedReplyBudgetTest, ConcurrentTakersNeverPassTheSize) {
  SharedReplyBudget budget(1u << 20);
  std::vector<std::thread> threads;
  std::atomic<int> refused{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&budget, &refused, t] {
      std::mt19937 random(static_cast<unsigned>(t));
      for (int i = 0; i < 20000; ++i) {
        const uint64_t n = random() % (256u << 10);
        if (budget.Take(n)) {
          budget.Give(n);
        } else {
          refused.fetch_add(1, std::memory_order_relaxed);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(budget.in_use_bytes(), 0u);
  EXPECT_LE(budget.peak_bytes(), budget.size_bytes());
  EXPECT_GT(budget.peak_bytes(), 0u);
}

}  // namespace
