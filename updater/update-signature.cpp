/*
 * Loads a PEM public key and checks base64 signatures over SHA-256 with it through OpenSSL. load()
 * must succeed before verifyData() can accept anything; a failed load leaves no key behind. Each
 * verification uses a context of its own, so the key is the only state kept between calls.
 */
#include "updater/update-signature.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QByteArray>
#include <QFile>

#include <memory>

namespace {

struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};

// Reports the oldest queued error and empties the rest, so a later failure is not explained by a
// leftover one.
QString OpenSslError() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown reason";
  char text[256];
  ERR_error_string_n(code, text, sizeof(text));
  return QString::fromLatin1(text);
}

}  // namespace

void UpdateSigningKey::KeyFree::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }

UpdateSigningKey::UpdateSigningKey() = default;
UpdateSigningKey::~UpdateSigningKey() = default;

bool UpdateSigningKey::load(const QString& path, QString* why) {
  // Dropped before anything can fail, so a failed reload does not leave the earlier key in force.
  key_.reset();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *why = file.errorString();
    return false;
  }
  const QByteArray pem = file.readAll();
  // The BIO reads from pem's memory without copying it, so pem must outlive it.
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
  std::unique_ptr<evp_pkey_st, KeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key) {
    *why = "not a PEM public key: " + OpenSslError();
    return false;
  }
  // Other kinds can parse as PEM too, Ed25519 for one, but do not fit the SHA-256 verification
  // below.
  const int type = EVP_PKEY_get_base_id(key.get());
  if (type != EVP_PKEY_RSA && type != EVP_PKEY_EC) {
    *why = "the key is neither RSA nor EC";
    return false;
  }
  key_ = std::move(key);
  return true;
}

bool UpdateSigningKey::verifyData(const QByteArray& data, const QString& signature_base64, QString* why) const {
  if (!key_) {
    *why = "no usable signing key";
    return false;
  }
  // Tools that write base64 end it with a line break; nothing else but
  // the alphabet is taken.
  const QString text = signature_base64.trimmed();
  const QByteArray::FromBase64Result decoded =
      QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (text.isEmpty() || !decoded || decoded.decoded.isEmpty()) {
    *why = "the signature is missing or not base64";
    return false;
  }
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1) {
    *why = OpenSslError();
    return false;
  }
  const QByteArray& signature = decoded.decoded;
  // The result is 1 for a match, 0 for a mismatch and possibly negative for other errors, so only
  // 1 may pass.
  if (EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                       static_cast<size_t>(signature.size()), reinterpret_cast<const unsigned char*>(data.constData()),
                       static_cast<size_t>(data.size())) != 1) {
    *why = "the signature does not match what was signed";
    // A mismatch can leave entries in the thread's error queue, which would otherwise surface in a
    // later message.
    ERR_clear_error();
    return false;
  }
  return true;
}
