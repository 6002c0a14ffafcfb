#include "tools/nas-server/tls-files.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace nas {
namespace {

struct PkeyFree { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct X509Free { void operator()(X509* c) const { X509_free(c); } };
struct FileClose { void operator()(std::FILE* f) const { std::fclose(f); } };

constexpr long kValidSeconds = 10L * 365 * 86400;

bool WriteAtomically(const std::string& path, bool secret, bool (*write)(std::FILE*, void*), void* what) {
  const std::string tmp = path + ".part";
  {
    std::unique_ptr<std::FILE, FileClose> f(std::fopen(tmp.c_str(), "wb"));
    if (!f) return false;
    std::error_code ec;
    if (secret) {
      std::filesystem::permissions(tmp, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::replace, ec);
      if (ec) return false;
    }
    if (!write(f.get(), what) || std::fflush(f.get()) != 0) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}

}  // namespace

int EnsureCertificate(const std::string& cert_path, const std::string& key_path, std::string* error) {
  std::error_code ec;
  if (std::filesystem::exists(cert_path, ec) && std::filesystem::exists(key_path, ec)) return 0;
  std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_EC_gen("P-256"));
  std::unique_ptr<X509, X509Free> cert(X509_new());
  if (!key || !cert) {
    *error = "cannot make a key";
    return -1;
  }
  X509_set_version(cert.get(), 2);
  unsigned char serial[8];
  if (RAND_bytes(serial, sizeof serial) != 1) return -1;
  uint64_t sn = 0;
  for (unsigned char b : serial) sn = (sn << 8) | b;
  ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), sn >> 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidSeconds);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                             0);
  X509_set_issuer_name(cert.get(), name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  if (san == nullptr || X509_add_ext(cert.get(), san, -1) != 1) {
    X509_EXTENSION_free(san);
    *error = "cannot name the certificate";
    return -1;
  }
  X509_EXTENSION_free(san);
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
    *error = "cannot sign the certificate";
    return -1;
  }
  auto write_key = [](std::FILE* f, void* k) {
    return PEM_write_PrivateKey(f, static_cast<EVP_PKEY*>(k), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  };
  auto write_cert = [](std::FILE* f, void* c) { return PEM_write_X509(f, static_cast<X509*>(c)) == 1; };
  if (!WriteAtomically(key_path, true, write_key, key.get()) ||
      !WriteAtomically(cert_path, false, write_cert, cert.get())) {
    *error = "cannot write " + cert_path + " or " + key_path;
    return -1;
  }
  return 0;
}

}  // namespace nas
