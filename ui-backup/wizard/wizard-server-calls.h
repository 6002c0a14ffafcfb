// The server calls of the setup wizard and the settings window, each a
// plain function that blocks its caller on the GUI thread until the call
// has ended, while the request itself runs on Qt's global thread pool
// behind a button-less wait sheet over a mask (0, 0, 0, alpha 20) on the
// parent's window (component/blocking-call.h: the window keeps painting,
// takes no keys, clicks or close, and cannot be cancelled). The requests
// are the server-access functions of libui/protocol-ui.h; here they gain
// their sheets, their questions and their texts.
//
// Records: a call copies what it is given into its pool job, and the job
// works on its own copies only; what the caller passed by pointer is
// written on the GUI thread once the job has finished. So nothing the
// caller holds is touched by another thread, and a call that ends early
// (its window gone) still returns only after its job has.
//
// Texts come from the UI string table by key; warnings are sheets titled
// "app_name" over the parent's window (showWarningMessage). `parent` is
// the window the sheets appear over (the wizard, the settings window); it
// must outlive the call. Log lines go to "wizard_debug"; none carries a
// password, a one-time code or a session.
//
// GUI thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <list>
#include <string>

#include "gui-data/connection-entry.h"
#include "lib/connection-info.h"
#include "lib/ustring/ustring.h"
#include "libui/protocol-ui.h"

class QWidget;

// The route test (ProCommonTestConnectAndLog), behind "msg_test_connect".
// 1 when a route was found and its protocol is usable: `*conn_info` then
// holds the route (c_mode, address, port, bh_id) with protocol_version
// set to 70, and `*proxy_info` and `*tunnel_info` the parts to use. A
// failed search warns with its text ("err_network" -256, "err_autoconn_ctrl"
// -257, "err_autoconn_invalidid" -515, "err_tunnel_disabled" -524, else
// "err_bh_not_match") and returns its negative code, the records as they
// were; a server whose protocol is below 70 warns "err_version_server",
// one of 80 or more "err_version_client", and both return 0. `version_info`
// is handed to the search unchanged (the identity test fills versions).
[[nodiscard]] int testConnection(ConnectionInfo* conn_info, ProxyInfo* proxy_info, TunnelInfo* tunnel_info,
                                 VersionInfo* version_info, QWidget* parent);

// The identity test over a plain channel (ProCommonTestConnect with TLS
// off), behind "msg_test_connect". True when the server's package may be
// used. A failed query warns ("err_version_client" for -10, else the text
// of errorCodeToMessage) and returns false, the outputs unchanged; a
// package build from 4000 to 4149 (IsServerVersionTooOld) warns
// "err_version_server" and returns false. After a successful query
// `*alias` and `*version_info` hold the server's (either may be null).
[[nodiscard]] bool checkServerVersion(const ConnectionEntry& conn_entry, ustring* alias, VersionInfo* version_info,
                                      QWidget* parent);

// The sign-in, behind "msg_test_connect": a refresh of the linked session
// when `refresh` (ProBHUpdateClientBySession), else a first sign-in
// (ProBHGetSvrAuth), with `otp` as the one-time code (may be empty; sent
// as given, the server judges it). It asks and signs in again while the
// server answers with a question the user agrees to:
//   -25 (the pinned certificate changed): "msg_ssl_change"; Yes clears the
//       pin (ssl_signature and ssl_certificate_sha256);
//   -24 (the certificate is not trusted): "msg_ssl_error"; Yes sets
//       ssl_allow_untrust;
//   -37 (a one-time code is needed): askOneTimeCode; a code is sent as its
//       UTF-8 bytes.
// A No, an empty code or a cancelled sheet leaves the code at -25, -24 or
// -37. `*result` gets the final code, 0 on success, when `*conn_info`
// holds the new session and the pin of the certificate the server showed;
// the flags set on the way stay in `*conn_info` either way. Shows nothing
// else: the caller reports a failure with errorCodeToMessage.
void loginServer(bool refresh, ConnectionInfo* conn_info, const TunnelInfo& tunnel_info, const ProxyInfo& proxy_info,
                 const std::string& otp, int* result, QWidget* parent);

// The account's shared folders, behind "msg_checkpass" and five full
// stops: by the session when `conn_info` holds one
// (ProBHGetListViewBySession), else signed in by user name and password
// (ProBHGetListView, TLS by use_ssl). Folders on which the account has no
// privilege are left out; the order received is kept. 0 with `*views`
// replaced, or the GUI error code with `*views` unchanged. Shows nothing.
[[nodiscard]] int listServerViews(const ConnectionInfo& conn_info, const TunnelInfo& tunnel_info,
                                  const ProxyInfo& proxy_info, std::list<View>* views, QWidget* parent);

// Ends the entry's session on the server (ProCommonUnlinkConnection),
// behind "connection_unlinking", and logs that the token should be wiped.
// True when the server confirmed. Shows nothing.
[[nodiscard]] bool unlinkServerConnection(const ConnectionEntry& conn_entry, QWidget* parent);

// Whether `path` (a server folder of view `view_id`, "/" separated) lies
// in or holds a folder that a backup task already uses there
// (ProCommonQueryBackup), behind "msg_test_connect", comparing whole
// folder names without regard to case: 1 overlap, 0 none, -1 the query
// failed (never 0: a failed query must not let a conflict through). Shows
// nothing.
[[nodiscard]] int checkBackupPathConflict(const ConnectionEntry& conn_entry, uint64_t view_id, const QString& path,
                                          QWidget* parent);

// Registers `path` of view `view_id` as this computer's backup target
// (ProCommonRegisterSession) after asking "wizard_readonly_backup_desc":
// read-only for other computers only when the user answers OK
// ("btn_wizard_readonly_yes"); "No need", Escape and a sheet ended any
// other way mean writable. The registration runs behind
// "msg_test_connect". True when the server registered it. Shows nothing
// on failure.
[[nodiscard]] bool registerBackupSession(const ConnectionEntry& conn_entry, uint64_t view_id, const QString& path,
                                         QWidget* parent);

// The text of a GUI error code (0 is none of them): the table's row, or
// "err_invalid" with the code in decimal for a code without one.
QString errorCodeToMessage(int error_code);

// A question sheet (OK "btn_ssl_continue", Cancel) titled
// "title_ssl_warning" with `text` over the parent's window and, below it,
// `details` (plain text; none when empty). True for OK.
[[nodiscard]] bool askCertificateQuestion(const QString& text, QWidget* parent, const QString& details = QString());

// An input sheet "connection_enter_otp" over the parent's window: the text
// typed when it ends with OK, else the empty text. Not checked for length
// or digits.
[[nodiscard]] QString askOneTimeCode(QWidget* parent);
