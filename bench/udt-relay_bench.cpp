// The connection relay beside its named peers on loopback: bytes uploaded
// through the relay (local TCP -> UDT -> stand-in NAS end -> TCP sink) for
// one and five sessions, beside direct TCP to the same sink and plain
// libudt with the relay's socket options (and with UDT's own congestion
// control and the earlier buffers); the round trip that a 100-byte request
// adds through the relay beside direct TCP; and the CPU an idle relay
// takes beside an idle plain libudt connection.
// Under netem: bench/udt-relay-netem.sh runs this program in a network
// namespace of its own whose loopback delays and drops packets.
#include <benchmark/benchmark.h>
#include <udt/udt.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/libpunch/punch-socket.h"
#include "client/libpunch/testing/punch-rig.h"
#include "lib/platform/socket.h"

namespace {

namespace ss = platform::sockets;
constexpr size_t kUploadBytes = size_t{8} << 20;

bool SendAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const long w = ss::Send(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool RecvAll(int fd, char* p, size_t n) {
  while (n > 0) {
    const long r = ss::Receive(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// The target behind the NAS end: a connection that starts with 'S' and an
// 8-byte count is a sink that answers one byte after the count; one that
// starts with 'E' is an echo.
class Target {
 public:
  Target() {
    int port = 0;
    listener_ = ss::ListenLoopback(ss::Family::kIPv4, &port);
    port_ = static_cast<uint16_t>(port);
    std::thread([this] {
      for (;;) {
        const int fd = ss::Accept(listener_);
        if (fd < 0) return;
        std::thread([fd] {
          char mode = 0;
          if (!RecvAll(fd, &mode, 1)) return (void)ss::Close(fd);
          std::vector<char> buf(65536);
          if (mode == 'S') {
            uint64_t count = 0;
            if (!RecvAll(fd, reinterpret_cast<char*>(&count), sizeof count)) return (void)ss::Close(fd);
            while (count > 0) {
              const long r = ss::Receive(fd, buf.data(), std::min<uint64_t>(count, buf.size()));
              if (r <= 0) return (void)ss::Close(fd);
              count -= static_cast<uint64_t>(r);
            }
            (void)SendAll(fd, "k", 1);
          } else {
            for (;;) {
              const long r = ss::Receive(fd, buf.data(), buf.size());
              if (r <= 0 || !SendAll(fd, buf.data(), static_cast<size_t>(r))) break;
            }
          }
          ss::Close(fd);
        }).detach();
      }
    }).detach();
  }
  uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
};

Target& TheTarget() {
  static Target* target = new Target();
  return *target;
}

// One punched relay to the target for the whole run.
libpunchtest::Relay& TheRelay() {
  static libpunchtest::Relay* relay = new libpunchtest::Relay(TheTarget().port());
  return *relay;
}

bool Upload(int fd, size_t bytes) {
  static const std::vector<char> block(65536, 'u');
  const uint64_t count = bytes;
  if (!SendAll(fd, "S", 1) || !SendAll(fd, reinterpret_cast<const char*>(&count), sizeof count)) return false;
  while (bytes > 0) {
    const size_t n = std::min(bytes, block.size());
    if (!SendAll(fd, block.data(), n)) return false;
    bytes -= n;
  }
  char ack;
  return RecvAll(fd, &ack, 1);
}

void RunUploads(benchmark::State& state, int port) {
  const int sessions = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < sessions; ++i) {
      threads.emplace_back([&] {
        const int fd = ss::ConnectBlocking("127.0.0.1", port);
        if (fd < 0 || !Upload(fd, kUploadBytes)) ++failed;
        ss::Close(fd);
      });
    }
    for (std::thread& t : threads) t.join();
    if (failed > 0) state.SkipWithError("an upload failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * sessions * static_cast<int64_t>(kUploadBytes));
}

void BM_RelayUpload(benchmark::State& state) {
  if (!TheRelay().ok) return state.SkipWithError("no punch");
  RunUploads(state, TheRelay().port);
}
BENCHMARK(BM_RelayUpload)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectTcpUpload(benchmark::State& state) { RunUploads(state, TheTarget().port()); }
BENCHMARK(BM_DirectTcpUpload)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// A UDT socket bound to a free port with UDT's own congestion control and
// the buffers the relay had before (UDP 96,000 and UDT 192,000 bytes).
int UdtWithOwnControl(bool listen) {
  const int u = UDT::socket(AF_INET, SOCK_STREAM, 0);
  const int mss = LibPunch::kUdtMssBytes, udp = 96000, udt = 192000;
  UDT::setsockopt(u, 0, UDT_MSS, &mss, sizeof mss);
  UDT::setsockopt(u, 0, UDP_SNDBUF, &udp, sizeof udp);
  UDT::setsockopt(u, 0, UDP_RCVBUF, &udp, sizeof udp);
  UDT::setsockopt(u, 0, UDT_SNDBUF, &udt, sizeof udt);
  UDT::setsockopt(u, 0, UDT_RCVBUF, &udt, sizeof udt);
  if (listen) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    UDT::bind(u, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    UDT::listen(u, 64);
  }
  return u;
}

// Plain libudt, one connection (made blocking): with the relay's options
// (own_control:0), and with UDT's own congestion control and the earlier
// buffers (own_control:1), which moved 2 to 3 MiB/s on loopback.
void BM_PlainUdtUpload(benchmark::State& state) {
  UDT::startup();
  const bool own_control = state.range(0) != 0;
  const int listener = own_control ? UdtWithOwnControl(true) : LibPunch::Socket::create_udt_listen_socket(0);
  sockaddr_in sa{};
  int len = sizeof sa;
  UDT::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
  const bool yes = true;
  UDT::setsockopt(listener, 0, UDT_RCVSYN, &yes, sizeof yes);
  std::thread server([&] {
    const int u = UDT::accept(listener, nullptr, nullptr);
    UDT::setsockopt(u, 0, UDT_RCVSYN, &yes, sizeof yes);
    UDT::setsockopt(u, 0, UDT_SNDSYN, &yes, sizeof yes);
    std::vector<char> buf(65536);
    for (;;) {
      size_t left = kUploadBytes;
      while (left > 0) {
        const int r = UDT::recv(u, buf.data(), static_cast<int>(std::min(left, buf.size())), 0);
        if (r <= 0) return (void)UDT::close(u);
        left -= static_cast<size_t>(r);
      }
      if (UDT::send(u, "k", 1, 0) != 1) break;
    }
    UDT::close(u);
  });
  const int client = own_control ? UdtWithOwnControl(false) : LibPunch::Socket::create_udt_socket(false);
  UDT::setsockopt(client, 0, UDT_RCVSYN, &yes, sizeof yes);
  UDT::setsockopt(client, 0, UDT_SNDSYN, &yes, sizeof yes);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (UDT::connect(client, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == UDT::ERROR) {
    state.SkipWithError("no UDT connection");
  } else {
    std::vector<char> block(65536, 'u');
    for (auto _ : state) {
      size_t left = kUploadBytes;
      while (left > 0) {
        const int w = UDT::send(client, block.data(), static_cast<int>(std::min(left, block.size())), 0);
        if (w <= 0) break;
        left -= static_cast<size_t>(w);
      }
      char ack;
      if (UDT::recv(client, &ack, 1, 0) != 1) state.SkipWithError("no ack");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kUploadBytes));
  }
  UDT::close(client);
  server.join();
  UDT::close(listener);
}
BENCHMARK(BM_PlainUdtUpload)->ArgName("own_control")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The process's CPU while a punched relay (both ends in this process) has
// nothing to carry, per second of wall time; run it alone
// (--benchmark_filter=BM_RelayIdleCpu), beside BM_PlainUdtIdleCpu alone,
// the same for one idle connection of plain libudt.
double ProcessCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void MeasureIdle(benchmark::State& state) {
  double cpu_ms = 0, wall_s = 0;
  for (auto _ : state) {
    const double before = ProcessCpuMs();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    cpu_ms += ProcessCpuMs() - before;
    wall_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["cpu_ms_per_s"] = cpu_ms / wall_s;
}

void BM_RelayIdleCpu(benchmark::State& state) {
  if (!TheRelay().ok) return state.SkipWithError("no punch");
  // A session opened and closed, so that both loops have run.
  const int fd = ss::ConnectBlocking("127.0.0.1", TheRelay().port);
  ss::Close(fd);
  MeasureIdle(state);
}
BENCHMARK(BM_RelayIdleCpu)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainUdtIdleCpu(benchmark::State& state) {
  UDT::startup();
  const int listener = LibPunch::Socket::create_udt_listen_socket(0);
  sockaddr_in sa{};
  int len = sizeof sa;
  UDT::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
  const bool yes = true;
  UDT::setsockopt(listener, 0, UDT_RCVSYN, &yes, sizeof yes);
  int accepted = UDT::INVALID_SOCK;
  std::thread server([&] { accepted = UDT::accept(listener, nullptr, nullptr); });
  const int client = LibPunch::Socket::create_udt_socket(false);
  UDT::setsockopt(client, 0, UDT_SNDSYN, &yes, sizeof yes);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = UDT::connect(client, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != UDT::ERROR;
  server.join();
  if (!connected || accepted == UDT::INVALID_SOCK) {
    state.SkipWithError("no UDT connection");
  } else {
    MeasureIdle(state);
  }
  UDT::close(client);
  UDT::close(accepted);
  UDT::close(listener);
}
BENCHMARK(BM_PlainUdtIdleCpu)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void RunRoundTrips(benchmark::State& state, int port) {
  const int fd = ss::ConnectBlocking("127.0.0.1", port);
  char request[100], reply[100];
  std::memset(request, 'r', sizeof request);
  if (fd < 0 || !SendAll(fd, "E", 1)) return state.SkipWithError("no connection");
  for (auto _ : state) {
    if (!SendAll(fd, request, sizeof request) || !RecvAll(fd, reply, sizeof reply)) {
      state.SkipWithError("round trip failed");
      break;
    }
  }
  ss::Close(fd);
}

void BM_RelayRoundTrip100Bytes(benchmark::State& state) {
  if (!TheRelay().ok) return state.SkipWithError("no punch");
  RunRoundTrips(state, TheRelay().port);
}
BENCHMARK(BM_RelayRoundTrip100Bytes)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DirectTcpRoundTrip100Bytes(benchmark::State& state) { RunRoundTrips(state, TheTarget().port()); }
BENCHMARK(BM_DirectTcpRoundTrip100Bytes)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The punch itself: relay service, echo servers and NAS end on loopback.
void BM_LoopbackPunch(benchmark::State& state) {
  for (auto _ : state) {
    libpunchtest::Relay relay(TheTarget().port());
    if (!relay.ok) {
      state.SkipWithError("no punch");
      break;
    }
    state.SetIterationTime(static_cast<double>(relay.run.PunchMs()) / 1000.0);
  }
}
BENCHMARK(BM_LoopbackPunch)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
