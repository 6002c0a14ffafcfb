// The tunnel token envelope: layout, round trip, refusals, and decryption
// by the openssl command line from the seed alone.
#include "libquiltunnelclient/quilcrypto.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libquiltunnelclient/quiltunnelclient.h"

namespace {

std::vector<uint8_t> Seal(const std::string& plain) {
  std::vector<uint8_t> env(QUILCryptoEncryptLength(plain.size()));
  const size_t n =
      QUILCryptoEncrypt(env.data(), env.size(), reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
  env.resize(n);
  return env;
}

uint32_t Be32(const std::vector<uint8_t>& v, size_t at) {
  return (static_cast<uint32_t>(v[at]) << 24) | (static_cast<uint32_t>(v[at + 1]) << 16) |
         (static_cast<uint32_t>(v[at + 2]) << 8) | v[at + 3];
}

TEST(QuilCrypto, EnvelopeLayoutForEachPlaintextLength) {
  struct Case {
    const char* name;
    size_t plain_len;
    uint32_t want_n;
  };
  const Case kCases[] = {
      {"empty plaintext is one padding block", 0, 8},
      {"one byte", 1, 8},
      {"seven bytes", 7, 8},
      {"a full block gains a block of padding", 8, 16},
      {"host of 8 and a 4-digit port", 13, 16},
      {"long", 100, 104},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> env = Seal(std::string(c.plain_len, 'p'));
    ASSERT_EQ(env.size(), c.want_n + 26);
    EXPECT_EQ(env[0], 0xFF);
    EXPECT_EQ(env[1], 0xFF);
    EXPECT_EQ(env[2], 0x00);
    EXPECT_EQ(env[3], 0x01);
    EXPECT_EQ(Be32(env, 20), c.want_n);
    EXPECT_LE(env.size(), QUILCryptoEncryptLength(c.plain_len));
  }
}

TEST(QuilCrypto, TwoEnvelopesOfOnePlaintextDiffer) {
  const std::vector<uint8_t> a = Seal("server.example:6690");
  const std::vector<uint8_t> b = Seal("server.example:6690");
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.begin() + 4), std::vector<uint8_t>(b.begin(), b.begin() + 4));
  EXPECT_EQ(Be32(a, 20), Be32(b, 20));
  struct Region {
    const char* name;
    size_t from, to;
  };
  const Region kRegions[] = {{"random bytes", 4, 10}, {"seed", 10, 14}, {"random bytes", 14, 20},
                             {"ciphertext", 24, a.size() - 2}};
  for (const Region& r : kRegions) {
    SCOPED_TRACE(r.name);
    EXPECT_NE(std::vector<uint8_t>(a.begin() + r.from, a.begin() + r.to),
              std::vector<uint8_t>(b.begin() + r.from, b.begin() + r.to));
  }
}

TEST(QuilCrypto, RoundTripsAndRefusesBrokenEnvelopes) {
  const std::string plain = "127.0.0.1:6690";
  const std::vector<uint8_t> good = Seal(plain);
  uint8_t out[256];
  ASSERT_EQ(QUILCryptoDecrypt(out, sizeof out, good.data(), good.size()), plain.size());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), plain.size()), plain);

  struct Case {
    const char* name;
    std::vector<uint8_t> env;
  };
  std::vector<uint8_t> marker = good, version = good, cut = good, odd = good;
  marker[0] = 0xFE;
  version[3] = 2;
  cut.resize(good.size() - 3);
  odd[23] = static_cast<uint8_t>(odd[23] + 1);  // N no longer a multiple of 8
  const Case kCases[] = {
      {"shorter than 27 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 26)},
      {"another marker", marker},
      {"version above 1", version},
      {"shorter than N + 26", cut},
      {"N not a multiple of 8", odd},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QUILCryptoDecrypt(out, sizeof out, c.env.data(), c.env.size()), 0u);
  }
  EXPECT_EQ(QUILCryptoDecrypt(out, 3, good.data(), good.size()), 0u) << "output too small";
  uint8_t small[10];
  EXPECT_EQ(QUILCryptoEncrypt(small, sizeof small, reinterpret_cast<const uint8_t*>("x"), 1), 0u);
}

TEST(QuilCrypto, Base64IsCutToTheBufferWithoutTerminator) {
  const uint8_t data[] = {1, 2, 3, 4, 5};
  char buf[16];
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(QUILCryptoBase64Encode(buf, sizeof buf, data, sizeof data), 8u);
  EXPECT_EQ(std::string(buf, 8), "AQIDBAU=");
  EXPECT_EQ(buf[8], '#');
  EXPECT_EQ(QUILCryptoBase64Encode(buf, 5, data, sizeof data), 5u);
  uint8_t back[8];
  EXPECT_EQ(QUILCryptoBase64Decode(back, sizeof back, "AQIDBAU=", 8), 5u);
  EXPECT_EQ(back[4], 5);
  EXPECT_EQ(QUILCryptoBase64Decode(back, 2, "AQIDBAU=", 8), 0u);
}

TEST(QuilCrypto, RequestTokenLengthForAnEightCharacterHost) {
  std::string request;
  ASSERT_TRUE(QUILTunnelBuildRequest("nas.test", 6690, &request));
  const std::string key = "X-AuthToken: ";
  const size_t at = request.find(key);
  ASSERT_NE(at, std::string::npos);
  const size_t end = request.find("\r\n", at);
  EXPECT_EQ(end - at - key.size(), 56u);
  EXPECT_EQ(request.rfind("GET /quil-tunnel HTTP/1.1\r\nHost: " + QUILTunnelGetHostName() +
                              "\r\nUpgrade: QuillmarTunnel\r\nX-Target-Host: nas.test\r\nX-Target-Port: 6690\r\n",
                          0),
            0u);
  EXPECT_EQ(request.substr(request.size() - 4), "\r\n\r\n");

  // A host that would not fit the request is refused rather than cut.
  struct Case {
    const char* name;
    size_t host_chars;
    bool want;
  };
  const Case kCases[] = {{"ordinary host", 200, true}, {"host past the request buffer", 700, false},
                         {"host past the token buffer", 1100, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string built;
    EXPECT_EQ(QUILTunnelBuildRequest(std::string(c.host_chars, 'h').c_str(), 443, &built), c.want);
    if (c.want) {
      EXPECT_LT(built.size(), 1024u);
    }
  }
}

// The relay service's side, by the openssl command line: key from the seed
// (SHA-1 and MD5 of seed * multiplier + addend), then des-ede3-cbc.
TEST(QuilCrypto, OpensslCommandLineDecryptsTheToken) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("larkspan-token-" + std::to_string(getpid()));
  fs::create_directories(dir);
  auto run = [](const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
  };
  auto write = [](const fs::path& path, const uint8_t* data, size_t size) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  };
  auto hex = [](const uint8_t* p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
      std::snprintf(b, sizeof b, "%02x", p[i]);
      s += b;
    }
    return s;
  };
  const QUILCryptoConstants c = QUILCryptoGetConstants();
  const std::string plains[] = {"127.0.0.1:6690", "nas.example.test:443", "a:1"};
  for (const std::string& plain : plains) {
    SCOPED_TRACE(plain);
    const std::vector<uint8_t> env = Seal(plain);
    const uint32_t mixed = Be32(env, 10) * c.seed_multiplier + c.seed_addend;
    const uint8_t mixed_be[4] = {static_cast<uint8_t>(mixed >> 24), static_cast<uint8_t>(mixed >> 16),
                                 static_cast<uint8_t>(mixed >> 8), static_cast<uint8_t>(mixed)};
    write(dir / "seed", mixed_be, 4);
    write(dir / "ct", env.data() + 24, Be32(env, 20));
    std::string sha1_hex = run("openssl dgst -sha1 -r " + (dir / "seed").string());
    std::string md5_hex = run("openssl dgst -md5 -r " + (dir / "seed").string());
    ASSERT_GE(sha1_hex.size(), 40u);
    ASSERT_GE(md5_hex.size(), 32u);
    const std::string key = (sha1_hex.substr(0, 40) + md5_hex.substr(0, 32)).substr(0, 48);
    const std::string got = run("openssl enc -d -des-ede3-cbc -K " + key + " -iv " + hex(c.iv.data(), 8) +
                                " -in " + (dir / "ct").string());
    EXPECT_EQ(got, plain);
  }
  fs::remove_all(dir);
}

}  // namespace
