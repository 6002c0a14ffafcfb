/*
 * Decides which URLs and redirects an update may use and builds requests that carry the TLS
 * settings. With redirects left to the caller, each new target can go through isAllowedRedirect
 * before another request is made.
 */
#include "updater/update-transport.h"

#include <QFile>
#include <QHostAddress>

bool isAllowedUpdateUrl(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == "https") return true;
  if (scheme != "http") return false;
  // Only an address literal: a name could resolve anywhere.
  QHostAddress address;
  return address.setAddress(url.host()) && address.isLoopback();
}

bool isAllowedRedirect(const QUrl& from, const QUrl& to) {
  if (!isAllowedUpdateUrl(to)) return false;
  return !(from.scheme().toLower() == "https" && to.scheme().toLower() != "https");
}

QSslConfiguration updateTlsConfiguration(const QList<QSslCertificate>* ca_certificates) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  tls.setProtocol(QSsl::TlsV1_2OrLater);
  // Setting the list also stops Qt from loading the system's roots on
  // demand, so a bundle trusts exactly what it holds.
  if (ca_certificates != nullptr) tls.setCaCertificates(*ca_certificates);
  return tls;
}

bool loadCaBundle(const QString& path, QList<QSslCertificate>* certificates, QString* why) {
  QFile file(path);
  // A file that does not open leaves *certificates as it was passed in.
  if (!file.open(QIODevice::ReadOnly)) {
    *why = file.errorString();
    return false;
  }
  *certificates = QSslCertificate::fromDevice(&file, QSsl::Pem);
  if (certificates->isEmpty()) {
    *why = "no PEM certificate in the file";
    return false;
  }
  return true;
}

QNetworkRequest makeUpdateRequest(const QUrl& url, const QSslConfiguration& tls) {
  QNetworkRequest request(url);
  request.setSslConfiguration(tls);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // This attribute governs reading from a cache and the next one writing to it, so both are set.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  return request;
}
