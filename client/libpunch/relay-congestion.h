// `LibPunch::RelayCongestionControl`: the congestion control of the
// relay's UDT connections (UDT_CC, set by punch-socket.h on every UDT
// socket of both relay ends), in place of UDT's own.
//
// UDT's own control sizes its window from the rate at which the receiver
// saw packets arrive, and ends its start-up on the first loss with a
// sending period of one packet per arrival interval. A relay connection
// is idle much of its life (a few control frames, then a session's bulk
// transfer): the arrival rate it reports then is a few packets a second,
// so a loss during the idle start left a period of 24 ms per packet, and
// after any loss the window stayed at about 16 packets until the rate had
// climbed back, which took seconds. A session moved 1 MiB/s on loopback.
//
// This control is TCP's: a window of packets that doubles with every
// round of acknowledgements from its start until the first loss, then
// grows by one packet per round trip (as much per acknowledgement as TCP
// would gain in UDT's acknowledgement interval, at most a doubling), and
// halves at each loss event (one per window of sent packets); after a
// time-out (nothing heard from the peer) it starts again from its
// smallest window. The window is
// paced over one acknowledgement interval of UDT (its SYN interval, 10 ms)
// plus the round trip, so that a whole window does not land in the
// receiver's UDP buffer at once. It shrinks only on loss, never because
// the connection was idle, and answers to loss as TCP does, so it shares a
// path with TCP traffic fairly. The peer's flow window (its free receive
// buffer) still bounds what is in flight.
//
// Only the sender's pacing changes: nothing on the wire is new, and a
// peer with UDT's own control works with it unchanged.
//
// Threading: UDT calls the methods on its own threads, one at a time for a
// connection.
#pragma once

#include <udt/ccc.h>

#include <cstdint>

namespace LibPunch {

class RelayCongestionControl : public CCC {
 public:
  // Smallest window, in packets (start and after a time-out).
  static constexpr double kMinWindowPackets = 16.0;

  void init() override;
  void onACK(int32_t ack) override;
  void onLoss(const int32_t* losses, int count) override;
  void onTimeout() override;

  // UDT's 31-bit sequence numbers: `later` minus `earlier`, wrapping.
  static int32_t SequenceOffset(int32_t earlier, int32_t later);

 private:
  // Sets the sending period from the window and the round trip.
  void Pace();

  bool slow_start_ = true;
  double threshold_packets_ = 0;  // the window at which the start ends
  int32_t last_ack_ = 0;          // highest sequence number acknowledged so far
  bool acked_once_ = false;
  int32_t decreased_at_ = 0;      // newest sequence number sent at the last decrease
  bool decreased_once_ = false;
};

}  // namespace LibPunch
