/*
 * Merges Qt's system certificates with those of two named stores and replaces the target file with
 * the result as PEM text. exportCaCertificates calls AppendStore once per store name, which passes
 * the bytes of each readable file to Decode. Problems are only logged, so the caller gets no
 * result to check.
 */
#include "libui/certificate-loader.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <string>
#include <vector>

#include "lib/log.h"
#include "lib/platform/certificate-store.h"
#include "lib/platform/error.h"
#include "lib/platform/fs.h"

namespace {

constexpr const char* kComponent = "cert_debug";
const char* const kStoreNames[] = {"CA", "MY"};

// The certificates of one store file: every PEM block of a text file, else
// the one DER certificate the file is.
QList<QSslCertificate> Decode(const std::string& bytes) {
  const QByteArray data = QByteArray::fromStdString(bytes);
  // The marker picks the format; PEM text may hold several blocks, and fromData returns them all.
  if (data.contains("-----BEGIN CERTIFICATE-----")) return QSslCertificate::fromData(data, QSsl::Pem);
  const QSslCertificate der(data, QSsl::Der);
  // An empty list, not a list with one null certificate, is what AppendStore recognises as a file
  // to skip.
  if (der.isNull()) return {};
  return {der};
}

void AppendStore(const char* name, QList<QSslCertificate>* out) {
  std::vector<platform::CertificateFile> files;
  const int rc = platform::ReadCertificateStore(name, &files);
  // A missing store adds nothing and, unlike other errors, is not logged.
  if (rc == -ENOENT) return;  // no such store
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "certificate store %s is skipped: %s\n",
           platform::CertificateStoreDir(name).c_str(), platform::ErrorText(rc).c_str());
    return;
  }
  for (const platform::CertificateFile& file : files) {
    if (file.error != 0) {
      LK_LOG(Logger::L_ERR, kComponent, "certificate file %s is skipped: %s\n", file.path.c_str(),
             platform::ErrorText(file.error).c_str());
      continue;
    }
    const QList<QSslCertificate> certificates = Decode(file.bytes);
    if (certificates.isEmpty()) {
      LK_LOG(Logger::L_ERR, kComponent, "certificate file %s holds no certificate; skipped\n", file.path.c_str());
      continue;
    }
    out->append(certificates);
  }
}

}  // namespace

void exportCaCertificates(const QString& path) {
  QList<QSslCertificate> certificates = QSslConfiguration::systemCaCertificates();
  QList<QSslCertificate> stores;
  for (const char* name : kStoreNames) AppendStore(name, &stores);
  certificates.append(stores);

  const QDateTime now = QDateTime::currentDateTime();
  QByteArray body;
  for (const QSslCertificate& certificate : certificates) {
    // daysTo compares calendar dates and ignores the hour: at 10:00, an expiry at 09:00 the same
    // day gives 0 and is kept, while 23:00 the day before gives -1 and is dropped.
    if (now.daysTo(certificate.expiryDate()) < 0) {
      LK_LOG(Logger::L_DEBUG, kComponent, "Certificate %s is expired. Drop at load time\n",
             certificate.toText().toUtf8().constData());
      continue;
    }
    body.append(certificate.toPem());
  }
  const std::string file = path.toUtf8().toStdString();
  // An empty body is written too, so the old file does not survive when no certificate is left.
  const int rc = platform::ReplaceFileWhole(file, body.constData(), static_cast<size_t>(body.size()), 0644);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "cannot write %s, the old file stays: %s\n", file.c_str(),
           platform::ErrorText(rc).c_str());
  }
}
