// AutoUpdater: one update run of larkspan-updater. It asks the update
// server (UpdateQuerier), checks that the installation's key signed the
// release the reply describes, downloads the updater program and, when the
// reply names one, the update pack (UpdateDownloader), announces the update
// in the tray, waits for the user's click when the server asks for it,
// starts the downloaded updater and ends the event loop with the run's exit
// code:
//   0  finished: no update, the updater was started (or failed to start),
//      the dialog was cancelled, another start asked this one to stop
//   1..5  the querier's or downloader's error (after the retries: a network
//      or proxy error is tried 11 times; a proxy failing 11 times is
//      dropped for that one component, which starts counting again); a
//      download still running at the run's deadline ends at once with its
//      network (1) or proxy (2) error, its partial file kept
//   4  the reply names no usable, signed update: no "updater", an empty
//      "checksum" (also of a non-empty update pack), a release member
//      missing or malformed (update-release.h), a "release_signature" that
//      is missing or does not verify with the installation's key, a
//      version not above this client's, or a server argument that names
//      one of the options the updater sets itself
//   6  a file error: no usable signing key in the installation, the temp
//      folder is not private, a "name" has no usable last component (or
//      both files have the same one), a digest or size does not match the
//      release, a download passes its size or the free space, the files
//      changed before the updater ran
// Every refusal logs its reason (ERROR) before the run ends.
//
// Nothing runs unless it is the release the installation's key signed:
// the signature covers the version, the SHA-256 and size of both files and
// the arguments (update-release.h); each download is bounded by its signed
// size; right before the start the update pack is checked where it lies
// and the updater program is copied, hashed as it is written, into a file
// the updater creates in a fresh folder of its own ("run-" and six letters
// in the temp folder, mode 0700; older ones are removed then), and that
// copy is what runs. The downloads lie in the temp folder, which must be a
// folder of this user that no one else may write (made 0700 when missing);
// a "name" is used by its last path component only. The updater starts
// with an argument vector (no shell), its working folder the temp folder:
//   --root-path ROOT --portable-path PORTABLE [--update-pack-path PACK]
//   followed by each element of "updater_args" (a non-text gives "").
//
// Main thread only; every slot runs from the event loop.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QNetworkProxy>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>

#include "updater/update-downloader.h"
#include "updater/update-querier.h"
#include "updater/update-release.h"

class QProgressDialog;
class UpdateSigningKey;

class AutoUpdater : public QObject {
  Q_OBJECT

 public:
  // Exit codes of the controller's own checks.
  static constexpr int kInvalidReply = 4;
  static constexpr int kFileError = 6;

  explicit AutoUpdater(QObject* parent = nullptr);
  ~AutoUpdater() override;

  void setServerUrl(const QString& url) { server_url_ = url; }
  void setClientVersion(int32_t version) { client_version_ = version; }
  void setServerVersions(const QList<int32_t>& versions) { server_versions_ = versions; }
  void setRootPath(const QString& path) { root_path_ = path; }
  void setPortablePath(const QString& path) { portable_path_ = path; }
  void setTempPath(const QString& path) { temp_path_ = path; }
  void setIdentify(const QString& identify) { identify_ = identify; }
  void setOs(const QString& os) { os_ = os; }
  void setArch(const QString& arch) { arch_ = arch; }
  void setOsVersion(const QString& osversion) { osversion_ = osversion; }
  void setInstaller(const QString& installer) { installer_ = installer; }
  void setShowDialog(bool show) { show_dialog_ = show; }
  // Hands the proxy to the querier and the downloader; kept by neither here.
  void setProxy(const QNetworkProxy& proxy);
  void setUseBlackWhiteIcon(bool black_white);
  // The TLS settings of both components (update-transport.h).
  void setSslConfiguration(const QSslConfiguration& tls);
  // The time-outs: the whole query, and a download's silence.
  void setTimeouts(int query_timeout_ms, int download_timeout_ms);
  // The time the downloads of one run may take in all, retries included,
  // from the first request of a file; 2 hours unless set.
  void setDownloadDeadline(int deadline_ms) { download_deadline_ms_ = deadline_ms; }
  // The installation's signing key; null or one that failed to load: the
  // run ends at start with 6, asking nothing.
  void setSigningKey(std::shared_ptr<const UpdateSigningKey> key) { signing_key_ = std::move(key); }

  // Logs "Start auto updater.", checks the temp folder and queries.
  void start();

  // The path of a file named `name` in the temp folder: its last path
  // component ("/" and "\" both separate); empty when that component is
  // empty, "." or "..", or holds a NUL.
  QString tempFilePath(const QString& name) const;

  // Whether the tray icon is shown (for tests).
  bool isTrayVisible() const { return tray_.isVisible(); }
  QSystemTrayIcon* trayIcon() { return &tray_; }
  QProgressDialog* progressDialog() const { return dialog_.get(); }

 public Q_SLOTS:
  // Ends the run with 0 (a second start's message, the dialog's cancel).
  void terminate();

 Q_SIGNALS:
  void finished();
  void error(int error_code, QString error_string);

 private Q_SLOTS:
  void setTrayIcon();
  void queryServerDone(QJsonObject resp);
  void downloadUpdaterDone();
  void downloadUpdatePackDone();
  void downloadProgress(qint64 bytes_received, qint64 bytes_total);
  void clickTray(QSystemTrayIcon::ActivationReason reason);
  void runUpdater();
  void handleDownloaderError(UpdateDownloader::UpdateDownloaderError error_code, QString error_string);
  void handleQuerierError(UpdateQuerier::UpdateQuerierError error_code, QString error_string);
  void handleError(int error_code, QString error_string);

 private:
  void queryServer();
  void downloadUpdater();
  void downloadUpdatePack();
  void offerUpdate();
  void initProgressDialog();
  // Emits error from the event loop (start() runs before it).
  void failLater(int code, const QString& text);
  // Whether the reply describes a release the key signed, above this
  // client's version, with arguments that leave the fixed ones alone;
  // release_ filled. False with the reason logged.
  bool acceptRelease();
  // Whether the file at `save_path` is there already with `checksum` and
  // `size_bytes`.
  bool heldAlready(const QString& save_path, const QString& checksum, qint64 size_bytes) const;
  // Gives the downloader the run's deadline at its first download.
  void startDeadline();
  // The update pack checked, the updater copied into a fresh run folder;
  // the copy's path, or empty with `*why`.
  QString prepareRun(QString* why);

  std::unique_ptr<QProgressDialog> dialog_;  // made on the first progress report when wanted
  QSystemTrayIcon tray_;
  UpdateQuerier querier_;
  UpdateDownloader downloader_;
  QJsonObject reply_;
  QString server_url_;
  int32_t client_version_ = 0;
  QList<int32_t> server_versions_;
  QString root_path_;
  QString portable_path_;
  QString temp_path_;
  QString identify_;
  QString os_;
  QString osversion_;
  QString installer_;
  QString arch_;
  int query_retries_ = 0;
  int download_retries_ = 0;
  bool use_black_white_icon_ = false;
  bool show_dialog_ = false;

  std::shared_ptr<const UpdateSigningKey> signing_key_;
  UpdateRelease release_;        // of reply_, once acceptRelease passed
  int download_deadline_ms_ = 2 * 60 * 60 * 1000;
  bool deadline_set_ = false;  // the downloader has the run's deadline
  QMetaObject::Connection download_done_;      // the downloader's finished, while a file downloads
  QMetaObject::Connection download_progress_;  // its progress, while the update pack downloads
  QMetaObject::Connection message_clicked_;
  QMetaObject::Connection tray_activated_;
  bool updater_started_ = false;  // runUpdater ran: a second click starts nothing
  bool ended_ = false;            // the event loop was told to end
};
