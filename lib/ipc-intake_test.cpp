// The request intake over a real listener on 127.0.0.1 with many clients at
// once: silent ones, tricklers, ones that close or send what is no message,
// and well-behaved ones, which must never wait for the others.
#include "lib/ipc-intake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/platform/shared-memory.h"
#include "lib/platform/socket.h"
#include "lib/protocol/memory-stream-io.h"
#include "lib/protocol/stream.h"
#include "lib/testing/quiet-client.h"
#include "lib/testing/wait.h"
#include "libquilcat/lib/lock/lock-guard.h"
#include "libquilcat/lib/lock/thread-mutex.h"

namespace {

using larkspan::testing::QuietClient;
using larkspan::testing::WaitFor;

constexpr int kCeilingMs = 60000;
// A deadline no case reaches unless it waits for it.
constexpr int64_t kLongDeadlineMs = 120000;

std::string Encode(const PObject& value) {
  MemoryStreamIO io;
  PStream stream;
  EXPECT_EQ(stream.Send(io, value), PStream::ERR_OK);
  return io.output();
}

PObject Command(const char* action) {
  PObject request;
  request["action"] = action;
  return request;
}

class IntakeTest : public ::testing::Test {
 protected:
  void Start(int64_t deadline_ms, size_t max_open = 64) {
    port_ = listener_.prepare(0);
    ASSERT_GT(port_, 0);
    IPCRequestIntake::Options options;
    options.receive_deadline_ms = deadline_ms;
    options.max_open = max_open;
    options.on_dropped = [this](const IPCRequestIntake::Dropped& d) {
      cat::LockGuard guard(mu_);
      dropped_.push_back(d);
    };
    intake_ = std::make_unique<IPCRequestIntake>(&listener_, options);
    ASSERT_EQ(intake_->Start(), 0);
  }
  std::vector<IPCRequestIntake::Dropped> Dropped() {
    cat::LockGuard guard(mu_);
    return dropped_;
  }
  // Returns once every connection made before the call has been accepted:
  // connections are accepted in the order they were made, and a request
  // sent after them has come through.
  void AcceptedBefore() {
    IPCSender probe;
    ASSERT_EQ(probe.connect(port_), 0);
    ASSERT_EQ(probe.send(Command("probe")), 0);
    EXPECT_EQ(NextAction(), "probe");
  }
  // The next whole request's action, or why there was none.
  std::string NextAction(int64_t timeout_ms = kCeilingMs) {
    IPCRequestIntake::Request request;
    const int got = intake_->Next(timeout_ms, &request);
    if (got != 1) return "next: " + std::to_string(got);
    return request.message()["action"].asString().str();
  }

  cat::ThreadMutex mu_;
  std::vector<IPCRequestIntake::Dropped> dropped_;  // guarded by mu_
  IPCListener listener_;
  int port_ = -1;
  std::unique_ptr<IPCRequestIntake> intake_;  // last: its thread tells the members above
};

// Before, one silent client held the port for its whole time-out and the
// next request waited behind it.
TEST_F(IntakeTest, SilentAndTricklingClientsNeverHoldAnotherClientsRequest) {
  Start(kLongDeadlineMs);
  std::vector<std::unique_ptr<QuietClient>> quiet;
  for (int i = 0; i < 3; ++i) quiet.push_back(std::make_unique<QuietClient>(port_));
  const std::string get_status = Encode(Command("get_status"));
  quiet.push_back(std::make_unique<QuietClient>(port_));
  ASSERT_TRUE(quiet.back()->Write(get_status.substr(0, get_status.size() / 2)));
  for (auto& client : quiet) ASSERT_TRUE(client->connected());

  IPCSender client;
  ASSERT_EQ(client.connect(port_), 0);
  ASSERT_EQ(client.send(Command("answer_me")), 0);
  IPCRequestIntake::Request request;
  ASSERT_EQ(intake_->Next(kCeilingMs, &request), 1);
  EXPECT_EQ(request.message()["action"].asString().str(), "answer_me");
  EXPECT_EQ(request.peer_uid(), platform::CurrentUserId());
  // The serving side replies on the connection it was handed.
  IPCSender reply_channel;
  ASSERT_EQ(reply_channel.assign(request.TakeFd()), 0);
  PObject reply;
  reply["answered"] = 1;
  ASSERT_EQ(reply_channel.send(reply), 0);
  PObject received;
  ASSERT_EQ(client.recv(received), 0);
  EXPECT_EQ(received["answered"].asInt32(), 1);

  for (auto& c : quiet) EXPECT_FALSE(c->ClosedByServer()) << "a quiet client was dropped first";
  EXPECT_TRUE(Dropped().empty());
  // The trickler's last half makes its request whole.
  ASSERT_TRUE(quiet.back()->Write(get_status.substr(get_status.size() / 2)));
  EXPECT_EQ(NextAction(), "get_status");
}

TEST_F(IntakeTest, EachConnectionGoesAtItsOwnDeadlineAndTheRestAreServed) {
  Start(/*deadline_ms=*/300);
  QuietClient silent(port_);
  QuietClient half(port_);
  const std::string bytes = Encode(Command("never_whole"));
  ASSERT_TRUE(half.Write(bytes.substr(0, 5)));
  ASSERT_TRUE(WaitFor([&] { return Dropped().size() == 2; }, kCeilingMs));
  for (const IPCRequestIntake::Dropped& d : Dropped()) {
    EXPECT_EQ(d.reason, IPCRequestIntake::DropReason::kDeadline);
    EXPECT_EQ(d.peer_uid, platform::CurrentUserId());
    EXPECT_TRUE(d.bytes_received == 0 || d.bytes_received == 5) << d.bytes_received;
  }
  EXPECT_TRUE(silent.ClosedByServer());
  EXPECT_TRUE(half.ClosedByServer());
  IPCSender client;
  ASSERT_EQ(client.connect(port_), 0);
  ASSERT_EQ(client.send(Command("after")), 0);
  EXPECT_EQ(NextAction(), "after");
}

TEST_F(IntakeTest, ConnectionsThatCloseOrSendNoMessageAreDroppedWithTheirReason) {
  Start(kLongDeadlineMs);
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string bytes;
    bool close_after;
    IPCRequestIntake::DropReason want;
  };
  const std::string whole = Encode(Command("cut"));
  const Case kCases[] = {
      {"closed without a byte", "", true, IPCRequestIntake::DropReason::kClosed},
      {"closed after half a request", whole.substr(0, whole.size() - 1), true, IPCRequestIntake::DropReason::kClosed},
      {"garbage", "\xff\xfe garbage"s, false, IPCRequestIntake::DropReason::kMalformed},
      {"a file's contents", "\x30\x00\x00\x00\x00\x00\x00\x00\x04" "data"s, false,
       IPCRequestIntake::DropReason::kMalformed},
      // Whole to the scan, refused by the decode: a map key must be text.
      {"a map whose key is no text", "\x42\x01\x01\x07\x00\x00\x40"s, false,
       IPCRequestIntake::DropReason::kMalformed},
      {"a request past the intake's bound", "\x20\x01\x00\x00\x01"s, false,
       IPCRequestIntake::DropReason::kMalformed},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const size_t before = Dropped().size();
    QuietClient client(port_);
    ASSERT_TRUE(client.connected());
    if (!c.bytes.empty()) ASSERT_TRUE(client.Write(c.bytes));
    if (c.close_after) {
      // Closed once accepted: one closed before would have no owner left,
      // and the listener would refuse it, as it refuses other users.
      AcceptedBefore();
      client.Close();
    }
    ASSERT_TRUE(WaitFor([&] { return Dropped().size() == before + 1; }, kCeilingMs));
    EXPECT_EQ(Dropped().back().reason, c.want);
    if (!c.close_after) EXPECT_TRUE(client.ClosedByServer());
  }
  IPCRequestIntake::Request none;
  EXPECT_EQ(intake_->Next(0, &none), 0) << "nothing of theirs was handed on";
}

TEST_F(IntakeTest, RequestsComeOutInTheOrderTheyBecameWholeAndMoreBytesAreDropped) {
  Start(kLongDeadlineMs);
  const std::string first = Encode(Command("first_to_connect"));
  QuietClient early(port_);
  ASSERT_TRUE(early.Write(first.substr(0, 3)));
  QuietClient late(port_);
  ASSERT_TRUE(late.Write(Encode(Command("first_whole")) + Encode(Command("a second message"))));
  EXPECT_EQ(NextAction(), "first_whole");
  ASSERT_TRUE(early.Write(first.substr(3)));
  EXPECT_EQ(NextAction(), "first_to_connect");
}

TEST_F(IntakeTest, AtItsOpenCountFurtherClientsWaitInTheListenQueueUntilAPlaceFrees) {
  Start(kLongDeadlineMs, /*max_open=*/2);
  // Accepted in the order they connected: the two silent ones take both
  // places.
  QuietClient silent_a(port_);
  QuietClient silent_b(port_);
  IPCSender waiting;
  ASSERT_EQ(waiting.connect(port_), 0);
  ASSERT_EQ(waiting.send(Command("queued")), 0);
  IPCRequestIntake::Request none;
  EXPECT_EQ(intake_->Next(500, &none), 0) << "a third connection was read";
  silent_a.Close();
  EXPECT_EQ(NextAction(), "queued");
}

TEST_F(IntakeTest, StopClosesWhatIsPendingAndWhatWasNotTakenUnanswered) {
  Start(kLongDeadlineMs);
  QuietClient silent(port_);
  QuietClient untaken(port_);
  ASSERT_TRUE(untaken.Write(Encode(Command("never_taken"))));
  QuietClient probe(port_);
  ASSERT_TRUE(probe.Write(Encode(Command("probe"))));
  {
    // The probe connected last, so once one request is out the silent
    // client has been accepted; the other request is whole or still read.
    // This one is closed unanswered as it goes.
    IPCRequestIntake::Request first;
    ASSERT_EQ(intake_->Next(kCeilingMs, &first), 1);
  }
  intake_->Stop();
  EXPECT_TRUE(WaitFor([&] { return silent.ClosedByServer(); }, kCeilingMs)) << "a pending connection stayed open";
  IPCRequestIntake::Request none;
  EXPECT_EQ(intake_->Next(0, &none), -1);
  ASSERT_GE(listener_.GetFd(), 0) << "the listener stays the caller's";
  // Closing it ends what may still wait in its queue.
  listener_.close();
  EXPECT_TRUE(WaitFor([&] { return untaken.ClosedByServer(); }, kCeilingMs));
  EXPECT_TRUE(WaitFor([&] { return probe.ClosedByServer(); }, kCeilingMs));
}

}  // namespace
