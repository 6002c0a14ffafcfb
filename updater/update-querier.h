// UpdateQuerier: asks the update server whether a newer client exists. One
// GET with the client's description as query items (unless the address
// already carries a query), redirects followed by hand up to 33 in the
// querier's life, a time-out over the whole request, a body of at most
// kMaxReplyBytes (a longer one is aborted and a ResponseError), and the
// reply's JSON object or one classified error. The reply's format:
//   {}                       no update
//   "version": the build the update installs
//   "updater": {"name", "url", "checksum", "sha256", "size", "need_user_permit"}
//   "update_pack": {"name", "url", "checksum", "sha256", "size"}   (optional)
//   "updater_args": [texts]                      (optional)
//   "release_signature": the signature of the release (update-release.h)
// What each member does is the controller's (autoupdater.h).
//
// Every request goes through updateTlsConfiguration's checks
// (update-transport.h): an address or redirect target that is not HTTPS,
// or plain HTTP to loopback, is refused without a byte sent.
//
// Main thread only. At most one request runs; query() again only after
// finished or error (a retry). Exactly one of finished and error follows
// each query() that is not redirected; errors are always delivered from
// the event loop, never from inside query().
#pragma once

#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>

class QNetworkReply;

class UpdateQuerier : public QObject {
  Q_OBJECT

 public:
  enum UpdateQuerierError {
    NetworkError = 1,   // "Request failed since network error."
    ProxyError = 2,     // "Request failed since proxy error."
    HttpError = 3,      // "Request failed since http error."
    ResponseError = 4,  // "Max redirection hit.", "Response is not in Json format.", "Response too large."
                        // or a refused redirect
    UnknownError = 5,   // "Request failed since unknown error." or a refused address
  };
  Q_ENUM(UpdateQuerierError)

  static constexpr int kDefaultTimeoutMs = 120000;
  // Redirects followed in the querier's life; the next one fails.
  static constexpr int kMaxRedirects = 33;
  // The longest reply body taken; a reply names a few files and arguments.
  static constexpr qint64 kMaxReplyBytes = 1 << 20;

  explicit UpdateQuerier(QObject* parent = nullptr);
  ~UpdateQuerier() override;

  void setServerUrl(const QString& url) { server_url_ = url; }
  void setClientVersion(int32_t version) { client_version_ = version; }
  void setServerVersions(const QList<int32_t>& versions) { server_versions_ = versions; }
  void setIdentify(const QString& identify) { identify_ = identify; }
  void setOs(const QString& os) { os_ = os; }
  void setArch(const QString& arch) { arch_ = arch; }
  void setOsVersion(const QString& osversion) { osversion_ = osversion; }
  void setInstaller(const QString& installer) { installer_ = installer; }
  void setProxy(const QNetworkProxy& proxy);
  void setSslConfiguration(const QSslConfiguration& tls) { tls_ = tls; }
  // The time the whole request may take (120000 ms unless set).
  void setTimeout(int timeout_ms) { timeout_ms_ = timeout_ms; }

  QNetworkProxy proxy() const { return manager_.proxy(); }
  QString serverUrl() const { return server_url_; }

  // Sends the request; the result arrives through finished or error.
  void query();

 public Q_SLOTS:
  // Aborts the running request (it then ends as a network-layer failure).
  void abort();

 Q_SIGNALS:
  void finished(QJsonObject reply);
  void error(UpdateQuerier::UpdateQuerierError error_code, QString error_string);
  void abort_request();

 private Q_SLOTS:
  void receiveReply(QNetworkReply* reply);
  void queryTimeout();

 private:
  // Emits error from the event loop.
  void failLater(UpdateQuerierError code, const QString& text);

  QNetworkAccessManager manager_;
  QTimer timer_;
  QString server_url_;
  int32_t client_version_ = 0;
  QList<int32_t> server_versions_;
  QString identify_;
  QString os_;
  QString arch_;
  QString installer_;
  QString osversion_;
  QSslConfiguration tls_;
  int timeout_ms_ = kDefaultTimeoutMs;
  int redirect_count_ = 0;  // never reset
};
