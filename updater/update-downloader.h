// UpdateDownloader: fetches one file into save path + ".download", resumes
// a partial file with a Range request, follows redirects by hand (33 in
// the downloader's life, across files and retries), aborts after a silence
// of the time-out or when the network goes away, checks the MD5 digest and
// renames the finished file over the save path.
//
// What goes into the ".download" file: the body of a 206 answer is
// appended when its Content-Range starts at the bytes already held; a 200
// answer is the whole file and is written from byte 0, even to a Range
// request; the body of a redirect or of an error answer is never written.
// The file stays after network and proxy failures (the next try resumes)
// and after a refused or one too many redirects; it is removed after HTTP
// and other failures, a digest mismatch, a failed write and a failed
// rename. A symbolic link at the ".download" path is removed, never
// followed.
//
// With a size bound (setMaxSize: the size the signed release announces),
// no more than that many bytes are ever held: a download starts only when
// the folder's free space takes what is still missing; an answer whose
// Content-Length would pass the bound is refused before its body is
// written, and one that sends more than it said is aborted at the bound
// (both FileError, the ".download" file removed); a ".download" file
// longer than the bound is started anew, and one that holds exactly the
// bound's bytes is checked and renamed without a request.
//
// With a deadline (setDeadline), a download still running when it passes
// is aborted, and download() after it fails at once; either way a network
// error (a proxy error through a proxy), the ".download" file kept.
//
// verifyFileChecksum reads the file in chunks (QCryptographicHash on the
// device), so its memory does not grow with the file.
//
// Main thread only; one download at a time. download() again only after
// finished or error. Errors found inside download() (the ".download" file
// cannot be opened, the address is refused) are delivered from the event
// loop.
#pragma once

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QDeadlineTimer>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>

#include <memory>

class QFile;
class QNetworkReply;

class UpdateDownloader : public QObject {
  Q_OBJECT

 public:
  enum UpdateDownloaderError {
    NetworkError = 1,   // "Download failed since network error"
    ProxyError = 2,     // "Download failed since proxy error"
    HttpError = 3,      // "Download failed since http error"
    RedirectError = 4,  // "Max redirection hit." or a refused redirect
    UnknownError = 5,   // "Download failed since unknown error" or a refused address
    FileError = 6,      // the ".download" file cannot be opened or written, digest mismatch, rename,
                        // a body beyond the size bound, too little free space
  };
  Q_ENUM(UpdateDownloaderError)

  static constexpr int kDefaultTimeoutMs = 120000;
  static constexpr int kMaxRedirects = 33;

  explicit UpdateDownloader(QObject* parent = nullptr);
  ~UpdateDownloader() override;

  void setUrl(const QString& url) { url_ = url; }
  void setChecksum(const QString& checksum) { checksum_ = checksum; }
  void setSavePath(const QString& path) { save_path_ = path; }
  // The most bytes the file may have; -1 (the default): no bound.
  void setMaxSize(qint64 max_bytes) { max_bytes_ = max_bytes; }
  // The time by which every download must have ended, retries and
  // redirects included; none unless set.
  void setDeadline(const QDeadlineTimer& deadline) {
    deadline_ = deadline;
    deadline_hit_ = false;
  }
  bool deadlinePassed() const { return deadline_hit_ || deadline_.hasExpired(); }
  void setProxy(const QNetworkProxy& proxy);
  void setSslConfiguration(const QSslConfiguration& tls) { tls_ = tls; }
  // The silence after which a download is aborted (120000 ms unless set);
  // every arrival of data starts it again.
  void setTimeout(int timeout_ms) { timeout_ms_ = timeout_ms; }

  QNetworkProxy proxy() const { return manager_.proxy(); }
  // The ".download" file of a save path.
  static QString tempPathFor(const QString& save_path);

  // Starts the download of url to save path; the result arrives through
  // finished or error.
  void download();

 public Q_SLOTS:
  // Aborts the running download (it then ends as a network-layer failure).
  void abort();

 Q_SIGNALS:
  void finished();
  void error(UpdateDownloader::UpdateDownloaderError error_code, QString error_string);
  // Bytes held and the file's total size, both from the file's start;
  // the total is -1 when the server does not say.
  void downloadProgress(qint64 bytes_received, qint64 bytes_total);

 private Q_SLOTS:
  void readyRead();
  void downloadFinished();
  // The access manager's accessibility (QNetworkAccessManager's
  // NetworkAccessibility, which Qt marks deprecated; it is still what tells
  // of a lost network).
  void networkAccessibleChanged(int accessible);
  void queryTimeout();
  void deadlineReached();
  void adjustDownloadProgress(qint64 bytes_received, qint64 bytes_total);

 private:
  // What becomes of the running reply's body, decided from its headers.
  enum class Body { kUndecided, kAppend, kFromStart, kDiscard };

  bool openTempFile();
  // Whether the bound leaves room for `more` body bytes after what the
  // running reply has written.
  bool fitsBound(qint64 more) const;
  // Renames a ".download" file that already holds the bound's bytes, when
  // its digest matches; else starts it anew (from the event loop).
  void completeHeldFile();
  void decideBody();
  void cleanup();
  void failLater(UpdateDownloaderError code, const QString& text);
  // The error a network-layer failure is: ProxyError through a proxy.
  UpdateDownloaderError networkFailure() const;

  QNetworkAccessManager manager_;
  QNetworkReply* reply_ = nullptr;  // the running reply, owned until cleanup
  QTimer timer_;
  QTimer deadline_timer_;     // single shot, while a download runs under a deadline
  QDeadlineTimer deadline_{QDeadlineTimer::Forever};
  bool deadline_hit_ = false;  // deadline_timer_ fired (it may fire a little early)
  QString url_;
  QString save_path_;
  std::unique_ptr<QFile> temp_file_;  // open while a download runs
  QString checksum_;
  qint64 max_bytes_ = -1;     // the size bound; -1: none
  qint64 resume_offset_ = 0;  // bytes the ".download" file held when opened (0 after a 200)
  int timeout_ms_ = kDefaultTimeoutMs;
  int redirect_count_ = 0;    // never reset
  QSslConfiguration tls_;
  QMetaObject::Connection accessibility_;  // while a download runs

  // Of the running reply.
  Body body_ = Body::kUndecided;
  bool range_mismatch_ = false;  // a 206 whose range does not start at resume_offset_
  bool write_failed_ = false;
  bool too_large_ = false;       // the answer would pass the size bound
  qint64 body_bytes_ = 0;      // of its body written to the file
  qint64 last_progress_ = -1;  // the last bytes held reported
};

// Whether the MD5 digest of the file at `path`, in lower-case hexadecimal,
// equals `checksum` without regard to case. An empty `checksum` never
// matches (the file is not opened): a digest must be given to be met. A
// file that cannot be opened logs ERROR "Failed to open file for '%s'."
// and gives false.
bool verifyFileChecksum(const QString& path, const QString& checksum);
