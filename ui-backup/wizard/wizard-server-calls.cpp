/*
 * Runs the wizard's requests to a server and asks the user for what they need: consent to a
 * certificate, a one-time code, the kind of backup. Each request goes to runBlockingCall as a job
 * that owns copies of its inputs and returns its results by value, so the caller's records are
 * written only once the job is back. Some functions show their failures themselves, while others
 * just return or log a code and leave the telling to the caller. Signing in is a loop that repeats
 * its request with the user's answers until none is needed or the user declines.
 */
#include "ui-backup/wizard/wizard-server-calls.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <utility>

#include "component/blocking-call.h"
#include "component/message-helpers.h"
#include "component/quil-input-sheet.h"
#include "component/quil-mask.h"
#include "component/quil-message-sheet.h"
#include "lib/conn-finder.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/proto-common.h"
#include "libui/ui-string-table.h"

namespace {

constexpr const char* kLog = "wizard_debug";
// The protocol version the GUI speaks to every server it accepts.
constexpr int32_t kGuiProtocolVersion = 70;
// What exec() of a sheet returns for its OK button.
constexpr int kSheetOk = QDialogButtonBox::Ok;
// Black at an alpha of 20 out of 255, so the window behind a sheet is dimmed but stays readable.
const QColor kMaskColour(0, 0, 0, 20);

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

// Every failure of a server call shows the error picture; the log line lets
// a reader of the log see what the user was told, and when.
void Warn(const QString& text, QWidget* parent) {
  LK_LOG(Logger::L_INFO, kLog, "warning shown: %s\n", text.toUtf8().constData());
  showErrorMessage(Text("app_name"), text, parent);
}

// The mask belongs over the whole top-level window, not just the widget that asked; a null parent
// gives a null target.
QWidget* MaskTarget(QWidget* parent) { return parent != nullptr ? parent->window() : nullptr; }

// The text of a failed route search for what the user typed, `server`.
QString RouteFailureText(int code, const QString& server) {
  // Only the err_not_larkspan_server text has the typed name filled in. Codes without a case of
  // their own share the default text.
  switch (code) {
    case ConnectionFinder::ERROR_IO:
      return Text("err_network");
    case ConnectionFinder::ERROR_IO_NOT_LARKSPAN:
      return Text("err_not_larkspan_server").arg(server);
    case ConnectionFinder::ERROR_IO_FERNLINK:
      return Text("err_autoconn_ctrl");
    case ConnectionFinder::ERROR_FERNLINK_INVALID_ID:
      return Text("err_autoconn_invalidid");
    case ConnectionFinder::ERROR_FERNLINK_TUNNEL_DISABLED:
      return Text("err_tunnel_disabled");
    default:
      return Text("err_bh_not_match");
  }
}

// What a route test's job hands back: its own copies of the records.
struct RouteTest {
  int code = 0;
  ConnectionInfo conn_info;
  ProxyInfo proxy_info;
  TunnelInfo tunnel_info;
  VersionInfo version_info;
};

// Result of checkServerVersion's job; the version and alias are not read when the code is
// negative.
struct IdentityTest {
  int code = 0;
  VersionInfo version_info;
  ustring alias;
};

// Result of one round of loginServer. The record starts as a copy of the caller's and replaces it
// only when the code is 0.
struct SignIn {
  int code = 0;
  ConnectionInfo conn_info;
  PresentedCertificate presented;  // what the server showed, refused or not
};

// "AB:CD:..." of a hex digest: the form a NAS's own page shows a
// certificate's fingerprint in.
QString FingerprintText(const ustring& sha256_hex) {
  const QString hex = QString::fromUtf8(sha256_hex.c_str_utf8()).toUpper();
  QStringList pairs;
  // The bound i + 1 keeps each pair whole, so an odd last digit is dropped: "ab12" gives "AB:12",
  // and so does "ab12c".
  for (int i = 0; i + 1 < hex.size(); i += 2) pairs << hex.mid(i, 2);
  return pairs.join(QLatin1Char(':'));
}

// What the question tells of the certificate below its warning: its
// subject and SHA-256 fingerprint, which the user can compare with the
// NAS's own page, as plain text (the subject is the server's own words);
// empty without a certificate.
QString CertificateDetails(const PresentedCertificate& presented) {
  // The fingerprint decides whether there is anything to show: a subject alone gives an empty
  // text, while a fingerprint without a subject is still shown.
  if (presented.sha256.empty()) return QString();
  const QString subject = QString::fromUtf8(presented.subject.c_str_utf8());
  QString text;
  if (!subject.isEmpty()) text += Text("msg_ssl_certificate_subject").arg(subject) + QLatin1Char('\n');
  text += Text("msg_ssl_certificate_sha256").arg(FingerprintText(presented.sha256)) + QStringLiteral("\n\n") +
          Text("msg_ssl_certificate_compare");
  return text;
}

// Result of listServerViews' job; the list is used only when the code is 0.
struct ViewList {
  int code = 0;
  std::list<View> views;
};

// Result of checkBackupPathConflict's job: the folders already used by backup tasks of the queried
// view.
struct BackupQuery {
  int code = 0;
  QStringList paths;
};

// A folder path ending in exactly the slash it needs to compare as a
// whole folder: "/a" and "/a/" both give "/a/", "/" stays "/".
QString AsFolderPrefix(const QString& path) { return path.endsWith('/') ? path : path + '/'; }

}  // namespace

// Returns 1 when the test passed and the protocol version is supported, 0 when it passed but the
// version is refused, and the negative code when it failed. The user has already been told of any
// result but 1. None of the four record pointers may be null. After a negative code they are
// unchanged; after 0 they already hold the test's results.
int testConnection(ConnectionInfo* conn_info, ProxyInfo* proxy_info, TunnelInfo* tunnel_info,
                   VersionInfo* version_info, QWidget* parent) {
  RouteTest in;
  in.conn_info = *conn_info;
  in.proxy_info = *proxy_info;
  in.tunnel_info = *tunnel_info;
  in.version_info = *version_info;
  // The lambda is mutable because the test writes into the captured struct, which is then returned
  // as a copy.
  const RouteTest out = runBlockingCall(parent, Text("msg_test_connect"), [job = std::move(in)]() mutable {
    job.code = ProCommonTestConnectAndLog(&job.conn_info, &job.proxy_info, &job.tunnel_info, &job.version_info,
                                          nullptr);
    return job;
  });
  LK_LOG(Logger::L_INFO, kLog, "ver: %d\n", static_cast<int>(out.conn_info.protocol_version));
  if (out.code < 0) {
    // The name comes from the caller's record, not from the job's copy, which the test was free to
    // change.
    Warn(RouteFailureText(out.code, QString::fromUtf8(conn_info->server_name.c_str_utf8())), parent);
    return out.code;
  }
  *conn_info = out.conn_info;
  *proxy_info = out.proxy_info;
  *tunnel_info = out.tunnel_info;
  *version_info = out.version_info;
  // This must run while the record still holds the version the server reported. An unmatched but
  // supported version passes like a matching one.
  switch (ProtoCheck(conn_info->protocol_version)) {
    case PV_UNSUPPORT_OLD_SERVER:
      Warn(Text("err_version_server"), parent);
      return 0;
    case PV_UNSUPPORT_OLD_CLIENT:
      Warn(Text("err_version_client"), parent);
      return 0;
    case PV_MATCH_SUPPORT:
    case PV_UNMATCH_SUPPORT:
      break;
  }
  // From here on the record carries the GUI's own version, whichever supported one the server
  // reported.
  conn_info->protocol_version = kGuiProtocolVersion;
  return 1;
}

// Either output pointer may be null. Both outputs are filled before the age check, so a server
// refused as too old still leaves its alias and version with the caller; a failed request leaves
// them untouched.
bool checkServerVersion(const ConnectionEntry& conn_entry, ustring* alias, VersionInfo* version_info,
                        QWidget* parent) {
  const IdentityTest out = runBlockingCall(parent, Text("msg_test_connect"), [entry = conn_entry] {
    IdentityTest job;
    job.code = ProCommonTestConnect(entry, /*use_ssl=*/false, &job.version_info, &job.alias);
    return job;
  });
  if (out.code < 0) {
    // ERR_VERSION is caught here because errorCodeToMessage would give it the err_proto text
    // instead.
    Warn(out.code == ERR_VERSION ? Text("err_version_client") : errorCodeToMessage(out.code), parent);
    return false;
  }
  if (alias != nullptr) *alias = out.alias;
  if (version_info != nullptr) *version_info = out.version_info;
  if (IsServerVersionTooOld(out.version_info.build_number)) {
    LK_LOG(Logger::L_WARNING, kLog, "server build %d is too old\n", static_cast<int>(out.version_info.build_number));
    Warn(Text("err_version_server"), parent);
    return false;
  }
  return true;
}

// Returns true only for the OK button; any other way of closing the sheet counts as a refusal.
// Empty details leave the sheet with the question alone.
bool askCertificateQuestion(const QString& text, QWidget* parent, const QString& details) {
  QuilMessageSheet sheet(3, text, parent);
  if (!details.isEmpty()) {
    sheet.setInformativeText(details);
    // Plain text: a subject is never read as markup.
    for (QLabel* label : sheet.findChildren<QLabel*>()) {
      // The label is recognised by its text, so this search has to come after setInformativeText.
      if (label->text() == details) label->setTextFormat(Qt::PlainText);
    }
  }
  sheet.setWindowTitle(Text("title_ssl_warning"));
  if (QAbstractButton* ok = sheet.button(QDialogButtonBox::Ok)) ok->setText(Text("btn_ssl_continue"));
  QuilMask::create(&sheet, MaskTarget(parent), kMaskColour);
  return sheet.exec() == kSheetOk;
}

QString askOneTimeCode(QWidget* parent) {
  QuilInputSheet sheet(Text("connection_enter_otp"), parent);
  QuilMask::create(&sheet, MaskTarget(parent), kMaskColour);
  // An empty string stands for a cancelled sheet and for OK with nothing typed; loginServer gives
  // up on both.
  return sheet.exec() == kSheetOk ? sheet.text() : QString();
}

// Leaves the last request's code in *result and shows no failure message itself. There is no
// separate value for a user who declines: the caller then sees the code that raised the question,
// such as ERR_OTP_REQUIRED. A server with an untrusted certificate and a one-time code can take
// three rounds: ERR_SSL_VERIFY_FAIL is accepted, ERR_OTP_REQUIRED is answered, and the third
// request returns 0.
void loginServer(bool refresh, ConnectionInfo* conn_info, const TunnelInfo& tunnel_info, const ProxyInfo& proxy_info,
                 const std::string& otp, int* result, QWidget* parent) {
  // Declared outside the loop so that a typed code is still sent if a certificate question comes
  // between.
  std::string code = otp;
  for (;;) {
    SignIn in;
    // Copied anew in each round, which is how the consent and the pin written below reach the next
    // request.
    in.conn_info = *conn_info;
    const SignIn out = runBlockingCall(
        parent, Text("msg_test_connect"), [job = std::move(in), refresh, proxy_info, tunnel_info, code]() mutable {
          // Both requests take the same arguments and report through the same codes, so the
          // handling below does not depend on refresh.
          job.code = refresh ? ProBHUpdateClientBySession(&job.conn_info, proxy_info, tunnel_info, code, &job.presented)
                             : ProBHGetSvrAuth(&job.conn_info, proxy_info, tunnel_info, code, &job.presented);
          return job;
        });
    // The request functions leave the record as it was on failure.
    if (out.code == 0) *conn_info = out.conn_info;
    *result = out.code;
    switch (out.code) {
      case ERR_SSL_CHANGE:
      case ERR_SSL_VERIFY_FAIL: {
        const bool changed = out.code == ERR_SSL_CHANGE;
        LK_LOG(Logger::L_INFO, kLog, "certificate question: subject '%s', SHA-256 %s\n",
               out.presented.subject.c_str_utf8(), out.presented.sha256.c_str_utf8());
        if (!askCertificateQuestion(Text(changed ? "msg_ssl_change" : "msg_ssl_error"), parent,
                                    CertificateDetails(out.presented))) {
          return;
        }
        LK_LOG(Logger::L_WARNING, kLog, "%s\n",
               changed ? "the server's certificate changed; the user accepted the new one"
                       : "the server's certificate is not trusted; the user accepted it");
        // A changed certificate alters only the pin below; this flag is set just for one that
        // failed verification.
        if (!changed) conn_info->ssl_allow_untrust = true;
        // The pin is the signature and the certificate's hash together:
        // the certificate the user saw, so that another one shown in its
        // place before the next sign-in is asked about again, never taken.
        // Without one seen, the next sign-in takes what it is shown.
        conn_info->ssl_signature = out.presented.sha256.empty() ? ustring() : out.presented.signature;
        conn_info->ssl_certificate_sha256 = out.presented.sha256.empty() ? ustring() : out.presented.sha256;
        // Leaves the switch, not the loop, so the request is sent again with the updated record.
        break;
      }
      case ERR_OTP_REQUIRED: {
        const QString typed = askOneTimeCode(parent);
        if (typed.isEmpty()) return;
        code = typed.toUtf8().toStdString();
        break;
      }
      // Success ends here, as do failures that have no question to ask. ERR_INVALID_OTP is one of
      // these: a wrong code is reported to the caller, not asked for again.
      default:
        return;
    }
  }
}

// On failure returns the code, shows nothing and leaves *views as it was. A result of 0 can still
// come with an empty list, when the account may open none of the views.
int listServerViews(const ConnectionInfo& conn_info, const TunnelInfo& tunnel_info, const ProxyInfo& proxy_info,
                    std::list<View>* views, QWidget* parent) {
  ViewList out = runBlockingCall(parent, Text("msg_checkpass") + QStringLiteral("....."),
                                 [conn_info, tunnel_info, proxy_info] {
                                   ViewList job;
                                   job.code = conn_info.session.empty()
                                                  ? ProBHGetListView(&job.views, conn_info, proxy_info, tunnel_info,
                                                                     conn_info.use_ssl)
                                                  : ProBHGetListViewBySession(&job.views, conn_info, proxy_info,
                                                                              tunnel_info, nullptr);
                                   return job;
                                 });
  if (out.code != 0) return out.code;
  // Dropped before the list is handed over, so callers never see a view marked no_access.
  out.views.remove_if([](const View& view) { return view.no_access; });
  *views = std::move(out.views);
  return 0;
}

bool unlinkServerConnection(const ConnectionEntry& conn_entry, QWidget* parent) {
  const int code = runBlockingCall(parent, Text("connection_unlinking"), [entry = conn_entry] {
    return ProCommonUnlinkConnection(entry, entry.conn_info.use_ssl);
  });
  // Written whatever the outcome; the return value tells whether the unlink succeeded.
  LK_LOG(Logger::L_INFO, kLog, "Wizard cancelled. the token should be wiped on server.\n");
  return code == 0;
}

// Returns 1 for an overlap, 0 for none and -1 when the query failed, so the result must not be
// read as a plain yes or no. The user is shown nothing beyond the progress text.
int checkBackupPathConflict(const ConnectionEntry& conn_entry, uint64_t view_id, const QString& path,
                            QWidget* parent) {
  const BackupQuery out = runBlockingCall(parent, Text("msg_test_connect"), [entry = conn_entry, view_id] {
    BackupQuery job;
    job.code = ProCommonQueryBackup(&job.paths, entry, entry.conn_info.use_ssl, view_id);
    return job;
  });
  if (out.code != 0) {
    LK_LOG(Logger::L_ERR, kLog, "cannot query the backup tasks of view %llu: %d\n",
           static_cast<unsigned long long>(view_id), out.code);
    return -1;
  }
  const QString chosen = AsFolderPrefix(path);
  for (const QString& used : out.paths) {
    const QString taken = AsFolderPrefix(used);
    // Both directions count, since a folder clashes with its parent as well as with its child.
    // "/Photos/2020" against "/photos" compares "/Photos/2020/" with "/photos/" and is a conflict,
    // as case is ignored. "/a" and "/ab" are not, because "/ab/" does not start with "/a/"; the
    // added slash prevents that false match.
    if (chosen.startsWith(taken, Qt::CaseInsensitive) || taken.startsWith(chosen, Qt::CaseInsensitive)) {
      LK_LOG(Logger::L_INFO, kLog, "%s overlaps the backup folder %s\n", path.toUtf8().constData(),
             used.toUtf8().constData());
      return 1;
    }
  }
  return 0;
}

bool registerBackupSession(const ConnectionEntry& conn_entry, uint64_t view_id, const QString& path,
                           QWidget* parent) {
  bool read_only = false;
  {
    LK_LOG(Logger::L_INFO, kLog, "question shown: %s\n", Text("wizard_readonly_backup_desc").toUtf8().constData());
    // The sheet lives in this block only, so it is destroyed before the registration starts.
    QuilMessageSheet question(3, Text("wizard_readonly_backup_desc"), parent);
    if (QAbstractButton* ok = question.button(QDialogButtonBox::Ok)) ok->setText(Text("btn_wizard_readonly_yes"));
    if (QAbstractButton* no = question.button(QDialogButtonBox::Discard)) no->setText(Text("btn_wizard_readonly_no"));
    QuilMask::create(&question, MaskTarget(parent), kMaskColour);
    // Only OK makes the backup read-only. Any other result, including closing the sheet, registers
    // it as not read-only; the question never cancels the registration.
    read_only = question.exec() == kSheetOk;
  }
  const int code = runBlockingCall(parent, Text("msg_test_connect"), [entry = conn_entry, view_id, read_only, path] {
    return ProCommonRegisterSession(entry, view_id, read_only, QStringList{path});
  });
  // The failure is logged but not shown, so the caller has to act on the false it gets.
  if (code != 0) {
    LK_LOG(Logger::L_ERR, kLog, "cannot register %s of view %llu: %d\n", path.toUtf8().constData(),
           static_cast<unsigned long long>(view_id), code);
  }
  return code == 0;
}

// A wrong password and an unknown user share one text, so the message does not reveal which of the
// two was wrong. The codes loginServer asks about have texts here too, for when the user declined.
QString errorCodeToMessage(int error_code) {
  switch (error_code) {
    case ERR_USER_INFO_UNAVAILABLE:
      return Text("err_user_info_unavailable");
    case ERR_USER_NO_PRIVILEGE:
      return Text("err_user_privilege");
    case ERR_PASSWORD_EXPIRED:
      return Text("err_pwd_expired");
    case ERR_OTP_ENFORCED:
      return Text("err_otp_enforced");
    case ERR_INVALID_OTP:
      return Text("err_otp_invalid");
    case ERR_USER_MAX_TRIES:
      return Text("err_max_tries");
    case ERR_OTP_REQUIRED:
      return Text("err_otp_required");
    case ERR_IP_NOT_ALLOW:
      return Text("err_ip_not_allowed");
    case ERR_SSL_CHANGE:
      return Text("err_ssl_change");
    case ERR_SSL_VERIFY_FAIL:
      return Text("err_ssl_verify_fail");
    case ERR_BHMDISABLE:
      return Text("err_bhmdisable");
    case ERR_PASSWORD:
    case ERR_USER:
      return Text("msg_test_username_fail");
    case ERR_VERSION:
      return Text("err_proto");
    case ERR_AUTH:
      return Text("err_auth");
    case ERR_IO:
      return Text("err_network");
    default:
      // A code without its own text is shown by its number.
      return Text("err_invalid").arg(error_code);
  }
}
