// NTLM messages, hashes and responses over OpenSSL 3.
#include "quilproxy/lib/quilproxyclient_ntlm.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

namespace QuilProxy::Ntlm {

namespace {

constexpr uint8_t kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
constexpr uint8_t kLmMagic[8] = {'K', 'G', 'S', '!', '@', '#', '$', '%'};
// Tenths of microseconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDelta1601 = 116444736000000000ULL;
constexpr size_t kLmResponseBytes = 24;
constexpr size_t kType3HeaderBytes = 64;
constexpr size_t kType1HeaderBytes = 32;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A security buffer field: length, the same length, offset.
void PutField(uint8_t* msg, size_t at, size_t len, size_t offset) {
  Put16(msg + at, static_cast<uint16_t>(len));
  Put16(msg + at + 2, static_cast<uint16_t>(len));
  Put32(msg + at + 4, static_cast<uint32_t>(offset));
}

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct CipherFree {
  void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};
struct MdFree {
  void operator()(EVP_MD* m) const { EVP_MD_free(m); }
};

bool DesEcbEncrypt8(const uint8_t key8[8], const uint8_t in8[8], uint8_t out8[8]) {
  if (!EnsureLegacyProvider()) return false;
  std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr));
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!cipher || !ctx) return false;
  if (EVP_EncryptInit_ex(ctx.get(), cipher.get(), nullptr, key8, nullptr) != 1) return false;
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  int n = 0;
  int tail = 0;
  if (EVP_EncryptUpdate(ctx.get(), out8, &n, in8, 8) != 1) return false;
  if (EVP_EncryptFinal_ex(ctx.get(), out8 + n, &tail) != 1) return false;
  return n + tail == 8;
}

bool Md4(const uint8_t* data, size_t size, uint8_t out16[16]) {
  if (!EnsureLegacyProvider()) return false;
  std::unique_ptr<EVP_MD, MdFree> md(EVP_MD_fetch(nullptr, "MD4", nullptr));
  if (!md) return false;
  unsigned int len = 0;
  return EVP_Digest(data, size, out16, &len, md.get(), nullptr) == 1 && len == 16;
}

// Decodes one UTF-8 sequence at `s[*i]`; false for invalid input.
bool NextCodePoint(const std::string& s, size_t* i, uint32_t* cp) {
  const auto c0 = static_cast<unsigned char>(s[*i]);
  int extra = 0;
  uint32_t v = 0;
  if (c0 < 0x80) {
    v = c0;
  } else if ((c0 & 0xE0) == 0xC0) {
    v = c0 & 0x1F;
    extra = 1;
  } else if ((c0 & 0xF0) == 0xE0) {
    v = c0 & 0x0F;
    extra = 2;
  } else if ((c0 & 0xF8) == 0xF0) {
    v = c0 & 0x07;
    extra = 3;
  } else {
    return false;
  }
  if (*i + static_cast<size_t>(extra) >= s.size() && extra > 0) return false;
  for (int k = 1; k <= extra; ++k) {
    const auto c = static_cast<unsigned char>(s[*i + k]);
    if ((c & 0xC0) != 0x80) return false;
    v = (v << 6) | (c & 0x3F);
  }
  static constexpr uint32_t kMinForLength[] = {0, 0x80, 0x800, 0x10000};
  if (v < kMinForLength[extra] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
  *i += static_cast<size_t>(extra) + 1;
  *cp = v;
  return true;
}

}  // namespace

WipedBytes::~WipedBytes() {
  if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

namespace {
OSSL_PROVIDER* g_legacy_provider = nullptr;   // set once under the call_once below
OSSL_PROVIDER* g_default_provider = nullptr;

void UnloadProviders() {
  if (g_legacy_provider != nullptr) OSSL_PROVIDER_unload(g_legacy_provider);
  if (g_default_provider != nullptr) OSSL_PROVIDER_unload(g_default_provider);
  g_legacy_provider = g_default_provider = nullptr;
}
}  // namespace

bool EnsureLegacyProvider() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    // Loading "legacy" explicitly stops the default provider from loading
    // implicitly, so both are loaded. The handles are released at exit,
    // before the library's own clean-up.
    g_legacy_provider = OSSL_PROVIDER_load(nullptr, "legacy");
    g_default_provider = OSSL_PROVIDER_load(nullptr, "default");
    ok = g_legacy_provider != nullptr && g_default_provider != nullptr;
    std::atexit(UnloadProviders);
  });
  return ok;
}

int ParseChallenge(const uint8_t* data, size_t size, Challenge* out) {
  if (data == nullptr || size < kMinChallengeBytes) return -5;
  if (std::memcmp(data, kSignature, sizeof kSignature) != 0 || Get32(data + 8) != 2) return -5;
  *out = Challenge{};
  out->length = size;
  std::memcpy(out->server_challenge.data(), data + 24, 8);
  out->flags_low_byte = data[20];
  out->target_name_len = Get16(data + 12);
  out->target_name_offset = Get16(data + 16);
  if (size >= kTargetInfoHeaderBytes) {
    out->target_info_len = Get16(data + 40);
    out->target_info_offset = Get16(data + 44);
    const size_t end = static_cast<size_t>(out->target_info_offset) + out->target_info_len;
    // Some proxies send a short header whose payload starts before offset
    // 48, so the bytes read as the target-information field are payload.
    // Such a field, pointing outside the message, is taken as none.
    if (out->target_info_len != 0 && end <= size) {
      out->target_info.assign(data + out->target_info_offset, data + end);
    }
  }
  return 0;
}

std::string StrToUpper(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool StrToUnicode(const std::string& text, WipedBytes* out) {
  out->vec().clear();
  out->vec().reserve(text.size() * 2);
  size_t units = 0;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    if (!NextCodePoint(text, &i, &cp)) return false;
    auto put = [&](uint16_t u) {
      out->vec().push_back(static_cast<uint8_t>(u));
      out->vec().push_back(static_cast<uint8_t>(u >> 8));
      ++units;
    };
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(static_cast<uint16_t>(0xD800 | (cp >> 10)));
      put(static_cast<uint16_t>(0xDC00 | (cp & 0x3FF)));
    } else {
      put(static_cast<uint16_t>(cp));
    }
    if (units > kMaxUtf16Units) return false;
  }
  return true;
}

std::string ToBase64(const uint8_t* data, size_t size) {
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

bool FromBase64(const std::string& text, std::vector<uint8_t>* out) {
  out->clear();
  if (text.empty()) return true;
  if (text.size() % 4 != 0) return false;
  out->resize(text.size() / 4 * 3);
  const int n = EVP_DecodeBlock(out->data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return false;
  // EVP_DecodeBlock counts the padding as zero bytes.
  size_t len = static_cast<size_t>(n);
  if (text[text.size() - 1] == '=') --len;
  if (text[text.size() - 2] == '=') --len;
  out->resize(len);
  return true;
}

bool NtHash(const std::string& password, WipedBytes* hash16) {
  WipedBytes unicode;
  if (!StrToUnicode(password, &unicode)) return false;
  hash16->resize(16);
  return Md4(unicode.data(), unicode.size(), hash16->data());
}

bool LmHash(const std::string& password, WipedBytes* hash16) {
  uint8_t key14[14] = {};
  const std::string upper = StrToUpper(password.substr(0, 14));
  std::memcpy(key14, upper.data(), upper.size());
  hash16->resize(16);
  uint8_t k8[8];
  const bool ok = [&] {
    DesKeyFrom7(key14, k8);
    if (!DesEcbEncrypt8(k8, kLmMagic, hash16->data())) return false;
    DesKeyFrom7(key14 + 7, k8);
    return DesEcbEncrypt8(k8, kLmMagic, hash16->data() + 8);
  }();
  OPENSSL_cleanse(key14, sizeof key14);
  OPENSSL_cleanse(k8, sizeof k8);
  return ok;
}

bool HmacMd5(const uint8_t* key, size_t key_size, const uint8_t* data, size_t size, WipedBytes* mac16) {
  mac16->resize(16);
  unsigned int len = 0;
  return HMAC(EVP_md5(), key, static_cast<int>(key_size), data, size, mac16->data(), &len) != nullptr &&
         len == 16;
}

bool NtlmV2Hash(const WipedBytes& nt_hash, const std::string& user, const std::string& domain,
                WipedBytes* hash16) {
  WipedBytes unicode;
  if (!StrToUnicode(StrToUpper(user + domain), &unicode)) return false;
  return HmacMd5(nt_hash.data(), nt_hash.size(), unicode.data(), unicode.size(), hash16);
}

void DesKeyFrom7(const uint8_t* in7, uint8_t* out8) {
  out8[0] = in7[0];
  out8[1] = static_cast<uint8_t>((in7[0] << 7) | (in7[1] >> 1));
  out8[2] = static_cast<uint8_t>((in7[1] << 6) | (in7[2] >> 2));
  out8[3] = static_cast<uint8_t>((in7[2] << 5) | (in7[3] >> 3));
  out8[4] = static_cast<uint8_t>((in7[3] << 4) | (in7[4] >> 4));
  out8[5] = static_cast<uint8_t>((in7[4] << 3) | (in7[5] >> 5));
  out8[6] = static_cast<uint8_t>((in7[5] << 2) | (in7[6] >> 6));
  out8[7] = static_cast<uint8_t>(in7[6] << 1);
  for (int i = 0; i < 8; ++i) {
    uint8_t b = out8[i] & 0xFE;
    int ones = 0;
    for (int bit = 1; bit < 8; ++bit) ones += (b >> bit) & 1;
    out8[i] = static_cast<uint8_t>(b | ((ones % 2 == 0) ? 1 : 0));
  }
}

bool DesResponse(const uint8_t* key21, const uint8_t* challenge8, WipedBytes* out24) {
  out24->resize(24);
  uint8_t k8[8];
  bool ok = true;
  for (int i = 0; i < 3 && ok; ++i) {
    DesKeyFrom7(key21 + 7 * i, k8);
    ok = DesEcbEncrypt8(k8, challenge8, out24->data() + 8 * i);
  }
  OPENSSL_cleanse(k8, sizeof k8);
  return ok;
}

bool MakeClientNonce(ClientNonce* out) {
  if (RAND_bytes(out->client_challenge.data(), static_cast<int>(out->client_challenge.size())) != 1) {
    return false;
  }
  out->timestamp = static_cast<uint64_t>(std::time(nullptr)) * 10000000ULL + kEpochDelta1601;
  return true;
}

bool NtlmV2Responses(const WipedBytes& v2_hash, const uint8_t* server_challenge8, const ClientNonce& nonce,
                     const std::vector<uint8_t>& target_info, WipedBytes* nt_response,
                     WipedBytes* lm_response) {
  // Blob: 01 01, six zeros, time stamp, client challenge, four zeros, target
  // information, four zeros. HMAC input: server challenge then blob.
  std::vector<uint8_t> msg(8 + 28 + target_info.size() + 4, 0);
  std::memcpy(msg.data(), server_challenge8, 8);
  uint8_t* blob = msg.data() + 8;
  blob[0] = 0x01;
  blob[1] = 0x01;
  for (int i = 0; i < 8; ++i) blob[8 + i] = static_cast<uint8_t>(nonce.timestamp >> (8 * i));
  std::memcpy(blob + 16, nonce.client_challenge.data(), 8);
  if (!target_info.empty()) std::memcpy(blob + 28, target_info.data(), target_info.size());
  WipedBytes proof;
  if (!HmacMd5(v2_hash.data(), v2_hash.size(), msg.data(), msg.size(), &proof)) return false;
  nt_response->vec().assign(proof.vec().begin(), proof.vec().end());
  nt_response->vec().insert(nt_response->vec().end(), msg.begin() + 8, msg.end());

  uint8_t lm_in[16];
  std::memcpy(lm_in, server_challenge8, 8);
  std::memcpy(lm_in + 8, nonce.client_challenge.data(), 8);
  WipedBytes lm_mac;
  if (!HmacMd5(v2_hash.data(), v2_hash.size(), lm_in, sizeof lm_in, &lm_mac)) return false;
  lm_response->vec().assign(lm_mac.vec().begin(), lm_mac.vec().end());
  lm_response->vec().insert(lm_response->vec().end(), nonce.client_challenge.begin(),
                            nonce.client_challenge.end());
  return true;
}

int BuildNegotiateMessage(const QUIL_PROXY_AUTH_DATA& cred, std::vector<uint8_t>* out) {
  uint32_t flags = 0;
  if (cred.hashntlm2) {
    flags = kNegotiateFlagsV2;
  } else if (cred.hashnt && cred.hashlm) {
    flags = kNegotiateFlagsV1;
  } else {
    return -1;
  }
  const std::string host = StrToUpper(cred.szHostName != nullptr ? cred.szHostName : "");
  const std::string domain = StrToUpper(cred.szDomainName != nullptr ? cred.szDomainName : "");
  const size_t total = kType1HeaderBytes + host.size() + domain.size();
  if (total > kNtlmMessageBytes) return -4;
  out->assign(total, 0);
  uint8_t* m = out->data();
  std::memcpy(m, kSignature, 8);
  Put32(m + 8, 1);
  Put32(m + 12, flags);
  PutField(m, 16, domain.size(), kType1HeaderBytes + host.size());
  PutField(m, 24, host.size(), kType1HeaderBytes);
  std::memcpy(m + kType1HeaderBytes, host.data(), host.size());
  std::memcpy(m + kType1HeaderBytes + host.size(), domain.data(), domain.size());
  return 0;
}

int BuildAuthenticateMessage(const QUIL_PROXY_AUTH_DATA& cred, const Challenge& challenge,
                             const ClientNonce& nonce, std::vector<uint8_t>* out, const char** failed_step) {
  const char* unused = nullptr;
  const char** step = failed_step != nullptr ? failed_step : &unused;
  const std::string user = cred.szUserName != nullptr ? cred.szUserName : "";
  const std::string password = cred.szUserPasswd != nullptr ? cred.szUserPasswd : "";
  const std::string domain = cred.szDomainName != nullptr ? cred.szDomainName : "";
  const std::string host = cred.szHostName != nullptr ? cred.szHostName : "";

  WipedBytes nt_response;
  WipedBytes lm_response;
  WipedBytes nt_hash;
  if (!NtHash(password, &nt_hash)) {
    *step = cred.hashntlm2 ? "Create NTLMv2 hash failed\n" : "create NTLM hash failed\n";
    return -4;
  }
  nt_hash.resize(21);  // five zero bytes when used as a DES key
  if (cred.hashntlm2) {
    WipedBytes v2_hash;
    WipedBytes key16(nt_hash.data(), 16);
    if (!NtlmV2Hash(key16, user, domain, &v2_hash)) {
      *step = "Create NTLMv2 hash failed\n";
      return -4;
    }
    if (!NtlmV2Responses(v2_hash, challenge.server_challenge.data(), nonce, challenge.target_info,
                         &nt_response, &lm_response)) {
      *step = "create ntlm2 response failed\n";
      return -4;
    }
  } else if (cred.hashnt && cred.hashlm) {
    if (!DesResponse(nt_hash.data(), challenge.server_challenge.data(), &nt_response)) {
      *step = "create nt response failed\n";
      return -4;
    }
    WipedBytes lm_hash;
    if (!LmHash(password, &lm_hash)) {
      *step = "Create ln hash failed\n";
      return -4;
    }
    lm_hash.resize(21);
    if (!DesResponse(lm_hash.data(), challenge.server_challenge.data(), &lm_response)) {
      *step = "create lm response failed\n";
      return -4;
    }
  } else {
    *step = "Unknown auth op\n";
    return -4;
  }

  WipedBytes domain_u;
  WipedBytes user_u;
  WipedBytes host_u;
  if (!StrToUnicode(StrToUpper(domain), &domain_u) || !StrToUnicode(user, &user_u) ||
      !StrToUnicode(StrToUpper(host), &host_u)) {
    *step = "to unicode failed\n";
    return -4;
  }
  const size_t d = domain_u.size();
  const size_t u = user_u.size();
  const size_t h = host_u.size();
  const size_t l = lm_response.size();
  const size_t n = nt_response.size();
  if (l != kLmResponseBytes) {
    *step = "create lm response failed\n";
    return -4;
  }
  const size_t total = kType3HeaderBytes + d + u + h + l + n;
  if (total > kNtlmMessageBytes) {
    *step = "create type 3 message failed\n";
    return -4;
  }
  out->assign(total, 0);
  uint8_t* m = out->data();
  std::memcpy(m, kSignature, 8);
  Put32(m + 8, 3);
  const size_t base = kType3HeaderBytes;
  PutField(m, 12, l, base + d + u + h);
  PutField(m, 20, n, base + d + u + h + l);
  PutField(m, 28, d, base);
  PutField(m, 36, u, base + d);
  PutField(m, 44, h, base + d + u);
  PutField(m, 52, 0, total);
  // Byte 20 of the challenge, sign-extended: what proxies of this client's
  // installed base have always been sent.
  Put32(m + 60, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(challenge.flags_low_byte))));
  size_t at = base;
  auto append = [&](const WipedBytes& b) {
    if (b.size() != 0) std::memcpy(m + at, b.data(), b.size());
    at += b.size();
  };
  append(domain_u);
  append(user_u);
  append(host_u);
  append(lm_response);
  append(nt_response);
  return 0;
}

}  // namespace QuilProxy::Ntlm
