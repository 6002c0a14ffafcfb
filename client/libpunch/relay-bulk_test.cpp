// Bulk data through the relay: five sessions of 100 MiB each to an echo
// port behind the stand-in NAS relay end. Long: the UDT settings of both
// relay ends hold a connection to a few MB/s.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "client/libpunch/testing/punch-rig.h"
#include "lib/platform/datagram.h"
#include "lib/platform/socket.h"

namespace LibPunch {
namespace {

using libpunchtest::Relay;
using libpunchtest::TcpEchoPort;
namespace ss = platform::sockets;
namespace dg = platform::datagrams;

constexpr int kStallMs = 120000;

struct Md5 {
  Md5() : ctx(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx, EVP_md5(), nullptr); }
  ~Md5() { EVP_MD_CTX_free(ctx); }
  void Add(const char* p, size_t n) { EVP_DigestUpdate(ctx, p, n); }
  std::string Hex() {
    unsigned char d[16];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, d, &len);
    std::string out;
    char two[3];
    for (unsigned i = 0; i < len; ++i) {
      std::snprintf(two, sizeof two, "%02x", d[i]);
      out += two;
    }
    return out;
  }
  EVP_MD_CTX* ctx;
};

TEST(RelayLoopTest, FiveConcurrentSessionsOf100MiBComeBackIntact) {
  TcpEchoPort echo_port;
  Relay relay(echo_port.port());
  ASSERT_TRUE(relay.ok);
  constexpr size_t kBytes = size_t{100} << 20;
  constexpr int kSessions = 5;
  std::vector<std::string> sent_md5(kSessions), back_md5(kSessions);
  std::vector<size_t> back_bytes(kSessions, 0);
  std::vector<std::thread> threads;
  const auto t0 = std::chrono::steady_clock::now();
  for (int s = 0; s < kSessions; ++s) {
    threads.emplace_back([&, s] {
      const int fd = relay.Connect();
      if (fd < 0) return;
      // A relay that stalls fails the case in two minutes, with the bytes
      // that came back, instead of hanging until CTest's ceiling.
      if (ss::SetSendTimeout(fd, int64_t{kStallMs} * 1000) != 0 || dg::SetReceiveTimeout(fd, kStallMs) != 0) {
        ss::Close(fd);
        return;
      }
      std::thread reader([&, fd] {
        Md5 md5;
        std::vector<char> buf(65536);
        while (back_bytes[s] < kBytes) {
          const long n = ss::Receive(fd, buf.data(), buf.size());
          if (n <= 0) break;
          md5.Add(buf.data(), static_cast<size_t>(n));
          back_bytes[s] += static_cast<size_t>(n);
        }
        back_md5[s] = md5.Hex();
      });
      Md5 md5;
      std::mt19937_64 rng(s + 1);
      std::vector<char> chunk;
      std::uniform_int_distribution<int> size_of(1, 200000);
      size_t done = 0;
      while (done < kBytes) {
        chunk.resize(std::min<size_t>(static_cast<size_t>(size_of(rng)), kBytes - done));
        for (size_t i = 0; i < chunk.size(); i += 8) {
          const uint64_t v = rng();
          std::memcpy(chunk.data() + i, &v, std::min<size_t>(8, chunk.size() - i));
        }
        size_t off = 0;
        while (off < chunk.size()) {
          const long n = ss::Send(fd, chunk.data() + off, chunk.size() - off);
          if (n <= 0) break;
          off += static_cast<size_t>(n);
        }
        if (off < chunk.size()) break;
        md5.Add(chunk.data(), chunk.size());
        done += chunk.size();
      }
      sent_md5[s] = md5.Hex();
      reader.join();
      ss::Close(fd);
    });
  }
  for (std::thread& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("[ relay ] 5 x 100 MiB echoed in %.1f s\n", seconds);
  for (int s = 0; s < kSessions; ++s) {
    SCOPED_TRACE("session " + std::to_string(s));
    EXPECT_EQ(back_bytes[s], kBytes);
    EXPECT_EQ(back_md5[s], sent_md5[s]);
  }
}

}  // namespace
}  // namespace LibPunch
