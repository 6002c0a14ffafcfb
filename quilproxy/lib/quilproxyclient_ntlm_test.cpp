// NTLM messages and hashes: known answers of the public NTLM protocol
// document (MS-NLMP 4.2: user "User", domain "Domain", password "Password",
// server challenge 0123456789abcdef, client challenge aa..aa, time 0), the
// byte layout of both messages, and the checks on the proxy's challenge.
#include "quilproxy/lib/quilproxyclient_ntlm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace QuilProxy::Ntlm {
namespace {

// Spaces may stand between pairs of digits, not inside one: "01 ab" gives {0x01, 0xab}. The loop
// needs two characters, so a lone last digit is dropped.
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

std::string ToHex(const uint8_t* p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}
std::string ToHex(const WipedBytes& w) { return ToHex(w.data(), w.size()); }
std::string ToHex(const std::vector<uint8_t>& v) { return ToHex(v.data(), v.size()); }

uint16_t Le16(const std::vector<uint8_t>& m, size_t at) { return static_cast<uint16_t>(m[at] | (m[at + 1] << 8)); }
uint32_t Le32(const std::vector<uint8_t>& m, size_t at) {
  // Widening each byte before the shift keeps a top byte of 0x80 or more out of the sign bit of
  // int, as in the flags value 0xFFFFFF85.
  return static_cast<uint32_t>(m[at]) | (static_cast<uint32_t>(m[at + 1]) << 8) |
         (static_cast<uint32_t>(m[at + 2]) << 16) | (static_cast<uint32_t>(m[at + 3]) << 24);
}

const std::vector<uint8_t> kServerChallenge = Hex("0123456789abcdef");

// The target information of the document's NTLMv2 challenge: NetBIOS
// domain "Domain", NetBIOS computer "Server", end of list.
const std::vector<uint8_t> kDocTargetInfo =
    Hex("02000c0044006f006d00610069006e00" "01000c00530065007200760065007200" "00000000");

// A challenge message: signature, type 2, target name (empty), flags with
// `flags0` as its lowest byte, the server challenge, and target information
// at offset 48 when `with_target_info`.
std::vector<uint8_t> MakeChallenge(uint8_t flags0, const std::vector<uint8_t>& target_info) {
  // These 48 zero bytes are the fixed header: type at 8, target name field at 12, flags at 20,
  // server challenge at 24, target information field at 40. What is not written below stays zero,
  // which makes the target name empty.
  std::vector<uint8_t> m(48, 0);
  const char sig[] = "NTLMSSP";
  std::copy(sig, sig + 8, m.begin());
  m[8] = 2;
  m[20] = flags0;
  m[21] = 0x82;
  std::copy(kServerChallenge.begin(), kServerChallenge.end(), m.begin() + 24);
  // The length is stored low byte first and then repeated as the maximum length. kDocTargetInfo
  // has 16 + 16 + 4 = 36 bytes, so the four bytes are 24 00 24 00 and the whole message is 84
  // bytes long.
  m[40] = static_cast<uint8_t>(target_info.size());
  m[41] = static_cast<uint8_t>(target_info.size() >> 8);
  m[42] = m[40];
  m[43] = m[41];
  m[44] = 48;
  if (!target_info.empty()) m.insert(m.end(), target_info.begin(), target_info.end());
  return m;
}

TEST(NtlmHashes, MatchTheProtocolDocumentsKnownAnswers) {
  WipedBytes nt;
  ASSERT_TRUE(NtHash("Password", &nt));
  EXPECT_EQ(ToHex(nt), "a4f49c406510bdcab6824ee7c30fd852");

  WipedBytes lm;
  ASSERT_TRUE(LmHash("Password", &lm));
  EXPECT_EQ(ToHex(lm), "e52cac67419a9a224a3b108f3fa6cb6d");

  // DesResponse takes 21 bytes, as three DES keys of 7 bytes each. The hash has 16, so it is
  // padded. Each key encrypts the 8-byte challenge, which gives 3 * 8 = 24 bytes of response.
  nt.resize(21);
  WipedBytes nt_resp;
  ASSERT_TRUE(DesResponse(nt.data(), kServerChallenge.data(), &nt_resp));
  EXPECT_EQ(ToHex(nt_resp), "67c43011f30298a2ad35ece64f16331c44bdbed927841f94");

  lm.resize(21);
  WipedBytes lm_resp;
  ASSERT_TRUE(DesResponse(lm.data(), kServerChallenge.data(), &lm_resp));
  EXPECT_EQ(ToHex(lm_resp), "98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13");
}

TEST(NtlmHashes, NtlmV2ResponsesMatchTheDocument) {
  WipedBytes nt;
  ASSERT_TRUE(NtHash("Password", &nt));
  // The document's NTOWFv2 keeps the domain's case ("USERDomain").
  WipedBytes text;
  ASSERT_TRUE(StrToUnicode("USERDomain", &text));
  WipedBytes v2;
  // The NT hash is the HMAC key. The text is built by hand because NtlmV2Hash would upper-case the
  // domain as well and give another hash.
  ASSERT_TRUE(HmacMd5(nt.data(), nt.size(), text.data(), text.size(), &v2));
  EXPECT_EQ(ToHex(v2), "0c868a403bfd7a93a3001ef22ef02e3f");

  ClientNonce nonce;
  nonce.client_challenge.fill(0xaa);
  nonce.timestamp = 0;
  WipedBytes nt_resp;
  WipedBytes lm_resp;
  ASSERT_TRUE(NtlmV2Responses(v2, kServerChallenge.data(), nonce, kDocTargetInfo, &nt_resp, &lm_resp));
  EXPECT_EQ(ToHex(lm_resp), "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa");
  // The 48 bytes around the target information are 16 of proof, 28 of fixed blob fields and 4
  // closing zeros, so with 36 bytes of information the response has 84.
  ASSERT_EQ(nt_resp.size(), kDocTargetInfo.size() + 48);
  EXPECT_EQ(ToHex(nt_resp.data(), 16), "68cd0ab851e51c96aabc927bebef6a1c");
  // The blob after the proof: 01 01, zeros, time, client challenge, zeros,
  // target information, zeros.
  EXPECT_EQ(ToHex(nt_resp.data() + 16, 28), "0101000000000000" "0000000000000000" "aaaaaaaaaaaaaaaa" "00000000");
  EXPECT_EQ(ToHex(nt_resp.data() + 44, kDocTargetInfo.size()), ToHex(kDocTargetInfo));
  EXPECT_EQ(ToHex(nt_resp.data() + 44 + kDocTargetInfo.size(), 4), "00000000");
}

// The expected value is an HMAC over a text already in its final case, so this test relies on
// HmacMd5 and StrToUnicode, which the test before it ties to a known answer.
TEST(NtlmHashes, NtlmV2HashUpperCasesUserAndDomainTogether) {
  WipedBytes nt;
  ASSERT_TRUE(NtHash("Password", &nt));
  struct Case {
    const char* name;
    const char* user;
    const char* domain;
    const char* hashed_text;
  };
  // The accented letters are two-byte UTF-8 sequences, and only the ASCII letters around them
  // change case. In these literals the character after a \x escape must not be a hex digit, or the
  // escape would take it in.
  const Case kCases[] = {
      {"domain upper-cased with the user", "User", "Domain", "USERDOMAIN"},
      {"empty domain hashes the user alone", "User", "", "USER"},
      {"non-ASCII letters keep their case", "\xc3\xa9l\xc3\xa8ve", "d", "\xc3\xa9L\xc3\xa8VED"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WipedBytes want_text;
    ASSERT_TRUE(StrToUnicode(c.hashed_text, &want_text));
    WipedBytes want;
    ASSERT_TRUE(HmacMd5(nt.data(), nt.size(), want_text.data(), want_text.size(), &want));
    WipedBytes got;
    ASSERT_TRUE(NtlmV2Hash(nt, c.user, c.domain, &got));
    EXPECT_EQ(ToHex(got), ToHex(want));
  }
}

TEST(NtlmHashes, DesKeyCarriesOddParity) {
  const uint8_t in[7] = {0xff, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9a};
  uint8_t out[8];
  DesKeyFrom7(in, out);
  for (uint8_t b : out) EXPECT_EQ(__builtin_popcount(b) % 2, 1) << static_cast<int>(b);
  // Masking off the parity bit leaves the first seven input bits, all ones from 0xff. Seven is
  // already odd, so the parity bit itself is 0.
  EXPECT_EQ(out[0] & 0xFE, 0xFE);
}

TEST(NtlmNegotiate, LaysOutNamesAndFlags) {
  QUIL_PROXY_AUTH_DATA v1;
  v1.szHostName = "abc";
  v1.szDomainName = "dom1";
  v1.hashnt = v1.hashlm = 1;
  std::vector<uint8_t> m;
  ASSERT_EQ(BuildNegotiateMessage(v1, &m), 0);
  // 32 bytes of header, 3 of host name and 4 of domain. The host name comes first in the payload,
  // so the domain's offset is 32 + 3 = 35 although its field stands first in the header.
  ASSERT_EQ(m.size(), 39u);
  EXPECT_EQ(std::string(m.begin(), m.begin() + 8), std::string("NTLMSSP\0", 8));
  EXPECT_EQ(Le32(m, 8), 1u);
  EXPECT_EQ(ToHex(m.data() + 12, 4), "01820000");
  EXPECT_EQ(Le16(m, 16), 4);  // domain
  EXPECT_EQ(Le16(m, 18), 4);
  EXPECT_EQ(Le32(m, 20), 35u);
  EXPECT_EQ(Le16(m, 24), 3);  // workstation
  EXPECT_EQ(Le32(m, 28), 32u);
  EXPECT_EQ(std::string(m.begin() + 32, m.end()), "ABCDOM1");

  QUIL_PROXY_AUTH_DATA v2;
  v2.hashntlm2 = 1;
  ASSERT_EQ(BuildNegotiateMessage(v2, &m), 0);
  // m still held the first message, so the size also shows that the builder replaces old contents
  // instead of appending.
  ASSERT_EQ(m.size(), 32u);
  EXPECT_EQ(Le32(m, 12), kNegotiateFlagsV2);
  EXPECT_EQ(Le16(m, 16), 0);
  EXPECT_EQ(Le16(m, 24), 0);
}

TEST(NtlmNegotiate, RefusesUnknownOperationAndOversizedNames) {
  QUIL_PROXY_AUTH_DATA none;
  none.hashnt = 1;  // hashlm missing: neither version
  std::vector<uint8_t> m;
  EXPECT_EQ(BuildNegotiateMessage(none, &m), -1);

  const std::string long_name(3000, 'x');
  QUIL_PROXY_AUTH_DATA big;
  big.hashntlm2 = 1;
  big.szDomainName = long_name.c_str();
  EXPECT_EQ(BuildNegotiateMessage(big, &m), -4);
}

// The challenge of squid's ntlm_fake_auth: a short header whose target
// name sits at offset 40, where the target-information field would be.
TEST(NtlmChallenge, ShortHeaderOfFakeAuthHasNoTargetInformation) {
  std::vector<uint8_t> raw;
  ASSERT_TRUE(FromBase64("TlRMTVNTUAACAAAACQAJAK6qqqoGgggAFRoDdnlQkBgAAAAAAAA6AFdPUktHUk9VUA==", &raw));
  Challenge ch;
  ASSERT_EQ(ParseChallenge(raw.data(), raw.size(), &ch), 0);
  EXPECT_TRUE(ch.target_info.empty());
  EXPECT_EQ(ch.flags_low_byte, 0x06);
  EXPECT_EQ(ToHex(ch.server_challenge.data(), 8), "151a037679509018");
}

TEST(NtlmChallenge, ChecksEveryFieldItReads) {
  struct Case {
    const char* name;
    std::vector<uint8_t> message;
    int want;
    size_t target_info_size;
  };
  std::vector<uint8_t> full = MakeChallenge(0x05, kDocTargetInfo);
  // The message stays 84 bytes long, so an offset of 200, or 48 plus a length of 255, ends outside
  // it. The parser treats that as no target information, not as a failure.
  std::vector<uint8_t> beyond = full;
  beyond[44] = 200;  // target information offset past the end
  std::vector<uint8_t> too_long = full;
  too_long[40] = 0xff;  // length past the end
  std::vector<uint8_t> bad_sig = full;
  bad_sig[0] = 'X';
  std::vector<uint8_t> short45(full.begin(), full.begin() + 45);
  // The server challenge covers offsets 24 to 31, so 32 bytes are the least that hold it. This
  // copy lacks its last byte; the next one has 25 bytes and holds only its first.
  std::vector<uint8_t> short31(full.begin(), full.begin() + 31);
  std::vector<uint8_t> short24(full.begin(), full.begin() + 25);
  const Case kCases[] = {
      {"well-formed with target information", full, 0, kDocTargetInfo.size()},
      {"45 bytes has no target information", short45, 0, 0},
      {"zero target-information length", MakeChallenge(0x05, {}), 0, 0},
      {"25 bytes cuts the server challenge", short24, -5, 0},
      {"31 bytes cuts the server challenge", short31, -5, 0},
      {"target information offset outside is none", beyond, 0, 0},
      {"target information length outside is none", too_long, 0, 0},
      {"not an NTLMSSP message", bad_sig, -5, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Challenge ch;
    ASSERT_EQ(ParseChallenge(c.message.data(), c.message.size(), &ch), c.want);
    if (c.want == 0) {
      EXPECT_EQ(ch.target_info.size(), c.target_info_size);
      EXPECT_EQ(ToHex(ch.server_challenge.data(), 8), "0123456789abcdef");
    }
  }
}

// Reads a security-buffer field of a type 3 message.
struct Field {
  uint16_t len;
  uint32_t offset;
};
// A security buffer is a 2-byte length, a 2-byte maximum length and a 4-byte offset from the start
// of the message. The maximum is skipped, hence the + 4.
Field FieldAt(const std::vector<uint8_t>& m, size_t at) { return {Le16(m, at), Le32(m, at + 4)}; }

TEST(NtlmAuthenticate, LaysOutPayloadAndFlags) {
  struct Case {
    const char* name;
    bool v2;
    const char* domain;
    uint8_t flags0;
    std::vector<uint8_t> target_info;
    uint32_t want_flags;
    size_t want_nt;
  };
  // want_nt is 24 for three DES blocks, or the information size plus 48 for version 2. The flags
  // wanted are the low byte of the challenge's flags widened as a signed byte: 0x85 is -123, or
  // 0xFFFFFF85 in 32 bits.
  const Case kCases[] = {
      {"v1 with domain", false, "Domain", 0x05, kDocTargetInfo, 0x00000005, 24},
      {"v1 flags byte 0x85 sign-extends", false, "Domain", 0x85, {}, 0xFFFFFF85, 24},
      {"v2 with target information", true, "Domain", 0x15, kDocTargetInfo, 0x00000015,
       kDocTargetInfo.size() + 48},
      {"v2 without target information", true, "Domain", 0x05, {}, 0x00000005, 48},
      {"v2 empty domain", true, "", 0x05, kDocTargetInfo, 0x00000005, kDocTargetInfo.size() + 48},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QUIL_PROXY_AUTH_DATA cred;
    cred.szUserName = "User";
    cred.szUserPasswd = "Password";
    cred.szDomainName = c.domain;
    cred.szHostName = "computer";
    cred.hashntlm2 = c.v2 ? 1 : 0;
    cred.hashnt = cred.hashlm = c.v2 ? 0 : 1;
    const std::vector<uint8_t> raw = MakeChallenge(c.flags0, c.target_info);
    Challenge ch;
    ASSERT_EQ(ParseChallenge(raw.data(), raw.size(), &ch), 0);
    ClientNonce nonce;
    nonce.client_challenge.fill(0xaa);
    std::vector<uint8_t> m;
    const char* step = nullptr;
    ASSERT_EQ(BuildAuthenticateMessage(cred, ch, nonce, &m, &step), 0);

    EXPECT_EQ(Le32(m, 8), 3u);
    EXPECT_EQ(Le32(m, 60), c.want_flags);
    const size_t d = std::string(c.domain).size() * 2;
    // The header lists the fields in another order than the payload holds their data, which is
    // domain, user, workstation, LM, NT. For "Domain" in version 1 the data starts at 64, 76, 84,
    // 100 and 124, and the message ends at 148.
    const Field lm = FieldAt(m, 12), nt = FieldAt(m, 20), dom = FieldAt(m, 28), usr = FieldAt(m, 36),
                ws = FieldAt(m, 44), key = FieldAt(m, 52);
    EXPECT_EQ(dom.len, d);
    EXPECT_EQ(dom.offset, 64u);
    EXPECT_EQ(usr.len, 8);
    EXPECT_EQ(usr.offset, 64 + d);
    EXPECT_EQ(ws.len, 16);
    EXPECT_EQ(ws.offset, 64 + d + 8);
    EXPECT_EQ(lm.len, 24);
    EXPECT_EQ(lm.offset, 64 + d + 8 + 16);
    EXPECT_EQ(nt.len, c.want_nt);
    EXPECT_EQ(nt.offset, lm.offset + 24);
    EXPECT_EQ(key.len, 0);
    EXPECT_EQ(key.offset, m.size());
    EXPECT_EQ(m.size(), 64 + d + 8 + 16 + 24 + c.want_nt);

    WipedBytes want_dom;
    ASSERT_TRUE(StrToUnicode(StrToUpper(c.domain), &want_dom));
    EXPECT_EQ(ToHex(m.data() + dom.offset, dom.len), ToHex(want_dom));
    WipedBytes want_user;
    ASSERT_TRUE(StrToUnicode("User", &want_user));  // the user name keeps its case
    EXPECT_EQ(ToHex(m.data() + usr.offset, usr.len), ToHex(want_user));
    WipedBytes want_ws;
    ASSERT_TRUE(StrToUnicode("COMPUTER", &want_ws));
    EXPECT_EQ(ToHex(m.data() + ws.offset, ws.len), ToHex(want_ws));
    // Version 1 responses depend only on the password and the server challenge, so the known
    // answers of the hash test apply unchanged. For version 2 only the lengths and the client
    // challenge at the end of the LM response are checked.
    if (!c.v2) {
      EXPECT_EQ(ToHex(m.data() + nt.offset, nt.len), "67c43011f30298a2ad35ece64f16331c44bdbed927841f94");
      EXPECT_EQ(ToHex(m.data() + lm.offset, lm.len), "98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13");
    } else {
      EXPECT_EQ(ToHex(m.data() + lm.offset + 16, 8), "aaaaaaaaaaaaaaaa");
    }
  }
}

TEST(NtlmAuthenticate, RefusesNamesThatDoNotFit) {
  const std::string long_user(1200, 'u');  // 2400 bytes as UTF-16
  QUIL_PROXY_AUTH_DATA cred;
  cred.szUserName = long_user.c_str();
  cred.szUserPasswd = "p";
  cred.szDomainName = "";
  cred.szHostName = "";
  cred.hashntlm2 = 1;
  const std::vector<uint8_t> raw = MakeChallenge(0x05, {});
  Challenge ch;
  ASSERT_EQ(ParseChallenge(raw.data(), raw.size(), &ch), 0);
  std::vector<uint8_t> m;
  EXPECT_EQ(BuildAuthenticateMessage(cred, ch, ClientNonce{}, &m, nullptr), -4);

  // With a user name that fits again, the second -4 can only come from the password.
  cred.szUserName = "u";
  cred.szUserPasswd = "\xff\xfe";  // not UTF-8
  EXPECT_EQ(BuildAuthenticateMessage(cred, ch, ClientNonce{}, &m, nullptr), -4);
}

TEST(NtlmBase64, RoundTripsAndRefusesBadText) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Lengths 1, 2 and 3 cover two, one and no padding characters. The binary case states its length
  // because its first byte is zero and would end the string.
  const Case kCases[] = {{"empty", ""}, {"one byte", "a"}, {"two bytes", "ab"}, {"three", "abc"},
                         {"binary", std::string("\0\xff\x10", 3)}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string enc = ToBase64(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    // The text goes into a header line, which a line break would end early.
    EXPECT_EQ(enc.find('\n'), std::string::npos);
    std::vector<uint8_t> dec;
    ASSERT_TRUE(FromBase64(enc, &dec));
    EXPECT_EQ(std::string(dec.begin(), dec.end()), c.bytes);
  }
  std::vector<uint8_t> dec;
  // Three characters are no whole group of four; the second text has the right length but a
  // character outside the alphabet.
  EXPECT_FALSE(FromBase64("abc", &dec));
  EXPECT_FALSE(FromBase64("ab!=", &dec));
}

}  // namespace
}  // namespace QuilProxy::Ntlm
