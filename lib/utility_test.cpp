#include "lib/utility.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>


#include "lib/platform/known-folders.h"
#include "lib/testing/peers.h"

namespace {

std::string Enc(const std::string& bytes) {
  auto out = SzBase64EncBuffer(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return out ? std::string(out.get()) : std::string("<null>");
}

TEST(Base64, EncodesGroupsWithPadding) {
  struct Case {
    const char* name;
    std::string in;
    const char* want;
  };
  const Case kCases[] = {
      {"empty", "", ""},
      {"three bytes", "abc", "YWJj"},
      {"two bytes", "ab", "YWI="},
      {"one byte", "a", "YQ=="},
      {"zero bytes are encoded", std::string("\0\0\x01", 3), "AAAB"},
      {"all alphabet ends", "\xfb\xff\xbf", "+/+/"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Enc(c.in), c.want);
  }
  EXPECT_EQ(SzBase64EncBuffer(nullptr, 3), nullptr);
  auto one_line = SzBase64EncOneLine(reinterpret_cast<const unsigned char*>("abc\0def"), 7);
  ASSERT_NE(one_line, nullptr);
  EXPECT_STREQ(one_line.get(), "YWJj") << "stops before a group that begins with a zero byte";
}

TEST(Base64, RefusesInputLongerThanItsBuffer) {
  std::string fits(kBase64MaxInputBytes, 'x');
  std::string too_long(kBase64MaxInputBytes + 1, 'x');
  std::string encoded = Enc(fits);
  EXPECT_EQ(encoded.size(), 3068u);
  EXPECT_EQ(Enc(too_long), "<null>");
  std::string stored;
  EXPECT_FALSE(SyncPassEnc(too_long, &stored));
  EXPECT_TRUE(stored.empty());
}

TEST(Base64, DecodesStrictly) {
  struct Case {
    const char* name;
    const char* text;
    size_t capacity;
    bool ok;
    std::string bytes;
  };
  const Case kCases[] = {
      {"empty text", "", 8, true, ""},
      {"one padded group", "YWI=", 8, true, "ab"},
      {"two pads", "YQ==", 8, true, "a"},
      {"full groups", "YWJjZGVm", 8, true, "abcdef"},
      {"group cut short keeps what it read", "YWI", 8, false, "ab"},
      {"one character", "Y", 8, false, ""},
      {"stray character after a group", "YWJjZ", 8, false, "abc"},
      {"padding in the middle", "YQ==YWJj", 8, false, "a"},
      {"third pad without fourth", "YQ=j", 8, false, "a"},
      {"blank is not accepted", "YW Jj", 8, false, "a"},
      {"line break is not accepted", "YWJj\n", 8, false, "abc"},
      {"output buffer too small", "YWJjZGVm", 4, false, "abcd"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> out(16, 0);
    size_t n = c.capacity;
    EXPECT_EQ(EncBase64Dec(c.text, std::string(c.text).size(), out.data(), &n), c.ok);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), n), c.bytes);
  }
  size_t n = 4;
  unsigned char out[4];
  EXPECT_FALSE(EncBase64Dec(nullptr, 4, out, &n));
}

// The reference: the openssl tool with the legacy provider. Its -K takes the
// cipher's default 16-byte key; Blowfish's key schedule repeats a key over
// its 72 bytes, so the 4-byte key written out four times is the same key.
std::string OpensslStoredForm(const std::string& password) {
  std::string in = platform::TempDir() + "/scrambler-input-" + std::to_string(getpid());
  {
    std::ofstream f(in, std::ios::binary);
    f << password;
  }
  std::string cmd =
      "openssl enc -bf-cfb -K 7E09C3A17E09C3A17E09C3A17E09C3A1 -iv 0000000000000000 "
      "-provider legacy -provider default -a -A -in '" + in + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  if (p != nullptr) {
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  std::remove(in.c_str());
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(SyncPass, MatchesOpensslBlowfishCfb) {
  LARKSPAN_REQUIRE_PROGRAM("openssl");
  const std::string kPasswords[] = {
      "secret", "p", "1234567", "12345678", "123456789", "p\xc3\xa4ssw\xc3\xb6rd", std::string(300, 'k'),
  };
  for (const std::string& pw : kPasswords) {
    SCOPED_TRACE(pw.size());
    std::string stored;
    ASSERT_TRUE(SyncPassEnc(pw, &stored));
    EXPECT_EQ(stored, OpensslStoredForm(pw));
    std::string back;
    SyncPassDec(stored, &back);
    EXPECT_EQ(back, pw);
  }
}

TEST(SyncPass, DecodesOnlyValidStoredForms) {
  struct Case {
    const char* name;
    std::string stored;
    std::string want;
  };
  const Case kCases[] = {
      {"known stored value", "42rgQLwy", "secret"},
      {"not Base64", "%%%%", ""},
      {"cut short", "42rgQLw", ""},
      {"empty", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string out = "previous";
    SyncPassDec(c.stored, &out);
    EXPECT_EQ(out, c.want);
  }
  std::string stored = "x";
  ASSERT_TRUE(SyncPassEnc("", &stored));
  EXPECT_EQ(stored, "");
}

TEST(SyncPass, KeyComesFromTheSetting) {
  struct Case {
    const char* name;
    const char* hex;
    bool accepted;
  };
  const Case kCases[] = {
      {"too short", "7E09C3", false},
      {"odd digits", "7E09C3A", false},
      {"not hex", "7E09C3AZ", false},
      {"too long", "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff00112233445566778899", false},
      {"other 8-byte key", "0011223344556677", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SetSyncPassKey(c.hex), c.accepted);
  }
  std::string stored;
  ASSERT_TRUE(SyncPassEnc("secret", &stored));
  EXPECT_NE(stored, "42rgQLwy");
  std::string back;
  SyncPassDec(stored, &back);
  EXPECT_EQ(back, "secret");
  ASSERT_TRUE(SetSyncPassKey(kDefaultSyncPassKeyHex));
  ASSERT_TRUE(SyncPassEnc("secret", &stored));
  EXPECT_EQ(stored, "42rgQLwy");
}

TEST(HashMD5, KnownDigests) {
  EXPECT_EQ(HashMD5(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(HashMD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(HashMD5(std::string("\0x", 2)).size(), 32u);
}

TEST(Conversions, Utf8AndNativeCodeSet) {
  struct Case {
    const char* name;
    std::string utf8;
    int want;
  };
  const Case kCases[] = {
      {"empty", "", 0},
      {"ascii", "hello", 0},
      {"accented", "caf\xc3\xa9", 0},
      {"outside the basic plane", "\xf0\x9f\x98\x80", 0},
      {"invalid bytes", "\xc3\x28", -1},
      {"does not fit the buffer", std::string(kConversionBufferUnits, 'a'), -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ustring out("unchanged");
    EXPECT_EQ(UTF8ToNativeStr(c.utf8, &out), c.want);
    if (c.want == 0) {
      EXPECT_EQ(std::string(out.c_str_utf8()), c.utf8);
      std::string back = "x";
      EXPECT_EQ(NativeStrToUTF8(out, &back), 0);
      EXPECT_EQ(back, c.utf8);
    } else {
      EXPECT_EQ(std::string(out.c_str_utf8()), "unchanged");
    }
  }
  ustring ascii;
  ASSERT_EQ(CodePageToNativeStr("plain", &ascii), 0);
  EXPECT_EQ(std::string(ascii.c_str_utf8()), "plain");
  std::string native;
  ASSERT_EQ(NativeStrToCodePage(ustring("plain"), &native), 0);
  EXPECT_EQ(native, "plain");
}

TEST(Names, ParseUserNameAndHostName) {
  struct Case {
    const char* name;
    const char* in;
    const char* user;
    const char* domain;
  };
  const Case kCases[] = {
      {"backslash", "OFFICE\\ann", "ann", "OFFICE"},
      {"slash wins over backslash", "a/b\\c", "b\\c", "a"},
      {"last slash", "x/y/z", "z", "x/y"},
      {"no separator", "ann", "ann", ""},
      {"separator at the end", "OFFICE\\", "", "OFFICE"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string user = c.in, domain = "old";
    ParseUsrName(&user, &domain);
    EXPECT_EQ(user, c.user);
    EXPECT_EQ(domain, c.domain);
  }
  std::string host;
  ASSERT_EQ(GetSysHostName(&host), 0);
  EXPECT_FALSE(host.empty());
  EXPECT_TRUE(SetFileHidden("/"));
  EXPECT_FALSE(SetFileHidden("/no/such/path/at/all"));
}

}  // namespace
