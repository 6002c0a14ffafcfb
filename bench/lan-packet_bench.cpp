// Decode speed of the LAN search's packet reader (datagrams/s) over the
// datagrams a search meets: a NAS's answer (type, version, name, address),
// the client's own 45-byte query, and a full packet of 64 fields with the
// long text. Beside it, in the same run: the stand-in responder's own
// minimal reader (tools/lan-responder, which checks the magic and picks
// three fields) and the kernel's UDP loopback, one sendto and one recvfrom
// of the same answer, which is what every decode follows in a search.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "component/lan-search/packet.h"
#include "lib/platform/datagram.h"
#include "tools/lan-responder/lan-responder.h"

namespace {

namespace dg = platform::datagrams;

std::vector<uint8_t> Answer() {
  lanresponder::Options options;
  return lanresponder::EncodeAnswer({2, "192.168.1.20", "nas-in-the-hall"}, options);
}

std::vector<uint8_t> Query() {
  lanresponder::PacketBuilder p;
  p.Fixed32(164, 0x1020000).Fixed32(166, 120).Fixed32(1, 1).Text(124, "02:4c:41:4e:00:0a");
  return p.bytes();
}

std::vector<uint8_t> Full() {
  lanresponder::PacketBuilder p;
  p.Fixed32(1, 2).Fixed32(164, 0x1020000).Text(17, "nas").Text(42, std::string(255, 'l'));
  for (int i = 0; i < 6; ++i) p.Text(114, std::string(200, 'm'));
  for (int i = 0; i < 20; ++i) p.Text(188, "entry" + std::to_string(i));
  while (p.fields() < 64) p.Fixed32(16, static_cast<uint32_t>(p.fields()));
  return p.bytes();
}

void Decode(benchmark::State& state, const std::vector<uint8_t>& datagram) {
  auto record = std::make_unique<LanSearchRecord>();
  for (auto _ : state) {
    const int rc = packet_read(nullptr, datagram.data(), datagram.size(), record.get());
    benchmark::DoNotOptimize(rc);
    if (rc <= 0) state.SkipWithError("the datagram does not decode");
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(datagram.size()));
}

void BM_PacketReadAnswer(benchmark::State& state) { Decode(state, Answer()); }
void BM_PacketReadQuery(benchmark::State& state) { Decode(state, Query()); }
void BM_PacketReadFull64Fields(benchmark::State& state) { Decode(state, Full()); }

void BM_ResponderDecodeQuery(benchmark::State& state) {
  const std::vector<uint8_t> datagram = Query();
  for (auto _ : state) {
    const lanresponder::QueryInfo info = lanresponder::DecodeQuery(datagram.data(), datagram.size());
    benchmark::DoNotOptimize(info.valid);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LoopbackSendAndReceive(benchmark::State& state) {
  const std::vector<uint8_t> datagram = Answer();
  const int receiver = dg::CreateUdp("127.0.0.1", 0, true);
  const int sender = dg::CreateUdp("127.0.0.1", 0, true);
  dg::Ipv4Endpoint to;
  if (receiver < 0 || sender < 0 || dg::MakeEndpoint("127.0.0.1", static_cast<uint16_t>(dg::LocalPort(receiver)), &to) != 0) {
    state.SkipWithError("no loopback sockets");
    return;
  }
  std::vector<uint8_t> buffer(kLanMaxDatagramBytes);
  for (auto _ : state) {
    if (dg::SendTo(sender, datagram.data(), datagram.size(), to) != static_cast<long>(datagram.size()) ||
        dg::ReceiveFrom(receiver, buffer.data(), buffer.size(), nullptr) != static_cast<long>(datagram.size())) {
      state.SkipWithError("loopback datagram lost");
      break;
    }
  }
  platform::sockets::Close(sender);
  platform::sockets::Close(receiver);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PacketReadAnswer);
BENCHMARK(BM_PacketReadQuery);
BENCHMARK(BM_PacketReadFull64Fields);
BENCHMARK(BM_ResponderDecodeQuery);
BENCHMARK(BM_LoopbackSendAndReceive);

}  // namespace
