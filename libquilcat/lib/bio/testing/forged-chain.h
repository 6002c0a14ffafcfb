// Test helper: the chain a hostile server presents to pass a pin that
// compares only certificate signatures. From a genuine ECDSA P-256 signed
// certificate it makes
// - a leaf: the genuine certificate with the attacker's own key (so the
//   attacker can complete the handshake) and the genuine signature bytes;
// - an "issuer": a certificate named as the leaf's issuer whose public key
//   is chosen so that the genuine signature verifies over the changed
//   leaf. For a signature (r, s) over a body with hash e, R a point with
//   x = r and Q = r^-1 (sR - eG): verification computes
//   (e/s)G + (r/s)Q = R, whose x is r.
// The chain file holds the leaf then the issuer; the key file the leaf's
// key. Both in PEM, for a TLS server's certificate-chain and key options.
#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace cat::testing {

namespace forged_detail {

struct X509Free { void operator()(X509* x) const { X509_free(x); } };
struct PkeyFree { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct BnFree { void operator()(BIGNUM* b) const { BN_free(b); } };
struct BnCtxFree { void operator()(BN_CTX* c) const { BN_CTX_free(c); } };
struct GroupFree { void operator()(EC_GROUP* g) const { EC_GROUP_free(g); } };
struct PointFree { void operator()(EC_POINT* p) const { EC_POINT_free(p); } };
struct SigFree { void operator()(ECDSA_SIG* s) const { ECDSA_SIG_free(s); } };
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;

inline X509Ptr ReadPem(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return nullptr;
  X509Ptr cert(PEM_read_X509(f, nullptr, nullptr, nullptr));
  std::fclose(f);
  return cert;
}

// The P-256 public key of point `q`, or null.
inline PkeyPtr PublicKeyOf(const EC_GROUP* group, const EC_POINT* q, BN_CTX* ctx) {
  std::vector<unsigned char> octets(65);
  if (EC_POINT_point2oct(group, q, POINT_CONVERSION_UNCOMPRESSED, octets.data(), octets.size(), ctx) != 65) {
    return nullptr;
  }
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  if (bld == nullptr) return nullptr;
  OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
  OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, octets.data(), octets.size());
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  OSSL_PARAM_BLD_free(bld);
  EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  EVP_PKEY* key = nullptr;
  if (pctx != nullptr && params != nullptr && EVP_PKEY_fromdata_init(pctx) == 1) {
    (void)EVP_PKEY_fromdata(pctx, &key, EVP_PKEY_PUBLIC_KEY, params);
  }
  EVP_PKEY_CTX_free(pctx);
  OSSL_PARAM_free(params);
  return PkeyPtr(key);
}

inline bool WritePem(const std::string& path, X509* leaf, X509* issuer) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = PEM_write_X509(f, leaf) == 1 && (issuer == nullptr || PEM_write_X509(f, issuer) == 1);
  return std::fclose(f) == 0 && ok;
}

inline bool WriteKey(const std::string& path, EVP_PKEY* key) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  return std::fclose(f) == 0 && ok;
}

}  // namespace forged_detail

// Writes the forged chain for the ECDSA P-256 (SHA-256) signed certificate
// in `genuine_path` to `chain_path` and the leaf's key to `key_path`. True
// when both were written and the genuine signature verifies over the
// forged leaf with the forged issuer's key (checked here).
inline bool WriteEcdsaForgedChain(const std::string& genuine_path, const std::string& chain_path,
                                  const std::string& key_path) {
  using namespace forged_detail;
  X509Ptr genuine = ReadPem(genuine_path);
  if (!genuine || X509_get_signature_nid(genuine.get()) != NID_ecdsa_with_SHA256) return false;
  PkeyPtr leaf_key(EVP_EC_gen("P-256"));
  X509Ptr leaf(X509_dup(genuine.get()));
  if (!leaf_key || !leaf || X509_set_pubkey(leaf.get(), leaf_key.get()) != 1) return false;
  // Signing encodes the changed body; the signature bytes are then the
  // genuine ones.
  if (X509_sign(leaf.get(), leaf_key.get(), EVP_sha256()) == 0) return false;
  const ASN1_BIT_STRING* genuine_sig = nullptr;
  X509_get0_signature(&genuine_sig, nullptr, genuine.get());
  const ASN1_BIT_STRING* leaf_sig = nullptr;
  X509_get0_signature(&leaf_sig, nullptr, leaf.get());
  if (ASN1_BIT_STRING_set(const_cast<ASN1_BIT_STRING*>(leaf_sig), genuine_sig->data, genuine_sig->length) != 1) {
    return false;
  }

  // e: SHA-256 of the leaf's body as it is sent.
  unsigned char* tbs = nullptr;
  const int tbs_len = i2d_re_X509_tbs(leaf.get(), &tbs);
  if (tbs_len <= 0) return false;
  unsigned char digest[32];
  const bool hashed = EVP_Digest(tbs, static_cast<size_t>(tbs_len), digest, nullptr, EVP_sha256(), nullptr) == 1;
  OPENSSL_free(tbs);
  if (!hashed) return false;

  const unsigned char* sig_der = genuine_sig->data;
  std::unique_ptr<ECDSA_SIG, SigFree> sig(d2i_ECDSA_SIG(nullptr, &sig_der, genuine_sig->length));
  if (!sig) return false;
  std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
  std::unique_ptr<EC_GROUP, GroupFree> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  if (!ctx || !group) return false;
  const BIGNUM* n = EC_GROUP_get0_order(group.get());
  const BIGNUM* r = ECDSA_SIG_get0_r(sig.get());
  const BIGNUM* s = ECDSA_SIG_get0_s(sig.get());
  BnPtr e(BN_bin2bn(digest, sizeof digest, nullptr));
  BnPtr r_inv(BN_mod_inverse(nullptr, r, n, ctx.get()));
  BnPtr u(BN_new()), v(BN_new());
  if (!e || !r_inv || !u || !v) return false;
  // Q = u R + v G with u = s / r and v = -e / r.
  if (BN_mod_mul(u.get(), s, r_inv.get(), n, ctx.get()) != 1 ||
      BN_mod_mul(v.get(), e.get(), r_inv.get(), n, ctx.get()) != 1 ||
      BN_mod_sub(v.get(), n, v.get(), n, ctx.get()) != 1) {
    return false;
  }
  std::unique_ptr<EC_POINT, PointFree> big_r(EC_POINT_new(group.get())), q(EC_POINT_new(group.get()));
  if (!big_r || !q ||
      EC_POINT_set_compressed_coordinates(group.get(), big_r.get(), r, 0, ctx.get()) != 1 ||
      EC_POINT_mul(group.get(), q.get(), v.get(), big_r.get(), u.get(), ctx.get()) != 1) {
    return false;
  }
  PkeyPtr issuer_key = PublicKeyOf(group.get(), q.get(), ctx.get());
  if (!issuer_key) return false;

  // The issuer certificate itself is signed by a throw-away key: nothing
  // a pin check may trust looks at its signature.
  PkeyPtr throwaway(EVP_EC_gen("P-256"));
  X509Ptr issuer(X509_new());
  if (!throwaway || !issuer) return false;
  X509_set_version(issuer.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(issuer.get()), 4242);
  X509_gmtime_adj(X509_getm_notBefore(issuer.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(issuer.get()), 86400);
  if (X509_set_subject_name(issuer.get(), X509_get_issuer_name(leaf.get())) != 1 ||
      X509_set_issuer_name(issuer.get(), X509_get_issuer_name(leaf.get())) != 1 ||
      X509_set_pubkey(issuer.get(), issuer_key.get()) != 1 ||
      X509_sign(issuer.get(), throwaway.get(), EVP_sha256()) == 0) {
    return false;
  }
  // The forgery holds: the genuine bytes verify over the forged leaf.
  if (X509_verify(leaf.get(), X509_get0_pubkey(issuer.get())) != 1) return false;
  return WritePem(chain_path, leaf.get(), issuer.get()) && WriteKey(key_path, leaf_key.get());
}

}  // namespace cat::testing
