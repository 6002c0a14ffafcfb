// The installation's update signing key, which every installation ships
// (conf/update-signing-key.pem, or the file update.conf's
// "server/signing_key" names): an update runs only when the reply's release
// signature (update-release.h) verifies with it. The key is a PEM public
// key, RSA (PKCS #1 v1.5) or EC (ECDSA, the DER signature); the signature
// is over the SHA-256 digest of the signed bytes. A key that does not load
// verifies nothing, so a broken installation runs nothing rather than
// anything.
//
// Verification keeps no state: the object may be shared read-only.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct evp_pkey_st;

class UpdateSigningKey {
 public:
  UpdateSigningKey();
  ~UpdateSigningKey();
  UpdateSigningKey(const UpdateSigningKey&) = delete;
  UpdateSigningKey& operator=(const UpdateSigningKey&) = delete;

  // Reads the PEM public key at `path`. False (with `*why`) when it cannot
  // be read or is neither RSA nor EC; the object then verifies nothing.
  bool load(const QString& path, QString* why);
  bool isLoaded() const { return key_ != nullptr; }

  // Whether `signature_base64` is this key's signature of the SHA-256 of
  // `data`. False (with `*why`) for a key that did not load, a signature
  // that is empty or not base64, or one that does not verify.
  bool verifyData(const QByteArray& data, const QString& signature_base64, QString* why) const;

 private:
  struct KeyFree {
    void operator()(evp_pkey_st* key) const;
  };
  std::unique_ptr<evp_pkey_st, KeyFree> key_;
};
