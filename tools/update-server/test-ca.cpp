/*
 * Builds a short-lived certificate chain with OpenSSL and stores it as PEM files.
 * EnsureTestCertificates generates a key for the CA and one for the server, has MakeCert sign the
 * CA with its own key and then the leaf with the CA's, and writes the results. The CA has to come
 * first, because its name and key identifier go into the leaf. Its private key stays in memory and
 * is freed on return, so no later run can sign another leaf with it.
 */
#include "tools/update-server/test-ca.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace updateserver {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct FileClose {
  void operator()(FILE* f) const { std::fclose(f); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using CertPtr = std::unique_ptr<X509, X509Free>;

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context tells OpenSSL whose keys to use: "hash" is computed from the key of cert, so that
  // key must already be set, and "keyid" is taken from the issuer's subject key identifier.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  // X509_add_ext stores a copy, so ext is freed here whether or not the call succeeded.
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

CertPtr MakeCert(EVP_PKEY* key, const char* common_name, long serial, X509* issuer, EVP_PKEY* issuer_key) {
  CertPtr cert(X509_new());
  if (!cert) return nullptr;
  // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Larkspan test CA"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // Without an issuer the certificate signs itself. Its subject must be filled in by now, since
  // the next line copies it as the issuer name.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  bool ok;
  if (issuer == nullptr) {
    ok = AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
         AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
         AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    ok = AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
         AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
         AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
         AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
  }
  // The signature covers all the fields and extensions above, so it comes last.
  if (!ok || X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) == 0) return nullptr;
  return cert;
}

bool WriteCerts(const std::string& path, std::initializer_list<X509*> certs) {
  std::unique_ptr<FILE, FileClose> f(std::fopen(path.c_str(), "w"));
  if (!f) return false;
  for (X509* c : certs) {
    if (PEM_write_X509(f.get(), c) != 1) return false;
  }
  return true;
}

}  // namespace

bool EnsureTestCertificates(const std::string& folder, std::string* why) {
  namespace fs = std::filesystem;
  const std::string ca_path = folder + "/ca.pem";
  const std::string cert_path = folder + "/server.pem";
  const std::string key_path = folder + "/server.key";
  // One missing file means all three are made again: a fresh CA has a new key, and a server
  // certificate left from before would not verify against it.
  if (fs::exists(ca_path) && fs::exists(cert_path) && fs::exists(key_path)) return true;
  std::error_code ec;
  fs::create_directories(folder, ec);
  KeyPtr ca_key(EVP_EC_gen("P-256"));
  KeyPtr server_key(EVP_EC_gen("P-256"));
  if (!ca_key || !server_key) {
    *why = "cannot make keys";
    return false;
  }
  CertPtr ca = MakeCert(ca_key.get(), "Larkspan test CA", 1, nullptr, nullptr);
  if (!ca) {
    *why = "cannot make the CA certificate";
    return false;
  }
  CertPtr leaf = MakeCert(server_key.get(), "127.0.0.1", 2, ca.get(), ca_key.get());
  if (!leaf) {
    *why = "cannot make the server certificate";
    return false;
  }
  if (!WriteCerts(ca_path, {ca.get()}) || !WriteCerts(cert_path, {leaf.get(), ca.get()})) {
    *why = "cannot write the certificates";
    return false;
  }
  std::unique_ptr<FILE, FileClose> f(std::fopen(key_path.c_str(), "w"));
  if (!f || chmod(key_path.c_str(), 0600) != 0 ||
      PEM_write_PrivateKey(f.get(), server_key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    *why = "cannot write the server key";
    return false;
  }
  return true;
}

}  // namespace updateserver
