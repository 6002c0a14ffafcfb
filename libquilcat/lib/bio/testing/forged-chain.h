// Test helper: the chain a hostile server presents to pass a pin that
// compares only certificate signatures. From a genuine ECDSA P-256 signed
// certificate (or an RSA-2048 signed one, WriteRsaForgedChain) it makes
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

#include <algorithm>
#include <cstdio>
#include <map>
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

// The public key of type `type` ("EC", "RSA") made from the parameters in
// `bld`, which it frees; null when OpenSSL refuses them.
inline PkeyPtr PublicKeyFrom(const char* type, OSSL_PARAM_BLD* bld) {
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  OSSL_PARAM_BLD_free(bld);
  EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
  EVP_PKEY* key = nullptr;
  if (pctx != nullptr && params != nullptr && EVP_PKEY_fromdata_init(pctx) == 1) {
    (void)EVP_PKEY_fromdata(pctx, &key, EVP_PKEY_PUBLIC_KEY, params);
  }
  EVP_PKEY_CTX_free(pctx);
  OSSL_PARAM_free(params);
  return PkeyPtr(key);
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
  return PublicKeyFrom("EC", bld);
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

// Makes the presented issuer: named as `leaf`'s issuer, carrying
// `issuer_key`, itself signed by the throw-away `signer` (nothing a pin
// check may trust looks at that signature). Checks that the genuine
// signature bytes verify over the forged leaf under `issuer_key`, then
// writes the chain and the leaf's key.
inline bool WriteIssuerAndChain(X509* leaf, EVP_PKEY* leaf_key, EVP_PKEY* issuer_key, EVP_PKEY* signer, long serial,
                                const std::string& chain_path, const std::string& key_path) {
  X509Ptr issuer(X509_new());
  if (!issuer || signer == nullptr) return false;
  X509_set_version(issuer.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(issuer.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(issuer.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(issuer.get()), 86400);
  if (X509_set_subject_name(issuer.get(), X509_get_issuer_name(leaf)) != 1 ||
      X509_set_issuer_name(issuer.get(), X509_get_issuer_name(leaf)) != 1 ||
      X509_set_pubkey(issuer.get(), issuer_key) != 1 || X509_sign(issuer.get(), signer, EVP_sha256()) == 0) {
    return false;
  }
  if (X509_verify(leaf, X509_get0_pubkey(issuer.get())) != 1) return false;
  return WritePem(chain_path, leaf, issuer.get()) && WriteKey(key_path, leaf_key);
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

  PkeyPtr throwaway(EVP_EC_gen("P-256"));
  return WriteIssuerAndChain(leaf.get(), leaf_key.get(), issuer_key.get(), throwaway.get(), 4242, chain_path,
                             key_path);
}

// The same for an RSA-2048 (PKCS #1 v1.5, SHA-256) signed certificate: the
// issuer's modulus is a 2048-bit prime p with p - 1 smooth, and its
// exponent e the discrete logarithm of the padded digest of the forged
// leaf to the base of the genuine signature S (S^e = EM mod p), found by
// Pohlig-Hellman (p - 1 has only factors of 16 to 25 bits). True when both files were written and the signature
// verifies over the forged leaf with the forged issuer's key.
inline bool WriteRsaForgedChain(const std::string& genuine_path, const std::string& chain_path,
                                const std::string& key_path) {
  using namespace forged_detail;
  X509Ptr genuine = ReadPem(genuine_path);
  if (!genuine || X509_get_signature_nid(genuine.get()) != NID_sha256WithRSAEncryption) return false;
  const ASN1_BIT_STRING* genuine_sig = nullptr;
  X509_get0_signature(&genuine_sig, nullptr, genuine.get());
  const int k = genuine_sig->length;   // 256 for RSA-2048
  if (k != 256) return false;
  PkeyPtr leaf_key(EVP_EC_gen("P-256"));
  X509Ptr leaf(X509_dup(genuine.get()));
  if (!leaf_key || !leaf || X509_set_pubkey(leaf.get(), leaf_key.get()) != 1) return false;
  // The signature algorithm stays RSA with SHA-256: sign with a throw-away
  // RSA key, then put the genuine bytes in.
  PkeyPtr rsa_throwaway(EVP_RSA_gen(2048));
  if (!rsa_throwaway || X509_sign(leaf.get(), rsa_throwaway.get(), EVP_sha256()) == 0) return false;
  const ASN1_BIT_STRING* leaf_sig = nullptr;
  X509_get0_signature(&leaf_sig, nullptr, leaf.get());
  if (ASN1_BIT_STRING_set(const_cast<ASN1_BIT_STRING*>(leaf_sig), genuine_sig->data, k) != 1) return false;

  unsigned char* tbs = nullptr;
  const int tbs_len = i2d_re_X509_tbs(leaf.get(), &tbs);
  if (tbs_len <= 0) return false;
  unsigned char digest[32];
  const bool hashed = EVP_Digest(tbs, static_cast<size_t>(tbs_len), digest, nullptr, EVP_sha256(), nullptr) == 1;
  OPENSSL_free(tbs);
  if (!hashed) return false;
  // EM = 00 01 FF..FF 00 DigestInfo(SHA-256) digest.
  static const unsigned char kDigestInfo[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                              0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
  std::vector<unsigned char> em(static_cast<size_t>(k), 0xff);
  em[0] = 0x00;
  em[1] = 0x01;
  const size_t tail = sizeof kDigestInfo + sizeof digest;
  em[k - tail - 1] = 0x00;
  std::copy(kDigestInfo, kDigestInfo + sizeof kDigestInfo, em.begin() + (k - tail));
  std::copy(digest, digest + sizeof digest, em.begin() + (k - sizeof digest));

  std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
  BnPtr sig_bn(BN_bin2bn(genuine_sig->data, k, nullptr)), em_bn(BN_bin2bn(em.data(), k, nullptr));
  if (!ctx || !sig_bn || !em_bn) return false;
  BN_CTX* c = ctx.get();
  // p - 1 = 2 * q1 * ... * qm * r with distinct 16-bit primes q and a last
  // prime r of about 24 bits that makes p a 2048-bit number above S; r is
  // drawn until p is prime (and S generates enough of the group).
  for (int base_try = 0; base_try < 64; ++base_try) {
    std::vector<BnPtr> factors;
    BnPtr base_product(BN_new());
    BN_set_word(base_product.get(), 2);
    factors.emplace_back(BN_new());
    BN_set_word(factors.back().get(), 2);
    while (BN_num_bits(base_product.get()) < 2048 - 24) {
      BnPtr q(BN_new());
      if (!q || BN_generate_prime_ex(q.get(), 16, 0, nullptr, nullptr, nullptr) != 1) return false;
      bool seen = false;
      for (const BnPtr& f : factors) seen = seen || BN_cmp(f.get(), q.get()) == 0;
      if (seen) continue;
      BN_mul(base_product.get(), base_product.get(), q.get(), c);
      factors.push_back(std::move(q));
    }
    const int last_bits = 2048 - BN_num_bits(base_product.get()) + 1;
    // Even the largest last factor would leave p below S: another base.
    BnPtr largest(BN_new());
    BN_lshift(largest.get(), base_product.get(), last_bits);
    if (BN_cmp(largest.get(), sig_bn.get()) <= 0) continue;
    // A base whose products stay below S, or whose p is rarely prime, is
    // drawn again.
    for (int attempt = 0; attempt < 3000; ++attempt) {
      BnPtr last(BN_new());
      if (BN_generate_prime_ex(last.get(), last_bits, 0, nullptr, nullptr, nullptr) != 1) return false;
      BnPtr product(BN_new());
      BN_mul(product.get(), base_product.get(), last.get(), c);
      BnPtr p(BN_dup(product.get()));
      BN_add_word(p.get(), 1);
      if (BN_num_bits(p.get()) != 2048 || BN_cmp(p.get(), sig_bn.get()) <= 0) continue;
      if (BN_check_prime(p.get(), c, nullptr) != 1) continue;
      // x mod each factor f: (S^((p-1)/f))^x = EM^((p-1)/f), by baby steps and
      // giant steps.
      std::vector<const BIGNUM*> all;
      for (const BnPtr& f : factors) all.push_back(f.get());
      all.push_back(last.get());
      BnPtr x(BN_new()), modulus(BN_new());
      BN_zero(x.get());
      BN_one(modulus.get());
      bool solved = true;
      for (const BIGNUM* f : all) {
        BnPtr cofactor(BN_new()), g(BN_new()), h(BN_new());
        BN_div(cofactor.get(), nullptr, product.get(), f, c);
        BN_mod_exp(g.get(), sig_bn.get(), cofactor.get(), p.get(), c);
        BN_mod_exp(h.get(), em_bn.get(), cofactor.get(), p.get(), c);
        const uint64_t order = BN_get_word(f);
        uint64_t m = 1;
        while (m * m < order) ++m;
        std::map<std::string, uint64_t> baby;
        BnPtr acc(BN_new());
        BN_one(acc.get());
        auto key = [](const BIGNUM* b) {
          std::string out(static_cast<size_t>(BN_num_bytes(b)), '\0');
          BN_bn2bin(b, reinterpret_cast<unsigned char*>(out.data()));
          return out;
        };
        for (uint64_t j = 0; j < m; ++j) {
          baby.emplace(key(acc.get()), j);
          BN_mod_mul(acc.get(), acc.get(), g.get(), p.get(), c);
        }
        // acc = g^m; giant steps multiply h by g^-m.
        BnPtr giant(BN_mod_inverse(nullptr, acc.get(), p.get(), c));
        if (!giant) { solved = false; break; }
        BnPtr y(BN_dup(h.get()));
        uint64_t found = order;
        for (uint64_t i = 0; i <= m && found == order; ++i) {
          auto it = baby.find(key(y.get()));
          if (it != baby.end()) found = (i * m + it->second) % order;
          BN_mod_mul(y.get(), y.get(), giant.get(), p.get(), c);
        }
        if (found == order) { solved = false; break; }
        BnPtr r(BN_new()), inv(BN_mod_inverse(nullptr, modulus.get(), f, c)), step(BN_new());
        if (!inv) { solved = false; break; }
        BN_set_word(r.get(), found);
        BN_mod_sub(r.get(), r.get(), x.get(), f, c);
        BN_mod_mul(r.get(), r.get(), inv.get(), f, c);
        BN_mul(step.get(), modulus.get(), r.get(), c);
        BN_add(x.get(), x.get(), step.get());
        BN_mul(modulus.get(), modulus.get(), f, c);
      }
      if (!solved || BN_is_zero(x.get()) || BN_is_one(x.get())) continue;
      BnPtr check(BN_new());
      BN_mod_exp(check.get(), sig_bn.get(), x.get(), p.get(), c);
      if (BN_cmp(check.get(), em_bn.get()) != 0) continue;

      OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
      if (bld == nullptr) return false;
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, p.get());
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, x.get());
      PkeyPtr issuer_key = PublicKeyFrom("RSA", bld);
      if (!issuer_key) return false;
      return WriteIssuerAndChain(leaf.get(), leaf_key.get(), issuer_key.get(), rsa_throwaway.get(), 4243, chain_path,
                                 key_path);
    }
  }
  return false;
}

}  // namespace cat::testing
