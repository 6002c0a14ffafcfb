#include "lib/utility.h"

#include <openssl/evp.h>
#include <openssl/provider.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "lib/file/file-op.h"
#include "lib/hex.h"
#include "lib/log.h"
#include "lib/platform/system-info.h"

namespace {

constexpr const char* kComponent = "utility_debug";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Blowfish takes keys of 32 to 448 bits.
constexpr size_t kMinKeyBytes = 4;
constexpr size_t kMaxKeyBytes = 56;
// Platform id logged with the host name (no workstation platform ids here).
constexpr int kPlatformIdPosix = 0;

int DecodeChar(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::unique_ptr<char[]> Encode(const unsigned char* in, size_t length, bool stop_at_zero_group) {
  if (in == nullptr || length > kBase64MaxInputBytes) return nullptr;
  std::unique_ptr<char[]> out(new char[kBase64BufferBytes]());
  size_t o = 0;
  for (size_t i = 0; i < length; i += 3) {
    if (stop_at_zero_group && in[i] == 0) break;
    size_t left = length - i;
    unsigned b0 = in[i];
    unsigned b1 = left > 1 ? in[i + 1] : 0;
    unsigned b2 = left > 2 ? in[i + 2] : 0;
    out[o++] = kAlphabet[b0 >> 2];
    out[o++] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    out[o++] = left > 1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
    out[o++] = left > 2 ? kAlphabet[b2 & 63] : '=';
  }
  return out;
}

std::mutex g_key_mutex;
std::vector<unsigned char> g_key = {0x7E, 0x09, 0xC3, 0xA1};  // guarded by g_key_mutex

std::vector<unsigned char> CurrentKey() {
  std::lock_guard<std::mutex> hold(g_key_mutex);
  return g_key;
}

// Blowfish lives in OpenSSL's legacy provider; the default provider must be
// loaded explicitly too once any provider is, or everything else vanishes.
const EVP_CIPHER* BlowfishCfb() {
  static const EVP_CIPHER* cipher = [] {
    OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER_load(nullptr, "default");
    return EVP_CIPHER_fetch(nullptr, "BF-CFB", nullptr);
  }();
  return cipher;
}

// CFB64 over `in` with the key, a zero IV and offset 0. False on failure.
bool BlowfishCfb64(const std::string& in, bool encrypt, std::string* out) {
  const EVP_CIPHER* cipher = BlowfishCfb();
  if (cipher == nullptr) return false;
  std::vector<unsigned char> key = CurrentKey();
  unsigned char iv[8] = {};
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  if (!ctx) return false;
  if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1) return false;
  if (EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(key.size())) != 1) return false;
  if (EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.data(), iv, encrypt ? 1 : 0) != 1) return false;
  std::vector<unsigned char> buf(in.size() + 16);
  int n = 0, tail = 0;
  if (!in.empty() &&
      EVP_CipherUpdate(ctx.get(), buf.data(), &n, reinterpret_cast<const unsigned char*>(in.data()),
                       static_cast<int>(in.size())) != 1) {
    return false;
  }
  if (EVP_CipherFinal_ex(ctx.get(), buf.data() + n, &tail) != 1) return false;
  out->assign(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(n + tail));
  return true;
}

}  // namespace

std::unique_ptr<char[]> SzBase64EncBuffer(const unsigned char* bytes, size_t length) {
  return Encode(bytes, length, false);
}

std::unique_ptr<char[]> SzBase64EncOneLine(const unsigned char* bytes, size_t length) {
  return Encode(bytes, length, true);
}

bool EncBase64Dec(const char* text, size_t text_length, unsigned char* out, size_t* out_length) {
  if (text == nullptr || out == nullptr || out_length == nullptr) return false;
  const size_t capacity = *out_length;
  size_t written = 0;
  auto put = [&](unsigned v) {
    if (written >= capacity) return false;
    out[written++] = static_cast<unsigned char>(v);
    return true;
  };
  bool ok = true;
  size_t i = 0;
  for (; i < text_length; i += 4) {
    size_t left = text_length - i;
    if (left < 4) {  // a group cut short, or one stray character
      if (left >= 2) {
        int c0 = DecodeChar(text[i]), c1 = DecodeChar(text[i + 1]);
        if (c0 >= 0 && c1 >= 0 && put((c0 << 2) | (c1 >> 4)) && left == 3) {
          int c2 = DecodeChar(text[i + 2]);
          if (c2 >= 0) (void)put(((c1 & 15) << 4) | (c2 >> 2));
        }
      }
      ok = false;
      break;
    }
    const bool last = left == 4;
    int c0 = DecodeChar(text[i]), c1 = DecodeChar(text[i + 1]);
    if (c0 < 0 || c1 < 0 || !put((c0 << 2) | (c1 >> 4))) {
      ok = false;
      break;
    }
    if (text[i + 2] == '=') {
      ok = last && text[i + 3] == '=';
      break;
    }
    int c2 = DecodeChar(text[i + 2]);
    if (c2 < 0 || !put(((c1 & 15) << 4) | (c2 >> 2))) {
      ok = false;
      break;
    }
    if (text[i + 3] == '=') {
      ok = last;
      break;
    }
    int c3 = DecodeChar(text[i + 3]);
    if (c3 < 0 || !put(((c2 & 3) << 6) | c3)) {
      ok = false;
      break;
    }
  }
  *out_length = written;
  return ok;
}

bool SetSyncPassKey(const std::string& key_hex) {
  if (key_hex.size() % 2 != 0) return false;
  std::vector<unsigned char> key;
  for (size_t i = 0; i < key_hex.size(); i += 2) {
    int hi = -1, lo = -1;
    for (int k = 0; k < 2; ++k) {
      char c = key_hex[i + k];
      int v = (c >= '0' && c <= '9') ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : -1;
      (k == 0 ? hi : lo) = v;
    }
    if (hi < 0 || lo < 0) return false;
    key.push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  if (key.size() < kMinKeyBytes || key.size() > kMaxKeyBytes) return false;
  std::lock_guard<std::mutex> hold(g_key_mutex);
  g_key = key;
  return true;
}

bool SyncPassEnc(const std::string& password, std::string* out) {
  out->clear();
  if (password.empty()) return true;
  if (password.size() > kBase64MaxInputBytes) return false;
  std::string cipher;
  if (!BlowfishCfb64(password, true, &cipher)) return false;
  std::unique_ptr<char[]> text =
      SzBase64EncBuffer(reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size());
  if (!text) return false;
  *out = text.get();
  return true;
}

void SyncPassDec(const std::string& stored, std::string* out) {
  out->clear();
  std::vector<unsigned char> buf(stored.size() + 1);
  size_t n = buf.size();
  if (!EncBase64Dec(stored.data(), stored.size(), buf.data(), &n)) return;
  std::string plain;
  if (!BlowfishCfb64(std::string(reinterpret_cast<const char*>(buf.data()), n), false, &plain)) return;
  size_t nul = plain.find('\0');
  *out = nul == std::string::npos ? plain : plain.substr(0, nul);
}

std::string HashMD5(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr);
  return larkspan::ToHex(digest, len);
}

namespace {

// UTF-16 units of `text` converted by ICU's converter `cnv` (strict: the
// stop callback fails on bytes it cannot map). False when it fails or needs
// the whole buffer.
bool ToUtf16(UConverter* cnv, const std::string& text, std::vector<UChar>* out) {
  out->assign(kConversionBufferUnits, 0);
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  if (U_FAILURE(err)) return false;
  int32_t n = ucnv_toUChars(cnv, out->data(), static_cast<int32_t>(out->size()), text.data(),
                            static_cast<int32_t>(text.size()), &err);
  if (U_FAILURE(err) || err == U_STRING_NOT_TERMINATED_WARNING || n >= static_cast<int32_t>(out->size())) {
    return false;
  }
  out->resize(static_cast<size_t>(n));
  return true;
}

bool FromUtf16(UConverter* cnv, const uchar16_t* units, std::string* out) {
  std::vector<char> buf(kConversionBufferUnits, 0);
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  if (U_FAILURE(err)) return false;
  int32_t n = ucnv_fromUChars(cnv, buf.data(), static_cast<int32_t>(buf.size()),
                              reinterpret_cast<const UChar*>(units), -1, &err);
  if (U_FAILURE(err) || err == U_STRING_NOT_TERMINATED_WARNING || n >= static_cast<int32_t>(buf.size())) {
    return false;
  }
  out->assign(buf.data(), static_cast<size_t>(n));
  return true;
}

using Converter = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

Converter OpenConverter(const char* name) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(name, &err);
  if (U_FAILURE(err)) cnv = nullptr;
  return Converter(cnv, &ucnv_close);
}

int ToNative(const char* codeset, const std::string& in, ustring* out) {
  if (in.empty()) {
    out->clear();
    return 0;
  }
  Converter cnv = OpenConverter(codeset);
  std::vector<UChar> units;
  if (!cnv || !ToUtf16(cnv.get(), in, &units)) return -1;
  units.push_back(0);
  ustring result(reinterpret_cast<const uchar16_t*>(units.data()));
  if (result.empty()) return -1;
  *out = result;
  return 0;
}

int FromNative(const char* codeset, const ustring& in, std::string* out) {
  if (in.empty()) {
    out->clear();
    return 0;
  }
  const uchar16_t* units = in.c_str_utf16();
  if (units == nullptr || units[0] == 0) return -1;  // the bytes were not valid UTF-8
  Converter cnv = OpenConverter(codeset);
  std::string result;
  if (!cnv || !FromUtf16(cnv.get(), units, &result)) return -1;
  *out = result;
  return 0;
}

}  // namespace

int UTF8ToNativeStr(const std::string& utf8, ustring* out) { return ToNative("UTF-8", utf8, out); }

int NativeStrToUTF8(const ustring& text, std::string* out) { return FromNative("UTF-8", text, out); }

// A null name opens ICU's default converter, which follows the locale's
// character set.
int CodePageToNativeStr(const std::string& native, ustring* out) { return ToNative(nullptr, native, out); }

int NativeStrToCodePage(const ustring& text, std::string* out) { return FromNative(nullptr, text, out); }

void ParseUsrName(std::string* user_name, std::string* domain) {
  size_t sep = user_name->find_last_of('/');
  if (sep == std::string::npos) sep = user_name->find_last_of('\\');
  if (sep == std::string::npos) {
    domain->clear();
    return;
  }
  *domain = user_name->substr(0, sep);
  *user_name = user_name->substr(sep + 1);
}

int GetSysHostName(std::string* host) {
  std::string name;
  int rc = platform::HostName(&name);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "A system error has occurred: %d\n", -rc);
    return -1;
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "Platform: %d\n", kPlatformIdPosix);
  LK_LOG(Logger::L_DEBUG, kComponent, "Host:   %s\n", name.c_str());
  *host = name;
  return 0;
}

bool SetFileHidden(const ustring& path) { return IsFileExist(path, false); }
