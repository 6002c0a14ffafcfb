// The stand-in NAS's sync answers under load, over TLS on loopback:
// "pull_event" pages of 1,000 records from a view of 100,000 items (each
// iteration pulls every page from sync id 0), and one 1 GiB file streamed
// by "download" to a client that throws the bytes away, beside the same
// gibibyte sent by `openssl s_server` to `openssl s_client` as the figure
// of TLS on this machine. bytes_per_second is the figure to compare.
// Run: build/bench/nas-sync_bench
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "bench/loopback-port.h"
#include "lib/channel/channel.h"
#include "lib/platform/child-process.h"
#include "lib/protocol/proto-common.h"
#include "lib/protocol/stream.h"
#include "lib/testing/temp-dir.h"
#include "tools/nas-server/nas-server.h"

namespace {

constexpr int kItems = 100000;
constexpr uint64_t kGiB = uint64_t{1} << 30;

struct Standin {
  larkspan::testing::TempDir dir;
  nas::NasServer server;
  std::string session;
  bool ok = false;

  explicit Standin(const std::string& faults) {
    std::ofstream(dir.path() + "/accounts.conf") << "alice plain:wonder\n";
    std::ofstream(dir.path() + "/faults.conf") << faults;
    nas::ServerOptions options;
    options.data_dir = dir.path();
    std::string error;
    ok = server.Start(options, &error) == 0;
    session = server.NewSession("alice");
  }
};

// A TLS channel to the stand-in, verified against its certificate.
bool Connect(Standin& s, Channel* channel) {
  channel->SetTimeout(600);
  Channel::SetVerifyCAPath(ustring(s.server.cert_path()));
  if (channel->Open("127.0.0.1", s.server.port()) != 0) return false;
  channel->SetAllowUntrust(false);
  channel->SetSSLHostname(ustring("127.0.0.1"));
  return ProtoWriteHeader(*channel, 0, SCMD_REQUEST_SSL) == 0 && channel->FlushWrite(0) == 0 &&
         channel->ConvertToSSLChannel(false) == 0;
}

bool Exchange(Channel& channel, const PObject& request, PObject* reply, bool discard) {
  PStream out;
  if (ProtoWriteHeader(channel, 0, SCMD_REQUEST) != 0 || out.Send(channel, request) != 0) return false;
  do {
    reply->clear();
    PStream in;
    if ((discard ? in.Discard(channel, *reply) : in.Recv(channel, *reply)) != 0) return false;
  } while ((*reply)["type"].asString() == ustring("keep_alive"));
  return !reply->hasMember("error");
}

void BM_PullPagesOf1000From100000Items(benchmark::State& state) {
  Standin s("pull_page_size=1000\nalive=600\n");
  if (!s.ok) return state.SkipWithError("no stand-in");
  for (int i = 0; i < kItems; ++i) {
    uint64_t id = 0;
    if (s.server.storage().MakeFolder(1, "d" + std::to_string(i % 100) + "/f" + std::to_string(i), &id) != 0) {
      return state.SkipWithError("cannot fill the store");
    }
  }
  Channel channel(81920);
  if (!Connect(s, &channel)) return state.SkipWithError("no TLS channel");
  int64_t records = 0;
  for (auto _ : state) {
    uint64_t since = 0;
    for (;;) {
      PObject pull;
      pull["_action"] = "pull_event";
      pull["session"] = s.session;
      pull["view_id"] = uint64_t{1};
      pull["path"] = "/";
      pull["sync_id"] = since;
      PObject reply;
      if (!Exchange(channel, pull, &reply, false)) return state.SkipWithError("pull failed");
      if (reply["next_sync_id"].asUInt64() == since) break;
      records += static_cast<int64_t>(reply["event_list"].asArray().size());
      since = reply["next_sync_id"].asUInt64();
    }
  }
  state.SetItemsProcessed(records);
}
BENCHMARK(BM_PullPagesOf1000From100000Items)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Download1GiB(benchmark::State& state) {
  Standin s("alive=600\n");
  if (!s.ok) return state.SkipWithError("no stand-in");
  const std::string source = s.dir.path() + "/big.bin";
  {
    std::ofstream out(source, std::ios::binary);
    const std::string chunk(1 << 20, 'q');
    for (uint64_t i = 0; i < kGiB / chunk.size(); ++i) out << chunk;
  }
  std::string staged;
  nas::FileVersion v;
  if (s.server.storage().NewStagingFile(&staged) != 0 || std::rename(source.c_str(), staged.c_str()) != 0 ||
      s.server.storage().PutFile(1, "big.bin", staged, 0, nas::ItemAttributes(), &v) != 0) {
    return state.SkipWithError("cannot store the file");
  }
  Channel channel(81920);
  if (!Connect(s, &channel)) return state.SkipWithError("no TLS channel");
  for (auto _ : state) {
    PObject d;
    d["_action"] = "download";
    d["session"] = s.session;
    d["view_id"] = uint64_t{1};
    d["path"] = "/big.bin";
    d["file"]["offset"] = uint64_t{0};
    PObject reply;
    if (!Exchange(channel, d, &reply, true)) return state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kGiB));
}
BENCHMARK(BM_Download1GiB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The same gibibyte through openssl's own server and client (no shell:
// s_client reads the file on its standard input).
void BM_OpensslSServerSClient1GiB(benchmark::State& state) {
  Standin s("");
  if (!s.ok) return state.SkipWithError("no stand-in certificate");
  const std::string data = s.dir.path() + "/big.bin";
  {
    std::ofstream out(data, std::ios::binary);
    const std::string chunk(1 << 20, 'q');
    for (uint64_t i = 0; i < kGiB / chunk.size(); ++i) out << chunk;
  }
  for (auto _ : state) {
    platform::ProgramResult r;
    // s_server answers one connection with the file as a web page; s_client
    // reads it to the end.
    const std::string port = benchstandin::FreeLoopbackPort();
    if (platform::RunProgram({"sh", "-c",
                              "openssl s_server -quiet -naccept 1 -accept 127.0.0.1:" + port + " -cert " +
                                  s.server.cert_path() + " -key " + s.dir.path() + "/key.pem < \"$0\" > /dev/null & "
                                  "sleep 0.5; openssl s_client -quiet -connect 127.0.0.1:" + port +
                                  " < /dev/null > /dev/null; wait",
                              data},
                             "", &r) != 0) {
      return state.SkipWithError("openssl did not run");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kGiB));
}
BENCHMARK(BM_OpensslSServerSClient1GiB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
