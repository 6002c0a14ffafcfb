// The value stream over real channels on a loopback connection: messages
// both ways, file contents on the kernel path and on the digest path, and
// a peer that breaks off in the middle of a file.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/channel/channel.h"
#include "lib/protocol/memory-stream-io.h"
#include "lib/protocol/stream.h"
#include "libquilcat/lib/io/testing/loopback-pair.h"
#include "lib/testing/temp-dir.h"

namespace {

namespace fs = std::filesystem;
using cat::testing::LoopbackPair;
using cat::testing::SendAll;

using larkspan::testing::TempDir;

// A file that cannot be opened reads as an empty string, so comparing the result with contents
// that are not empty also shows that the file exists.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The stream closes on return, so the bytes can be read back at once.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The low byte of i * 131 repeats every 256 bytes; the XOR with i >> 9 makes neighbouring blocks
// of 512 differ. Byte 0 is 0 and byte 512 is 1, though the product's low byte is 0 at both, so a
// block stored in its neighbour's place shows up.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131) ^ (i >> 9));
  return s;
}

// A digest computed outside the channel, by the openssl command. MD4 is in OpenSSL's legacy
// provider, and naming one provider means the default one must be named too. With -r the digest
// comes first on the line, and its 16 bytes are 32 hex characters. The result is empty when the
// command cannot be started or prints nothing, which matches no real digest.
std::string Md4OfFile(const fs::path& path) {
  const std::string command = "openssl dgst -md4 -provider legacy -provider default -r '" + path.string() + "'";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return "";
  char line[256] = {};
  const bool ok = fgets(line, sizeof(line), p) != nullptr;
  pclose(p);
  return ok ? std::string(line).substr(0, 32) : "";
}

// Serves both directions: in a message to send, offset and length pick the part of the file that
// goes out; in a value to receive into, offset is where the contents are to begin.
PObject BinaryOf(const fs::path& path, uint64_t offset, uint64_t length) {
  PObject::binary_type b;
  b.path = path.string();
  b.offset = offset;
  b.length = length;
  PObject v;
  v = b;
  return v;
}

// Two of our channels, one on each end of a loopback connection.
class StreamChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pair_.ok());
    ASSERT_EQ(sender_.Open(pair_.client, false), 0);
    ASSERT_EQ(receiver_.Open(pair_.server, false), 0);
    // A failed sender must not leave the receiver waiting a minute.
    receiver_.SetTimeout(10);
    sender_.SetTimeout(10);
    pair_.client = -1;  // the channels own both ends now
    pair_.server = -1;
  }

  LoopbackPair pair_;
  Channel sender_{81920};
  Channel receiver_{81920};
};

// The request goes from sender_ to receiver_ and a reply comes back over the same two channels, so
// both directions of one connection are used.
TEST_F(StreamChannelTest, MessagesTravelBothWays) {
  PObject request;
  // Sent as "_agent" but looked up below as "agent": the member is expected to arrive without its
  // leading underscore.
  request["_agent"]["version"]["build"] = static_cast<uint64_t>(4421);
  request["action"] = "list";
  // 3 MiB may be more than the socket buffers hold, in which case Send waits until the other end
  // reads. That is why the sender has a thread of its own.
  std::string big(3u << 20, 'q');
  ASSERT_EQ(request["blob"].asBuffer().assign(big.data(), static_cast<uint32_t>(big.size())), 0);
  request["list"].asArray().push_back(PObject("x"));

  // Starts at a value that is not ERR_OK, so a thread that never stored its result would fail the
  // check. It is read after the join, which orders the two accesses.
  int send_rc = 1;
  std::thread writer([&] {
    PStream stream;
    send_rc = stream.Send(sender_, request);
  });
  PStream stream;
  PObject got;
  const int recv_rc = stream.Recv(receiver_, got);
  // Joined before the assertions: a failed ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the whole process.
  writer.join();
  ASSERT_EQ(send_rc, PStream::ERR_OK);
  ASSERT_EQ(recv_rc, PStream::ERR_OK);
  EXPECT_EQ(got["agent"]["version"]["build"].asUInt64(), 4421u);
  EXPECT_EQ(std::string(got["action"].asString().c_str_utf8()), "list");
  EXPECT_EQ(got["blob"].asBuffer().data_length, big.size());
  EXPECT_EQ(std::string(got["list"].toString().c_str_utf8()), "[\"x\"]");

  PObject reply;
  reply["success"] = true;
  // The reply is a few bytes that fit the socket's buffer, so one thread can send it and then read
  // it. The same PStream does both, on different channels, since the channel is passed with each
  // call.
  ASSERT_EQ(stream.Send(receiver_, reply), PStream::ERR_OK);
  PObject answer;
  ASSERT_EQ(stream.Recv(sender_, answer), PStream::ERR_OK);
  // The stream has no tag for a boolean; true arrives as the integer 1.
  EXPECT_EQ(answer["success"].asUInt64(), 1u);
}

TEST_F(StreamChannelTest, MessagesBackToBackDecodeFromTheReadBuffer) {
  // Hundreds of small messages written at once: the receiver reads most
  // fields in place from its read buffer, fields that straddle a refill
  // included, and gets every message whole.
  std::vector<PObject> messages;
  for (int i = 0; i < 300; ++i) {
    PObject m;
    m["index"] = static_cast<uint64_t>(i);
    // The padding runs from 0 to 96 characters and the list's text from 0 to 12, so message
    // lengths vary, fields meet the end of the read buffer at different places, and empty texts
    // occur too.
    m["name"] = ustring("message number " + std::to_string(i) + std::string(static_cast<size_t>(i % 97), 'x'));
    m["list"].asArray().push_back(PObject(ustring(std::string(static_cast<size_t>(i % 13), 'y'))));
    messages.push_back(m);
  }
  // Encoding into memory first lets the messages go out in a single Write, with no flush between
  // them.
  std::string wire;
  for (const PObject& m : messages) {
    PStream encoder;
    MemoryStreamIO io;
    ASSERT_EQ(encoder.Send(io, m), PStream::ERR_OK);
    wire += io.output();
  }
  std::thread writer([&] {
    EXPECT_EQ(sender_.Write(wire.data(), wire.size()), 0);
    EXPECT_EQ(sender_.FlushWrite(0), 0);
  });
  // One stream reads all 300 messages in order. A message that took a byte too many or too few
  // would spoil the one after it.
  PStream stream;
  for (size_t i = 0; i < messages.size(); ++i) {
    PObject got;
    ASSERT_EQ(stream.Recv(receiver_, got), PStream::ERR_OK) << i;
    EXPECT_EQ(std::string(got.toString().c_str_utf8()), std::string(messages[i].toString().c_str_utf8())) << i;
  }
  writer.join();
}

TEST_F(StreamChannelTest, BytesTakenInPlaceFeedTheDigestLikeReads) {
  const std::string text = "bytes read in place and read normally";
  std::thread writer([&] {
    EXPECT_EQ(sender_.Write(text.data(), text.size()), 0);
    EXPECT_EQ(sender_.FlushWrite(0), 0);
  });
  // Switched on before the first read, because the digest has to cover the text from its first
  // byte.
  ASSERT_TRUE(receiver_.EnableHash(true, ustring("md5")));
  char first[5];
  ASSERT_EQ(receiver_.Read(first, sizeof(first)), 0);  // fills the read buffer
  // After the join the whole text has been flushed to the socket; the 5 bytes read above are the
  // start of it.
  writer.join();
  size_t available = 0;
  const char* view = receiver_.PeekRead(&available);
  ASSERT_NE(view, nullptr);
  ASSERT_GE(available, 10u);
  // PeekRead shows the bytes after the first 5 without taking them; ConsumeRead below moves past
  // them, and that is where they have to enter the digest.
  EXPECT_EQ(std::string(view, 10), text.substr(5, 10));
  receiver_.ConsumeRead(10);
  // The text has 37 bytes: 5 read, 10 taken in place, and the remaining 22 read here.
  std::string rest(text.size() - 15, '\0');
  ASSERT_EQ(receiver_.Read(rest.data(), rest.size()), 0);
  EXPECT_EQ(std::string(first, 5) + text.substr(5, 10) + rest, text);

  // The reference: a second channel takes the same text in a single Read. Equal digests mean that
  // the bytes taken in place were counted once and in their order.
  Channel check(81920);
  LoopbackPair pair;
  ASSERT_TRUE(pair.ok());
  ASSERT_EQ(check.Open(pair.server, false), 0);
  pair.server = -1;
  ASSERT_TRUE(SendAll(pair.client, text));
  ASSERT_TRUE(check.EnableHash(true, ustring("md5")));
  std::string all(text.size(), '\0');
  ASSERT_EQ(check.Read(all.data(), all.size()), 0);
  EXPECT_EQ(std::string(receiver_.GetHash().c_str_utf8()), std::string(check.GetHash().c_str_utf8()));
  // Set to 1 so that the 0 expected below must have been written by PeekRead. All 37 bytes are
  // used up by then, and an empty buffer gives null.
  size_t nothing = 1;
  EXPECT_EQ(receiver_.PeekRead(&nothing), nullptr);
  EXPECT_EQ(nothing, 0u);
}

TEST_F(StreamChannelTest, FileContentsOnTheKernelAndDigestPaths) {
  TempDir send_dir;
  TempDir recv_dir;
  const std::string contents = Pattern(700000);
  // The four bytes "head" lie before the contents and both cases send from offset 4, so a sender
  // that ignored the offset would deliver them and fail the comparison.
  WriteFile(fs::path(send_dir.path("source")), "head" + contents);

  struct Case { const char* name; bool with_digest; };
  const Case kCases[] = {{"plain binary, kernel path", false}, {"binary-ex with md4, chunked path", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PObject message;
    // The algorithm named in the binary-ex makes the sender compute a digest, which is compared
    // below as send_hash.
    if (c.with_digest) {
      PObject::binary_ex_type ex;
      ex.path = send_dir.path("source");
      ex.offset = 4;
      ex.length = contents.size();
      ex.hash_algorithm = "md4";
      message["file"] = ex;
    } else {
      message["file"] = BinaryOf(fs::path(send_dir.path("source")), 4, contents.size());
    }
    int send_rc = 1;
    std::thread writer([&] {
      PStream stream;
      send_rc = stream.Send(sender_, message);
    });
    PStream stream;
    // The value received into names no file, so the stream creates one in this directory and
    // reports its path in the value.
    stream.SetDefaultRecvLocation(ustring(recv_dir.path()));
    stream.SetDefaultHashAlgorithm(ustring("md4"));
    PObject got;
    const int recv_rc = stream.Recv(receiver_, got);
    writer.join();
    ASSERT_EQ(send_rc, PStream::ERR_OK);
    ASSERT_EQ(recv_rc, PStream::ERR_OK);
    if (c.with_digest) {
      const PObject::binary_ex_type& r = got["file"].asBinaryEx();
      EXPECT_EQ(ReadFile(r.path.c_str_utf8()), contents);
      // Equal digests alone could hide an error that both ends share, so the next check compares
      // with the one openssl computes from the stored file.
      EXPECT_EQ(std::string(r.recv_hash.c_str_utf8()), std::string(r.send_hash.c_str_utf8()));
      EXPECT_EQ(std::string(r.recv_hash.c_str_utf8()), Md4OfFile(r.path.c_str_utf8()));
    } else {
      const PObject::binary_type& r = got["file"].asBinary();
      EXPECT_EQ(ReadFile(r.path.c_str_utf8()), contents);
      EXPECT_EQ(r.length, contents.size());
    }
  }
}

TEST_F(StreamChannelTest, AnotherThreadWatchesTheTransfer) {
  TempDir send_dir;
  TempDir recv_dir;
  const std::string contents = Pattern(4u << 20);
  WriteFile(fs::path(send_dir.path("source")), contents);
  PObject message;
  message["file"] = BinaryOf(fs::path(send_dir.path("source")), 0, contents.size());

  int send_rc = 1;
  std::thread writer([&] {
    PStream stream;
    send_rc = stream.Send(sender_, message);
  });
  PStream stream;
  stream.SetDefaultRecvLocation(ustring(recv_dir.path()));
  // Atomic because two threads use it while both run. The plain bool below is written by the
  // watcher alone and read here after the join.
  std::atomic<bool> done{false};
  bool consistent = true;
  std::thread watcher([&] {
    while (!done.load()) {
      ustring item;
      uint64_t sent = 0, total = 0;
      stream.GetStatus(item, sent, total);
      const std::string path = item.c_str_utf8();
      // The item is the member's path within the message, "file" here, or empty when no file is
      // under way. Progress past the total would mean that the two numbers came from different
      // moments.
      if (sent > total || (path != "" && path != "file")) consistent = false;
    }
  });
  PObject got;
  const int recv_rc = stream.Recv(receiver_, got);
  // Set whatever Recv returned and before the join; otherwise the watcher's loop would not end and
  // the join would wait forever.
  done.store(true);
  watcher.join();
  writer.join();
  ASSERT_EQ(send_rc, PStream::ERR_OK);
  ASSERT_EQ(recv_rc, PStream::ERR_OK);
  EXPECT_TRUE(consistent);
  EXPECT_EQ(ReadFile(got["file"].asBinary().path.c_str_utf8()), contents);
}

// The message announces the full length, but the peer closes after part of the contents. Recv must
// fail with ERR_IO, and the value's length must then say where the stored bytes end, so that a
// later transfer can go on from there.
TEST(StreamChannelBreakTest, BrokenTransferLeavesOffsetPlusReceivedBytes) {
  TempDir dir;
  const std::string contents = Pattern(300000);
  // Builds a binary's head by hand: the tag, then the length as 8 bytes with the highest first.
  // 300000 is 0x0493E0, so the bytes are five zeros, 04, 93 and E0.
  std::string head = "\x30";
  for (int i = 7; i >= 0; --i) head.push_back(static_cast<char>(static_cast<uint64_t>(contents.size()) >> (8 * i)));

  struct Case { const char* name; uint64_t offset; size_t arrived; bool digest; };
  // The digest cases are measured against the 81920 given to the channel: 100000 is one such chunk
  // and 18080 bytes more, 245760 is exactly three.
  const Case kCases[] = {
      {"nothing of the body", 0, 0, false},
      {"part of the body", 0, 123457, false},
      {"part of the body at an offset", 100, 200001, false},
      {"digest path, inside the second chunk", 100, 100000, true},
      {"digest path, after three chunks", 7, 245760, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LoopbackPair pair;
    ASSERT_TRUE(pair.ok());
    Channel channel(81920);
    ASSERT_EQ(channel.Open(pair.client, false), 0);
    pair.client = -1;
    // Inside a binary-ex member the digest path runs; a bare binary goes
    // the kernel way.
    std::string message = c.digest ? std::string("\x43\x10\x00\x06" "binary", 10) + head : head;
    message += contents.substr(0, c.arrived);
    ASSERT_TRUE(SendAll(pair.server, message));
    // Bytes already sent can still be read after the close, and then the connection ends, so Recv
    // fails at once instead of waiting for its timeout.
    pair.CloseServer();

    const fs::path target = fs::path(dir.path("target"));
    // The old file is longer than anything received, so leftovers would show. With offset 100 and
    // 200001 bytes arrived, 500100 bytes must shrink to 200101.
    WriteFile(target, std::string(c.offset, 'o') + std::string(500000, 'z'));
    PStream stream;
    stream.SetDefaultRecvLocation(ustring(dir.path()));
    PObject value;
    if (c.digest) {
      PObject::binary_ex_type ex;
      ex.hash_algorithm = "md4";
      // No path is given, so the stream stores the contents in a new file under its default
      // location and target plays no part.
      value = ex;
    } else {
      value = BinaryOf(target, c.offset, 0);
    }
    EXPECT_EQ(stream.Recv(channel, value), PStream::ERR_IO);
    const fs::path stored_path = c.digest ? fs::path(value.asBinaryEx().path.c_str_utf8()) : target;
    const uint64_t end = c.digest ? value.asBinaryEx().length : value.asBinary().length;
    // The digest cases write a new file from its beginning, so their start is 0 whatever offset
    // the case lists.
    const uint64_t start = c.digest ? 0 : c.offset;
    // An ASSERT, because the subtraction below is unsigned and would wrap to a huge count if end
    // were smaller.
    ASSERT_GE(end, start);
    const uint64_t received = end - start;
    // An upper bound only: the digest path may keep less than arrived, for instance when the
    // connection ends inside a chunk. The kernel path is held to the exact count further down.
    EXPECT_LE(received, c.arrived);
    const std::string stored = ReadFile(stored_path);
    // When nothing arrived on the kernel path, the old file's size is left unchecked.
    if (received > 0 || c.digest) {
      EXPECT_EQ(stored.size(), end) << "the file holds exactly offset plus the received bytes";
    }
    EXPECT_EQ(stored.substr(static_cast<size_t>(start), static_cast<size_t>(received)),
              contents.substr(0, static_cast<size_t>(received)));
    if (!c.digest && c.arrived > 0) {
      EXPECT_EQ(received, c.arrived) << "the kernel path keeps every byte that arrived";
    }
  }
}


// Each write of the sender is one packet of a sequenced-packet socket, so
// the packets that arrive are the writes the channel made. Read until the
// sender closes its end, on a thread of its own, so that a sender whose
// writes outgrow the socket's queue is not left waiting.
std::vector<std::string> PacketsUntilClosed(int fd) {
  std::vector<std::string> packets;
  // A packet longer than the buffer would be cut and its rest lost, so the buffer has to be larger
  // than any single write of the channel.
  std::string buffer(1 << 20, '\0');
  for (;;) {
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    // 0 means that the sender has closed and a negative result is an error; both end the list.
    if (n <= 0) return packets;
    packets.emplace_back(buffer.data(), static_cast<size_t>(n));
  }
}

// True when a packet waits to be read on `fd`.
bool PacketWaits(int fd) {
  char byte = 0;
  // MSG_PEEK leaves the packet for the real reader and MSG_DONTWAIT returns at once when there is
  // none. A closed peer also gives 0 and so counts as true, so this is to be asked while the
  // sender is open.
  return ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) >= 0;
}

// Messages sent unflushed wait for the next flush and leave with it; file
// contents that fit beside them join them. A large file still streams.
TEST(StreamChannelGatherTest, UnflushedMessagesLeaveWithTheNextFlushedOne) {
  TempDir dir;
  struct Case { const char* name; size_t file_bytes; bool unflushed; size_t want_writes; };
  // A want_writes of 0 stands for "more than one", for the large file, whose number of writes is
  // not fixed here.
  const Case kCases[] = {
      {"header unflushed, small file", 4096, true, 1},
      {"header flushed, small file", 4096, false, 2},
      // Beyond the channel's 64 KiB gather buffer; each of its writes is one
      // packet, which must fit the socket's default send buffer.
      {"header unflushed, file larger than the buffer", 150000, true, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
    Channel sender(81920);
    ASSERT_EQ(sender.Open(fds[0], false), 0);
    const fs::path file = fs::path(dir.path()) / (std::to_string(c.file_bytes) + ".bin");
    const std::string contents = Pattern(c.file_bytes);
    WriteFile(file, contents);

    PObject header, body;
    header["action"] = "upload";
    header["path"] = "/a/b.bin";
    body["file"]["data"] = BinaryOf(file, 0, contents.size());
    PStream stream;
    // In the second case Send flushes the header as a packet of its own, and the body with its
    // file makes the second. Unflushed, the header stays in the channel until the body's flush,
    // and all of it is one packet.
    ASSERT_EQ(c.unflushed ? stream.SendUnflushed(sender, header) : stream.Send(sender, header), PStream::ERR_OK);
    // Asked before the reader thread starts, since that thread could otherwise take the packet
    // first.
    if (c.unflushed) EXPECT_FALSE(PacketWaits(fds[1])) << "an unflushed message left by itself";
    std::vector<std::string> packets;
    std::thread reader([&] { packets = PacketsUntilClosed(fds[1]); });
    const int sent = stream.Send(sender, body);
    // The close is what ends the reader's loop, so it has to come before the join; the result of
    // Send is checked after both, with no thread left running.
    sender.Close();
    reader.join();
    ASSERT_EQ(sent, PStream::ERR_OK);
    if (c.want_writes != 0) {
      EXPECT_EQ(packets.size(), c.want_writes);
    } else {
      EXPECT_GT(packets.size(), 1u);  // streamed in pieces, not gathered
    }
    std::string wire;
    // Joined in order, the packets are the byte stream again, wherever the writes were cut.
    for (const std::string& p : packets) wire += p;
    // The bytes decode into both messages, contents intact.
    MemoryStreamIO in(wire);
    PStream decoder;
    decoder.SetDefaultRecvLocation(ustring(dir.path()));
    PObject got_header, got_body;
    ASSERT_EQ(decoder.Recv(in, got_header), PStream::ERR_OK);
    EXPECT_EQ(std::string(got_header["path"].asString().c_str_utf8()), "/a/b.bin");
    ASSERT_EQ(decoder.Recv(in, got_body), PStream::ERR_OK);
    const PObject::binary_type& received = got_body["file"]["data"].asBinary();
    EXPECT_EQ(ReadFile(fs::path(std::string(received.path.c_str_utf8()))), contents);
    ::close(fds[1]);
  }
}

}  // namespace
