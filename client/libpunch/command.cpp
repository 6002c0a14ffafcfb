// The echo command record and its protection.
#include "client/libpunch/command.h"

#include <arpa/inet.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

namespace LibPunch {
namespace {

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

void ToNetworkOrder(command_t& r) {
  r.length = htons(r.length);
  r.check = htons(r.check);
  r.code = htonl(r.code);
  r.random1 = htons(r.random1);
  r.random2 = htons(r.random2);
  r.random3 = htons(r.random3);
}

void ToHostOrder(command_t& r) {
  r.length = ntohs(r.length);
  r.check = ntohs(r.check);
  r.code = ntohl(r.code);
  r.random1 = ntohs(r.random1);
  r.random2 = ntohs(r.random2);
  r.random3 = ntohs(r.random3);
}

}  // namespace

int MyRand() {
  static std::once_flag seeded;
  std::call_once(seeded, [] { std::srand(static_cast<unsigned>(std::time(nullptr))); });
  return std::rand() & 0x7fff;
}

int GetMd5String(const char* text, char* out) {
  if (text == nullptr || out == nullptr) return COMMAND_ERR_FAILED;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_len = 0;
  if (EVP_Digest(text, std::strlen(text), digest, &digest_len, EVP_md5(), nullptr) != 1 || digest_len < 8)
    return COMMAND_ERR_FAILED;
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 15];
  }
  out[16] = '\0';
  return 0;
}

bool DeriveCipherText(uint16_t random, int hashings, char out[16]) {
  char text[17];
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(random));
  for (int i = 0; i < hashings; ++i) {
    char next[17];
    if (GetMd5String(text, next) != 0) return false;
    std::memcpy(text, next, sizeof next);
  }
  // Four hex digits are too short to be a key: at least one hashing always
  // runs, so the text is 16 characters here.
  std::memcpy(out, text, 16);
  return true;
}

bool DataCrypto(char* data, uint16_t random1, uint16_t random2, uint16_t random3, int mode) {
  if (data == nullptr) return false;
  unsigned char key[16], iv[16];
  if (!DeriveCipherText(random2, (random1 & 15) + 1, reinterpret_cast<char*>(key)) ||
      !DeriveCipherText(random3, ((random1 & 255) >> 4) + 1, reinterpret_cast<char*>(iv)))
    return false;
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  const bool encrypt = mode == 1;
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key, iv, encrypt ? 1 : 0) != 1) return false;
  // 128 data bytes plus one padding block on encryption.
  unsigned char out[kCommandDataBytes + 16];
  int n = 0;
  if (EVP_CipherUpdate(ctx.get(), out, &n, reinterpret_cast<const unsigned char*>(data), kCommandDataBytes) != 1)
    return false;
  int tail = 0;
  const bool final_ok = EVP_CipherFinal_ex(ctx.get(), out + n, &tail) == 1;
  if (encrypt) {
    if (!final_ok || n + tail < kCommandDataBytes) return false;
    std::memcpy(data, out, kCommandDataBytes);  // the padding block is dropped
    return true;
  }
  // Decryption holds the last block back until it has checked its padding:
  // n is 112 here, and the last 16 bytes come only with valid padding.
  std::memcpy(data, out, static_cast<size_t>(n));
  std::memset(data + n, 0, static_cast<size_t>(kCommandDataBytes - n));
  if (final_ok && tail > 0) std::memcpy(data + n, out + n, static_cast<size_t>(tail));
  return true;
}

uint16_t CommandHandler::Checksum(const command_t& r) {
  uint32_t sum = r.version + r.length + r.code + r.option + r.random1 + r.random2 + r.random3;
  const int used = r.length <= kCommandDataBytes ? r.length : kCommandDataBytes;
  for (int i = 0; i < used; ++i) sum += static_cast<unsigned char>(r.data[i]);
  return static_cast<uint16_t>(sum & 0xffff);
}

bool CommandHandler::set(command_t& record, COMMAND_CODE code, const char* data, int length,
                         COMMAND_OPTION option) {
  if (length < 0 || length > kCommandDataBytes || (length > 0 && data == nullptr)) return false;
  command_t r;
  std::memset(&r, 0, sizeof r);
  r.version = kCommandVersion;
  r.length = static_cast<uint16_t>(length);
  r.option = option;
  r.code = code;
  r.random1 = static_cast<uint16_t>(MyRand());
  r.random2 = static_cast<uint16_t>(MyRand());
  r.random3 = static_cast<uint16_t>(MyRand());
  if (length > 0) std::memcpy(r.data, data, static_cast<size_t>(length));
  r.check = Checksum(r);
  if ((option & CMD_OPTION_PROTECTED) != 0 && !DataCrypto(r.data, r.random1, r.random2, r.random3, 1))
    return false;
  ToNetworkOrder(r);
  record = r;
  return true;
}

void CommandHandler::parse(command_t& record) {
  ToHostOrder(record);
  if ((record.option & CMD_OPTION_PROTECTED) != 0 &&
      !DataCrypto(record.data, record.random1, record.random2, record.random3, 0))
    std::memset(record.data, 0, sizeof record.data);
}

bool CommandHandler::get(command_t& record) {
  parse(record);
  if (record.length > kCommandDataBytes) return false;
  return record.check == Checksum(record);
}

}  // namespace LibPunch
