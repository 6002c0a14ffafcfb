// TCP's congestion control for the relay's UDT connections.
#include "client/libpunch/relay-congestion.h"

#include <algorithm>

namespace LibPunch {
namespace {

// UDT's sequence numbers run from 0 to 2^31 - 1; two of them are compared
// within half of that.
constexpr int64_t kSequenceSpan = int64_t{1} << 31;
constexpr int64_t kSequenceHalf = int64_t{1} << 30;

}  // namespace

int32_t RelayCongestionControl::SequenceOffset(int32_t earlier, int32_t later) {
  int64_t d = static_cast<int64_t>(later) - static_cast<int64_t>(earlier);
  if (d >= kSequenceHalf) d -= kSequenceSpan;
  if (d < -kSequenceHalf) d += kSequenceSpan;
  return static_cast<int32_t>(d);
}

void RelayCongestionControl::init() {
  slow_start_ = true;
  // The start ends at the peer's window at the latest (UDT's maximum).
  threshold_packets_ = m_dMaxCWndSize > 0 ? m_dMaxCWndSize : 1e9;
  acked_once_ = false;
  decreased_once_ = false;
  m_dCWndSize = kMinWindowPackets;
  Pace();
}

void RelayCongestionControl::onACK(int32_t ack) {
  if (!acked_once_) {
    acked_once_ = true;
    last_ack_ = ack;
    return;
  }
  const int32_t acked = SequenceOffset(last_ack_, ack);
  if (acked <= 0) return;
  last_ack_ = ack;
  if (slow_start_) {
    m_dCWndSize += acked;
    if (m_dCWndSize >= threshold_packets_) slow_start_ = false;
  } else {
    // TCP grows by a packet per round trip. UDT acknowledges once per
    // interval (10 ms), far longer than a short path's round trip, so the
    // growth per acknowledgement is what TCP would gain over that interval:
    // a packet per round trip that fits in it, at most a doubling.
    const double rtt_us = std::max(1, m_iRTT);
    const double rounds = std::max(1.0, (static_cast<double>(m_iSYNInterval) + rtt_us) / rtt_us);
    m_dCWndSize += std::min(static_cast<double>(acked), static_cast<double>(acked) / m_dCWndSize * rounds);
  }
  if (m_dMaxCWndSize > 0) m_dCWndSize = std::min(m_dCWndSize, m_dMaxCWndSize);
  Pace();
}

void RelayCongestionControl::onLoss(const int32_t* losses, int count) {
  if (losses == nullptr || count <= 0) return;
  // The first sequence number of the report (a range has its top bit set).
  const int32_t first_lost = losses[0] & 0x7FFFFFFF;
  // Losses of packets sent before the last decrease belong to the same
  // congestion event: one decrease per window.
  if (decreased_once_ && SequenceOffset(decreased_at_, first_lost) <= 0) return;
  decreased_once_ = true;
  decreased_at_ = m_iSndCurrSeqNo;
  slow_start_ = false;
  threshold_packets_ = std::max(m_dCWndSize / 2, kMinWindowPackets);
  m_dCWndSize = threshold_packets_;
  Pace();
}

void RelayCongestionControl::onTimeout() {
  threshold_packets_ = std::max(m_dCWndSize / 2, kMinWindowPackets);
  slow_start_ = true;
  m_dCWndSize = kMinWindowPackets;
  decreased_once_ = true;
  decreased_at_ = m_iSndCurrSeqNo;
  Pace();
}

void RelayCongestionControl::Pace() {
  // A window per acknowledgement interval and round trip (microseconds);
  // the round trip only once an acknowledgement has measured it (UDT's
  // first guess is 100 ms).
  const double interval_us = static_cast<double>(m_iSYNInterval) + (acked_once_ ? std::max(0, m_iRTT) : 0);
  m_dPktSndPeriod = interval_us / std::max(m_dCWndSize, kMinWindowPackets);
}

}  // namespace LibPunch
