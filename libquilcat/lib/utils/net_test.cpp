#include "libquilcat/lib/utils/net.h"

#include <gtest/gtest.h>

#include <vector>

#include "libquilcat/lib/utils/elapsed-timer.h"

namespace {

TEST(NetTest, ParsesIPv4WithOptionalPort) {
  struct Case { const char* name; const char* text; bool ok; std::vector<unsigned> ip; int port; };
  const Case kCases[] = {
      {"plain address", "192.168.1.2", true, {192, 168, 1, 2}, -1},
      {"with port", "192.168.1.2:443", true, {192, 168, 1, 2}, 443},
      {"port zero", "10.0.0.1:0", true, {10, 0, 0, 1}, 0},
      {"highest port", "1.2.3.4:65535", true, {1, 2, 3, 4}, 65535},
      {"port too large", "192.168.1.2:65536", false, {}, 0},
      {"junk after port", "192.168.1.2:443x", false, {}, 0},
      {"number above 255", "256.1.1.1", false, {}, 0},
      {"three numbers", "1.2.3", false, {}, 0},
      {"junk after address", "1.2.3.4x", false, {}, 0},
      {"empty port", "1.2.3.4:", false, {}, 0},
      {"negative port", "1.2.3.4:-1", false, {}, 0},
      {"host name", "nas.example", false, {}, 0},
      {"empty text", "", false, {}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    unsigned ip[4] = {};
    int port = 12345;
    ASSERT_EQ(cat::Net::ParseIPv4(c.text, ip, &port), c.ok ? 0 : -1);
    EXPECT_EQ(cat::Net::IsIPv4(c.text), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(std::vector<unsigned>(ip, ip + 4), c.ip);
    EXPECT_EQ(port, c.port);
  }
}

TEST(NetTest, ParsesIPv6Forms) {
  struct Case { const char* name; const char* text; bool ok; std::vector<unsigned> ip; int port; };
  const Case kCases[] = {
      {"link local", "fe80::1", true, {0xfe80, 0, 0, 0, 0, 0, 0, 1}, -1},
      {"loopback", "::1", true, {0, 0, 0, 0, 0, 0, 0, 1}, -1},
      {"trailing gap", "2001:db8::", true, {0x2001, 0xdb8, 0, 0, 0, 0, 0, 0}, -1},
      {"bracketed", "[::1]", true, {0, 0, 0, 0, 0, 0, 0, 1}, -1},
      {"bracketed with port", "[2001:db8::1]:8080", true, {0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}, 8080},
      {"embedded IPv4", "::ffff:192.168.0.1", true, {0, 0, 0, 0, 0, 0xffff, 0xc0a8, 1}, -1},
      {"embedded IPv4 bracketed with port", "[::ffff:10.0.0.1]:80", true,
       {0, 0, 0, 0, 0, 0xffff, 0x0a00, 1}, 80},
      {"full eight groups upper case", "2001:DB8:0:0:0:0:0:ABCD", true,
       {0x2001, 0xdb8, 0, 0, 0, 0, 0, 0xabcd}, -1},
      {"double colon alone", "::", false, {}, 0},
      {"two gaps", "1::2::3", false, {}, 0},
      {"group too long", "12345::1", false, {}, 0},
      {"too few groups", "1:2:3", false, {}, 0},
      {"too many groups", "1:2:3:4:5:6:7:8:9", false, {}, 0},
      {"eight groups and a gap", "1:2:3:4:5:6:7:8::", false, {}, 0},
      {"IPv4 is not IPv6", "1.2.3.4", false, {}, 0},
      {"bad port", "[::1]:99999", false, {}, 0},
      {"junk after bracket", "[::1]x", false, {}, 0},
      {"unclosed bracket", "[::1", false, {}, 0},
      {"trailing single colon", "1:2:3:4:5:6:7:", false, {}, 0},
      {"port without brackets", "::1:80x", false, {}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    unsigned ip[8] = {};
    int port = 12345;
    ASSERT_EQ(cat::Net::ParseIPv6(c.text, ip, &port), c.ok ? 0 : -1);
    EXPECT_EQ(cat::Net::IsIPv6(c.text), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(std::vector<unsigned>(ip, ip + 8), c.ip);
    EXPECT_EQ(port, c.port);
  }
}

TEST(NetTest, TellsPrivateAddresses) {
  struct Case { const char* text; bool local; };
  const Case kV4[] = {
      {"10.1.2.3", true},    {"172.31.0.1", true},  {"192.168.0.1", true}, {"172.16.0.0", true},
      {"172.32.0.1", false}, {"172.15.0.1", false}, {"192.169.0.1", false}, {"100.64.0.1", false},
  };
  for (const Case& c : kV4) {
    SCOPED_TRACE(c.text);
    unsigned ip[4];
    int port;
    ASSERT_EQ(cat::Net::ParseIPv4(c.text, ip, &port), 0);
    EXPECT_EQ(cat::Net::IsLocalAddressv4(ip), c.local);
  }
  const Case kV6[] = {{"fd00::1", true}, {"fc00::1", true}, {"fe80::1", false}, {"fe00::1", false}};
  for (const Case& c : kV6) {
    SCOPED_TRACE(c.text);
    unsigned ip[8];
    int port;
    ASSERT_EQ(cat::Net::ParseIPv6(c.text, ip, &port), 0);
    EXPECT_EQ(cat::Net::IsLocalAddressv6(ip), c.local);
  }
}

TEST(ElapsedTimerTest, NeverStartedIsMinusOne) {
  cat::ElapsedTimer timer;
  EXPECT_EQ(timer.usElapsed(), -1);
  timer.start();
  EXPECT_GE(timer.usElapsed(), 0);
}

}  // namespace
