// The relay's congestion control as UDT drives it: the window through its
// start, a loss event and a time-out, the pacing that spreads a window over
// an acknowledgement interval, and UDT's wrapping sequence numbers.
#include "client/libpunch/relay-congestion.h"

#include <gtest/gtest.h>

namespace {

using LibPunch::RelayCongestionControl;

// Sets what UDT would before its calls and reads what the control leaves.
class Driven : public RelayCongestionControl {
 public:
  Driven() {
    m_dMaxCWndSize = 700;  // the peer's flow window
    m_iRTT = 100;          // microseconds, loopback
  }
  double window() const { return m_dCWndSize; }
  double period_us() const { return m_dPktSndPeriod; }
  void Sent(int32_t seq) { m_iSndCurrSeqNo = seq; }
  void Loss(int32_t seq) { onLoss(&seq, 1); }
};

TEST(RelayCongestionTest, SequenceOffsetsWrapAtTwoToTheThirtyOne) {
  struct Case {
    int32_t earlier, later, want;
  };
  const Case kCases[] = {
      {10, 15, 5},
      {15, 10, -5},
      {0x7FFFFFFE, 3, 5},   // past the top
      {3, 0x7FFFFFFE, -5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.earlier) + " -> " + std::to_string(c.later));
    EXPECT_EQ(RelayCongestionControl::SequenceOffset(c.earlier, c.later), c.want);
  }
}

TEST(RelayCongestionTest, TheWindowGrowsToThePeersThenHalvesOncePerLossEventAndRestartsAfterATimeOut) {
  Driven cc;
  cc.init();
  EXPECT_EQ(cc.window(), RelayCongestionControl::kMinWindowPackets);

  // The start: each acknowledged packet adds one, up to the peer's window.
  int32_t acked = 1000;
  cc.onACK(acked);  // the first only marks where acknowledgements begin
  cc.onACK(acked += 16);
  EXPECT_EQ(cc.window(), 32);
  for (int i = 0; i < 20; ++i) cc.onACK(acked += static_cast<int32_t>(cc.window()));
  EXPECT_EQ(cc.window(), 700) << "the window outgrew the peer's";
  // Spread over the 10 ms acknowledgement interval and the round trip.
  EXPECT_NEAR(cc.period_us(), (10000.0 + 100) / 700, 0.01);

  // A loss halves it once for the window in flight: later reports of
  // packets sent before the decrease leave it alone.
  cc.Sent(acked + 700);
  cc.Loss(acked + 10);
  EXPECT_EQ(cc.window(), 350);
  cc.Loss(acked + 400);
  EXPECT_EQ(cc.window(), 350) << "one loss event halved the window twice";
  cc.Sent(acked + 1500);
  cc.Loss(acked + 1200);  // sent after the decrease: a new event
  EXPECT_EQ(cc.window(), 175);

  // Past the start the window grows by less than a packet per packet.
  const double before = cc.window();
  cc.onACK(acked += 100);
  EXPECT_GT(cc.window(), before);
  EXPECT_LT(cc.window(), before + 100);

  // Nothing heard: back to the smallest window, never below it.
  cc.onTimeout();
  EXPECT_EQ(cc.window(), RelayCongestionControl::kMinWindowPackets);
  cc.Sent(acked + 5000);
  cc.Loss(acked + 4000);
  EXPECT_EQ(cc.window(), RelayCongestionControl::kMinWindowPackets);
}

}  // namespace
