// Loopback throughput of a 1 GiB file over the plain channel (sent from a
// mapped window of the file) and over TLS, beside `openssl s_client` to
// `openssl s_server` and `openssl speed -evp aes-128-gcm` on one core; and
// the accuracy of the byte-rate limiter at 1 and 10 MB/s over 10 s.
//
// The plain path's reference is raw loopback write/read of 1 MiB buffers
// (BM_RawLoopbackWriteRead1GiB); the ways a file can reach a socket on
// this kernel are measured beside it (BM_FileSendCandidate: sendfile in
// pieces of 512 KiB to 16 MiB, splice through a pipe, read into a reused
// buffer and write, write straight from a read-only mapping of the file),
// to keep the fastest in the channel. Run pairs
// interleaved with bench/interleave.sh.
//
// Goals: the plain path reaches at least 80% of the raw write/read figure;
// the TLS path is at least as fast as s_client to s_server and reaches 80%
// of the AES-128-GCM figure; the limiter stays within 5% of its rate. Each
// result carries its figure as a counter ("bytes_per_second", "rate_error").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "lib/channel/channel.h"
#include "lib/platform/clock.h"
#include "lib/platform/fs.h"
#include "lib/platform/socket.h"
#include "lib/platform/testing/child-process.h"
#include "lib/scope-guard.h"
#include "libquilcat/lib/bio/testing/test-certificates.h"
#include "libquilcat/lib/io/socket.h"

namespace {

namespace sk = platform::sockets;
namespace pf = platform;

constexpr uint64_t kFileBytes = 1ull << 30;   // 1 GiB
constexpr size_t kReadChunk = 1 << 20;

// A 1 GiB source file of written (not sparse) pages on the memory file
// system, made once, so that the figures are those of the channel and not
// of the disk or of page-cache read-ahead.
const std::string& SourceFile() {
  static const std::string path = [] {
    const std::string p = "/dev/shm/larkspan-channel-bench.bin";
    const int fd = pf::OpenForReceiving(p, false);
    if (fd >= 0 && pf::SizeOfFd(fd) != static_cast<int64_t>(kFileBytes)) {
      std::string block(1 << 20, '\0');
      for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
      (void)pf::TruncateFd(fd, 0);
      for (uint64_t done = 0; done < kFileBytes; done += block.size()) {
        if (pf::WriteFd(fd, block.data(), block.size()) != static_cast<long>(block.size())) break;
      }
    }
    if (fd >= 0) (void)pf::CloseFd(fd);
    return p;
  }();
  return path;
}

struct Pair {
  Pair() : client(81920), server(81920) {
    int port = 0;
    listener = sk::ListenLoopback(sk::Family::kIPv4, &port);
    ok = client.Open("127.0.0.1", port) == 0;
    const int accepted = sk::Accept(listener);
    ok = ok && server.Open(accepted, true) == 0;
  }
  ~Pair() { sk::Close(listener); }
  Channel client;
  Channel server;
  int listener = -1;
  bool ok = false;
};

// The test certificates, made once and installed as the channels' own;
// null when they cannot be made.
const cat::testing::TestCertificates* Certificates() {
  static const cat::testing::TestCertificates* certs = [] {
    auto* made = new cat::testing::TestCertificates;
    if (!made->Make("/tmp")) return static_cast<cat::testing::TestCertificates*>(nullptr);
    Channel::SetCERTPath(made->cn_cert);
    Channel::SetPriKeyPath(made->key);
    Channel::SetVerifyCAPath(ustring(made->ca));
    return made;
  }();
  return certs;
}

void Transfer(benchmark::State& state, bool tls) {
  if (tls && Certificates() == nullptr) {
    state.SkipWithError("cannot make certificates");
    return;
  }
  for (auto _ : state) {
    Pair pair;
    if (!pair.ok) {
      state.SkipWithError("no loopback pair");
      return;
    }
    if (tls) {
      pair.client.SetAllowUntrust(false);
      pair.client.SetSSLHostname("nas.test");
      int client_rc = -1;
      std::thread handshake([&] { client_rc = pair.client.ConvertToSSLChannel(false); });
      const int server_rc = pair.server.ConvertToSSLChannel(true);
      handshake.join();
      if (client_rc != 0 || server_rc != 0) {
        state.SkipWithError("TLS conversion failed");
        return;
      }
    }
    const int fd = pf::OpenForRead(SourceFile());
    int send_rc = -1;
    std::thread sender([&] {
      send_rc = pair.client.Sendfile(fd, 0, kFileBytes, nullptr);
      (void)pair.client.FlushWrite(0);
    });
    std::unique_ptr<char[]> sink(new char[kReadChunk]);
    uint64_t got = 0;
    while (got < kFileBytes) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kReadChunk, kFileBytes - got));
      if (pair.server.Read(sink.get(), n) != 0) break;
      got += n;
    }
    sender.join();
    (void)pf::CloseFd(fd);
    if (send_rc != 0 || got != kFileBytes) state.SkipWithError("transfer failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void BM_PlainChannelFile1GiB(benchmark::State& state) { Transfer(state, false); }

// The loopback's own figure: the kernel file send into a plain receive
// loop, without the channel, for the "saturates loopback" comparison.
void BM_RawLoopbackSendfile1GiB(benchmark::State& state) {
  for (auto _ : state) {
    int port = 0;
    const int listener = sk::ListenLoopback(sk::Family::kIPv4, &port);
    const int client = cat::Socket::connectIPv4("127.0.0.1", port, 5, nullptr);
    const int server = sk::Accept(listener);
    (void)sk::SetNonBlocking(client, false);
    const int fd = pf::OpenForRead(SourceFile());
    std::thread sender([&] { (void)sk::SendFile(client, fd, 0, kFileBytes); });
    std::unique_ptr<char[]> sink(new char[kReadChunk]);
    uint64_t got = 0;
    while (got < kFileBytes) {
      const long n = sk::Receive(server, sink.get(), kReadChunk);
      if (n <= 0) break;
      got += static_cast<uint64_t>(n);
    }
    sender.join();
    (void)pf::CloseFd(fd);
    sk::Close(client);
    sk::Close(server);
    sk::Close(listener);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
void BM_TlsChannelFile1GiB(benchmark::State& state) { Transfer(state, true); }

// A blocking loopback pair with a receiver that drains `total` bytes in
// 1 MiB reads while `send(client)` runs on the calling thread.
template <typename SendFn>
bool RawTransfer(uint64_t total, SendFn send) {
  int port = 0;
  const int listener = sk::ListenLoopback(sk::Family::kIPv4, &port);
  const int client = cat::Socket::connectIPv4("127.0.0.1", port, 5, nullptr);
  const int server = sk::Accept(listener);
  (void)sk::SetNonBlocking(client, false);
  (void)sk::SetNonBlocking(server, false);
  uint64_t got = 0;
  std::thread receiver([&] {
    std::unique_ptr<char[]> sink(new char[kReadChunk]);
    while (got < total) {
      const long n = sk::Receive(server, sink.get(), kReadChunk);
      if (n <= 0) break;
      got += static_cast<uint64_t>(n);
    }
  });
  const bool sent = send(client);
  receiver.join();
  sk::Close(client);
  sk::Close(server);
  sk::Close(listener);
  return sent && got == total;
}

// The reference: 1 MiB buffers written from memory, read into memory.
void BM_RawLoopbackWriteRead1GiB(benchmark::State& state) {
  std::unique_ptr<char[]> block(new char[kReadChunk]());
  for (auto _ : state) {
    const bool ok = RawTransfer(kFileBytes, [&](int socket) {
      for (uint64_t done = 0; done < kFileBytes;) {
        const long n = sk::Send(socket, block.get(), kReadChunk);
        if (n <= 0) return false;
        done += static_cast<uint64_t>(n);
      }
      return true;
    });
    if (!ok) state.SkipWithError("transfer failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

enum Candidate { kSendfile, kSplice, kReadWrite, kMapWrite };

// One way of sending the 1 GiB file, with pieces of state.range(1) bytes.
void BM_FileSendCandidate(benchmark::State& state) {
  const auto how = static_cast<Candidate>(state.range(0));
  const size_t piece = static_cast<size_t>(state.range(1));
  std::unique_ptr<char[]> buffer(how == kReadWrite ? new char[piece] : nullptr);
  for (auto _ : state) {
    const int fd = pf::OpenForRead(SourceFile());
    const bool ok = RawTransfer(kFileBytes, [&](int socket) {
      uint64_t done = 0;
      if (how == kSendfile) {
        while (done < kFileBytes) {
          off_t at = static_cast<off_t>(done);
          const ssize_t n = ::sendfile(socket, fd, &at, std::min<uint64_t>(piece, kFileBytes - done));
          if (n <= 0) return false;
          done += static_cast<uint64_t>(n);
        }
      } else if (how == kSplice) {
        int pipe_fds[2];
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
        (void)::fcntl(pipe_fds[1], F_SETPIPE_SZ, static_cast<int>(piece));
        bool good = true;
        while (good && done < kFileBytes) {
          loff_t at = static_cast<loff_t>(done);
          const ssize_t in = ::splice(fd, &at, pipe_fds[1], nullptr, std::min<uint64_t>(piece, kFileBytes - done),
                                      SPLICE_F_MOVE);
          if (in <= 0) { good = false; break; }
          for (ssize_t left = in; left > 0;) {
            const ssize_t out = ::splice(pipe_fds[0], nullptr, socket, nullptr, static_cast<size_t>(left),
                                         SPLICE_F_MOVE | SPLICE_F_MORE);
            if (out <= 0) { good = false; break; }
            left -= out;
          }
          done += static_cast<uint64_t>(in);
        }
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return good;
      } else if (how == kMapWrite) {
        // The file mapped read-only, its pages written to the socket
        // straight from the mapping: one copy on the sending side.
        void* mapped = ::mmap(nullptr, kFileBytes, PROT_READ, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) return false;
        (void)::madvise(mapped, kFileBytes, MADV_SEQUENTIAL);
        const char* bytes = static_cast<const char*>(mapped);
        bool good = true;
        while (good && done < kFileBytes) {
          const long n = sk::Send(socket, bytes + done, std::min<uint64_t>(piece, kFileBytes - done));
          if (n <= 0) good = false;
          else done += static_cast<uint64_t>(n);
        }
        ::munmap(mapped, kFileBytes);
        return good;
      } else {
        while (done < kFileBytes) {
          const ssize_t in = ::pread(fd, buffer.get(), std::min<uint64_t>(piece, kFileBytes - done),
                                     static_cast<off_t>(done));
          if (in <= 0) return false;
          for (ssize_t put = 0; put < in;) {
            const long n = sk::Send(socket, buffer.get() + put, static_cast<size_t>(in - put));
            if (n <= 0) return false;
            put += n;
          }
          done += static_cast<uint64_t>(in);
        }
      }
      return true;
    });
    (void)pf::CloseFd(fd);
    if (!ok) state.SkipWithError("transfer failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

// The TLS channel's peer figure: `openssl s_client` sends the same 1 GiB
// file (read from standard input) to `openssl s_server` on loopback, both
// with the same certificate and their default protocol and cipher, timed
// over the client's run (handshake included, as in BM_TlsChannelFile1GiB).
// The client ends once its last record is in the socket: the few MiB the
// kernel still buffers then are under 1% of the file.
void BM_OpensslSClientToSServer1GiB(benchmark::State& state) {
  const cat::testing::TestCertificates* certs = Certificates();
  if (certs == nullptr) {
    state.SkipWithError("cannot make certificates");
    return;
  }
  (void)SourceFile();
  for (auto _ : state) {
    int port = 0;
    const int probe = sk::ListenLoopback(sk::Family::kIPv4, &port);
    sk::Close(probe);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    // s_server stops at the end of its standard input: a FIFO that this
    // process holds open (read-write, so that opening it never blocks).
    char folder[] = "/tmp/larkspan-s_server-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
      state.SkipWithError("no temporary folder");
      return;
    }
    const std::string fifo = std::string(folder) + "/stdin";
    const int held = mkfifo(fifo.c_str(), 0600) == 0 ? open(fifo.c_str(), O_RDWR | O_CLOEXEC) : -1;
    platform::testing::ChildProcess server;
    if (held < 0 || !server.Start("openssl s_server -quiet -accept " + address + " -cert " + certs->cn_cert +
                                  " -key " + certs->key + " < " + fifo + " > /dev/null")) {
      state.SkipWithError("cannot start openssl s_server");
      return;
    }
    larkspan::ScopeGuard cleanup([&] {
      close(held);
      unlink(fifo.c_str());
      rmdir(folder);
    });
    // Until it listens (it drops the probe and goes on accepting).
    bool up = false;
    for (int attempt = 0; attempt < 500 && !up; ++attempt) {
      const int probe_client = cat::Socket::connectIPv4("127.0.0.1", port, 1, nullptr);
      up = probe_client >= 0;
      if (up) {
        sk::Close(probe_client);
      } else {
        usleep(10000);
      }
    }
    if (!up) {
      state.SkipWithError("openssl s_server does not listen");
      return;
    }
    const uint64_t started_ms = platform::MonotonicMs();
    // -nocommands: a line of the file that starts with Q must not end the
    // connection.
    const int client = std::system(("openssl s_client -quiet -nocommands -no_ign_eof -connect " + address + " < " +
                                    SourceFile() + " > /dev/null 2>&1").c_str());
    state.SetIterationTime(static_cast<double>(platform::MonotonicMs() - started_ms) / 1000.0);
    if (client != 0) state.SkipWithError("openssl s_client failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

// `openssl speed -evp aes-128-gcm` on one core, 16 KiB blocks (the TLS
// record size), as the reference figure for the TLS path.
void BM_OpensslSpeedAes128Gcm(benchmark::State& state) {
  double bytes_per_second = 0;
  for (auto _ : state) {
    const std::string out = platform::testing::RunAndCapture(
        "openssl speed -evp aes-128-gcm -seconds 2 -bytes 16384 -mr 2>/dev/null");
    // "+F:<n>:<name>:<bytes/s for the size>"
    const size_t at = out.find("+F:");
    if (at == std::string::npos) {
      state.SkipWithError("no openssl speed output");
      return;
    }
    const size_t last = out.find_last_of(':', out.find('\n', at));
    bytes_per_second = std::strtod(out.c_str() + last + 1, nullptr);   // bytes/s in -mr form
  }
  state.counters["bytes_per_second"] = bytes_per_second;
}

class FixedRate : public cat::BandwidthConfig {
 public:
  explicit FixedRate(uint64_t rate) : rate_(rate) {}
  uint64_t getReadBytesPerSecond() override { return NO_LIMIT; }
  uint64_t getWriteBytesPerSecond() override { return rate_; }
  void returnReadSpeed() override {}
  void returnWriteSpeed() override {}

 private:
  uint64_t rate_;
};

// Writes through a channel limited to state.range(0) bytes per second for
// 10 s and reports the relative error of the achieved rate.
void BM_RateLimiterAccuracy(benchmark::State& state) {
  const uint64_t rate = static_cast<uint64_t>(state.range(0));
  double error = 0;
  for (auto _ : state) {
    Pair pair;
    pair.client.SetBandwidthConfig(std::make_unique<FixedRate>(rate));
    // The adopted side is non-blocking; drain it with blocking receives.
    (void)sk::SetNonBlocking(pair.server.GetFd(), false);
    std::thread drain([&] {
      std::unique_ptr<char[]> sink(new char[65536]);
      while (sk::Receive(pair.server.GetFd(), sink.get(), 65536) > 0) {
      }
    });
    const std::string block(65536, 'r');
    const int64_t start = platform::MonotonicMs();
    uint64_t sent = 0;
    while (platform::MonotonicMs() - start < 10000) {
      if (pair.client.Write(block.data(), block.size()) != 0) break;
      sent += block.size();
    }
    (void)pair.client.FlushWrite(0);
    const double seconds = (platform::MonotonicMs() - start) / 1000.0;
    pair.client.Close();
    drain.join();
    error = (sent / seconds - static_cast<double>(rate)) / static_cast<double>(rate);
  }
  state.counters["rate_error"] = error;
}

}  // namespace

BENCHMARK(BM_RawLoopbackSendfile1GiB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_RawLoopbackWriteRead1GiB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_FileSendCandidate)
    ->ArgNames({"how", "piece"})
    ->Args({kSendfile, 512 << 10})->Args({kSendfile, 4 << 20})->Args({kSendfile, 16 << 20})
    ->Args({kSplice, 1 << 20})->Args({kSplice, 4 << 20})
    ->Args({kReadWrite, 256 << 10})->Args({kReadWrite, 1 << 20})->Args({kReadWrite, 4 << 20})
    ->Args({kMapWrite, 256 << 10})->Args({kMapWrite, 1 << 20})->Args({kMapWrite, 4 << 20})
    ->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PlainChannelFile1GiB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_TlsChannelFile1GiB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_OpensslSClientToSServer1GiB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_OpensslSpeedAes128Gcm)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RateLimiterAccuracy)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)
    ->Iterations(1)->UseRealTime();
