// The echo record against OpenSSL's command-line cipher, and damaged
// records.
#include "client/libpunch/command.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace LibPunch {
namespace {

std::string RunShell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The key or IV text made by the openssl program: the 4-digit hex text of
// `random`, replaced `times` times by the first 16 hex digits of its MD5.
std::string OpensslChain(uint16_t random, int times) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", random);
  std::string t = text;
  for (int i = 0; i < times; ++i) t = RunShell("printf '%s' '" + t + "' | openssl dgst -md5 -r").substr(0, 16);
  return t;
}

std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

TEST(DataCryptoTest, EqualsOpensslEncForFixedFields) {
  LARKSPAN_REQUIRE_PROGRAM("openssl");
  struct Case {
    const char* name;
    uint16_t r1, r2, r3;
  };
  const Case kCases[] = {
      {"one hashing each", 0x0000, 0x1234, 0xbeef},
      {"sixteen key hashings, one IV hashing", 0x000f, 0x0001, 0x7fff},
      {"sixteen hashings each", 0x00ff, 0xffff, 0x0000},
      {"high bits of random1 ignored", 0xab37, 0x0a0b, 0x0c0d},
  };
  larkspan::testing::TempDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string plain(kCommandDataBytes, '\0');
    for (int i = 0; i < kCommandDataBytes; ++i) plain[i] = static_cast<char>(i * 7 + c.r2);
    const std::string in = dir.path() + "/plain", out = dir.path() + "/cipher";
    std::ofstream(in, std::ios::binary) << plain;
    const std::string key = OpensslChain(c.r2, (c.r1 & 15) + 1);
    const std::string iv = OpensslChain(c.r3, ((c.r1 & 255) >> 4) + 1);
    ASSERT_EQ(key.size(), 16u);
    RunShell("openssl enc -aes-128-cbc -K " + Hex(key) + " -iv " + Hex(iv) + " -in " + in + " -out " + out);
    std::ifstream f(out, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(expected.size(), 144u);

    std::string data = plain;
    ASSERT_TRUE(DataCrypto(data.data(), c.r1, c.r2, c.r3, 1));
    EXPECT_EQ(Hex(data), Hex(expected.substr(0, 128)));

    // Back again: the dropped padding block costs the last 16 bytes.
    ASSERT_TRUE(DataCrypto(data.data(), c.r1, c.r2, c.r3, 0));
    EXPECT_EQ(data.substr(0, 112), plain.substr(0, 112));
    EXPECT_EQ(data.substr(112), std::string(16, '\0'));
  }
}

TEST(DataCryptoTest, LastBlockWrittenOnlyWhenItsPaddingChecks) {
  std::string plain(kCommandDataBytes, 'a');
  plain[127] = 0x01;  // a valid one-byte padding
  std::string data = plain;
  ASSERT_TRUE(DataCrypto(data.data(), 3, 4, 5, 1));
  ASSERT_TRUE(DataCrypto(data.data(), 3, 4, 5, 0));
  EXPECT_EQ(data.substr(0, 127), plain.substr(0, 127));
  EXPECT_EQ(data[127], '\0');
}

TEST(GetMd5StringTest, FirstEightDigestBytesInLowerCaseHex) {
  char out[17];
  ASSERT_EQ(GetMd5String("abc", out), 0);
  EXPECT_STREQ(out, "900150983cd24fb0");  // MD5("abc") = 900150983cd24fb0d6963f7d28e17f72
  EXPECT_EQ(GetMd5String(nullptr, out), -1);
}

// Records made with a fixed generator, so that a damaged record's sum
// never meets the right one by chance.
class CommandRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)MyRand();  // seeds once; reseed for a fixed sequence
    std::srand(20261216);
  }
};

TEST_F(CommandRecordTest, RoundTripsThroughTheWire) {
  const std::string id = "nas-0042";
  command_t record;
  ASSERT_TRUE(CommandHandler::set(record, CMD_GET_PEER_ADDRESS, id.data(), static_cast<int>(id.size()),
                                  CMD_OPTION_PROTECTED));
  EXPECT_EQ(record.version, 2);
  EXPECT_EQ(ntohl(record.code), 1u);
  EXPECT_EQ(ntohs(record.length), id.size());
  EXPECT_NE(std::memcmp(record.data, id.data(), id.size()), 0) << "the data area travels protected";
  char wire[kCommandRecordBytes];
  std::memcpy(wire, &record, sizeof wire);
  command_t received;
  std::memcpy(&received, wire, sizeof received);
  ASSERT_TRUE(CommandHandler::get(received));
  EXPECT_EQ(std::string(received.data, received.length), id);
  EXPECT_EQ(received.code, 1u);
}

TEST_F(CommandRecordTest, RefusesDataLongerThanTheArea) {
  command_t record;
  std::memset(&record, 0x55, sizeof record);
  const std::string data(129, 'x');
  EXPECT_FALSE(CommandHandler::set(record, CMD_GET_PEER_ADDRESS, data.data(), 129, CMD_OPTION_PROTECTED));
  EXPECT_EQ(record.version, 0x55) << "a refused record stays as it was";
}

TEST_F(CommandRecordTest, EmptyRecordSumsTheHeaderOnly) {
  command_t record;
  ASSERT_TRUE(CommandHandler::set(record, CMD_GET_PEER_ADDRESS_ALT, nullptr, 0, CMD_OPTION_NONE));
  command_t r = record;
  CommandHandler::parse(r);
  EXPECT_EQ(r.check, static_cast<uint16_t>(2 + 0 + 2 + 0 + r.random1 + r.random2 + r.random3));
  EXPECT_TRUE(CommandHandler::get(record));
}

TEST_F(CommandRecordTest, ReplyWithLengthBeyond128IsRefused) {
  command_t record;
  ASSERT_TRUE(CommandHandler::set(record, CMD_GET_PEER_ADDRESS, "ab", 2, CMD_OPTION_NONE));
  record.length = htons(129);
  EXPECT_FALSE(CommandHandler::get(record));
}

TEST_F(CommandRecordTest, FlippedBytesFailTheCheckUnlessTheSumStays) {
  const std::string id = "server-id-of-thirty-two-bytes-xx";
  struct Case {
    const char* name;
    int offset;
    bool still_valid;
  };
  std::vector<Case> cases = {
      {"version", 0, false},
      {"reserved byte 1 is outside the sum", 1, true},
      {"reserved byte 3 is outside the sum", 3, true},
      {"code, top byte: a change of 2^24 keeps the low 16 bits", 4, true},
      {"code, second byte: a change of 2^16 keeps the low 16 bits", 5, true},
      {"code, third byte", 6, false},
      {"code, low byte", 7, false},
      {"length, high byte", 8, false},
      {"length, low byte", 9, false},
      {"check, high byte", 10, false},
      {"check, low byte", 11, false},
      {"option", 12, false},
      {"reserved byte 13 is outside the sum", 13, true},
      {"random1", 14, false},
      {"random1, low byte", 15, false},
      {"random2", 16, false},
      {"random2, low byte", 17, false},
      {"random3", 18, false},
      {"random3, low byte", 19, false},
  };
  for (int i = 0; i < static_cast<int>(id.size()); ++i) cases.push_back({"a used data byte", 20 + i, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at offset " + std::to_string(c.offset));
    command_t record;
    ASSERT_TRUE(CommandHandler::set(record, CMD_GET_PEER_ADDRESS, id.data(), static_cast<int>(id.size()),
                                    CMD_OPTION_PROTECTED));
    reinterpret_cast<unsigned char*>(&record)[c.offset] ^= 0x01;
    EXPECT_EQ(CommandHandler::get(record), c.still_valid);
  }
}

}  // namespace
}  // namespace LibPunch
