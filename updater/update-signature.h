// The installation's update signing key: when the installation ships one
// (update.conf's "server/signing_key"), the updater program the server
// names runs only when the reply's "signature" (base64) verifies over the
// downloaded file with it. The key is a PEM public key, RSA (PKCS #1 v1.5)
// or EC (ECDSA); the signature is over the file's SHA-256 digest, read in
// chunks. A key that was named but does not load verifies nothing, so a
// broken installation runs nothing rather than anything.
//
// Verification keeps no state: the object may be shared read-only.
#pragma once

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
  // the file at `path`. False (with `*why`) for a key that did not load, a
  // signature that is empty or not base64, a file that cannot be read or a
  // signature that does not verify.
  bool verifyFile(const QString& path, const QString& signature_base64, QString* why) const;

 private:
  struct KeyFree {
    void operator()(evp_pkey_st* key) const;
  };
  std::unique_ptr<evp_pkey_st, KeyFree> key_;
};
