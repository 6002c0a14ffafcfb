#include "tools/nas-server/tls-files.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "lib/platform/fs.h"

namespace nas {
namespace {

struct PkeyFree { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct X509Free { void operator()(X509* c) const { X509_free(c); } };

constexpr long kValidSeconds = 10L * 365 * 86400;

// Writes `text` to `path` through a temporary file created with `mode`
// from the start (a key is never readable by others, not even for a
// moment), synced before it replaces `path`.
bool WriteAtomically(const std::string& path, uint32_t mode, const std::string& text) {
  const std::string tmp = path + ".part";
  (void)platform::Unlink(tmp);   // left by an interrupted start
  platform::FileHandle f;
  if (f.CreateExclusive(tmp, mode) != 0) return false;
  if (f.WriteAll(text.data(), text.size()) != 0 || f.Sync() != 0 || f.Close() != 0 ||
      platform::RenameReplace(tmp, path) != 0) {
    (void)platform::Unlink(tmp);
    return false;
  }
  return true;
}

// The PEM text `write` puts into a memory BIO; empty on failure.
template <typename Write>
std::string PemText(Write write) {
  std::unique_ptr<BIO, decltype(&BIO_free)> mem(BIO_new(BIO_s_mem()), BIO_free);
  if (!mem || !write(mem.get())) return {};
  char* data = nullptr;
  const long length = BIO_get_mem_data(mem.get(), &data);
  return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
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
  // Key identifiers let a verifier tell apart two certificates of the
  // stand-in (the same subject, another key) that sit in one CA bundle,
  // as after the stand-in made a new one.
  for (const auto& [nid, value] : {std::pair<int, const char*>{NID_subject_key_identifier, "hash"},
                                   std::pair<int, const char*>{NID_authority_key_identifier, "keyid:always"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr || X509_add_ext(cert.get(), ext, -1) != 1) {
      X509_EXTENSION_free(ext);
      *error = "cannot give the certificate its key identifiers";
      return -1;
    }
    X509_EXTENSION_free(ext);
  }
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
    *error = "cannot sign the certificate";
    return -1;
  }
  const std::string key_text = PemText([&](BIO* b) {
    return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
  const std::string cert_text = PemText([&](BIO* b) { return PEM_write_bio_X509(b, cert.get()) == 1; });
  if (key_text.empty() || cert_text.empty() || !WriteAtomically(key_path, 0600, key_text) ||
      !WriteAtomically(cert_path, 0644, cert_text)) {
    *error = "cannot write " + cert_path + " or " + key_path;
    return -1;
  }
  return 0;
}

}  // namespace nas
