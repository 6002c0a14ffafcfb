// The steps by which a connection page reaches a NAS before it signs in,
// shared by the wizard's connection page (connection-setting-page.h) and
// the settings window's connection page: the check of the typed fields,
// the route and identity tests with the server's version kept in the
// record, the offer to switch to the server's Fernlink alias, and the
// shared folders a backup may go to. Each step shows its own messages
// (over `parent`'s window, wizard-server-calls.h) and says with its result
// whether the caller goes on; the sign-in itself is loginServer.
//
// A record passed in is the caller's draft of the connection: a step that
// refuses leaves in it what the server calls put there (the route found,
// the version), which the caller drops. GUI thread only.
#pragma once

#include <list>

#include "gui-data/connection-entry.h"
#include "lib/connection-info.h"
#include "lib/ustring/ustring.h"
#include "libui/protocol-ui.h"

class QWidget;

// Logs one INFO line under `component` with the proxy setting: address,
// port, user name, the use-proxy and use-system-proxy flags, domain and
// host. Never the password.
void logProxySetting(const char* component, const ProxyInfo& proxy);

// Whether the record names a computer, a server and a user (each as
// typed: blanks are a name, nothing is trimmed); the password may be
// empty. Shows nothing.
bool hasLinkFields(const ConnectionInfo& conn_info);

// The route test, then the identity test over the route found
// (testConnection, checkServerVersion). True when both passed: the
// connection part then holds the route (c_mode, address, port, bh_id,
// protocol 70) and the server's package version in `version_info`, the
// tunnel part the relay tunnel when the route uses one, and `*alias` the
// server's Fernlink alias (may be empty). False when either refused,
// after its own message.
[[nodiscard]] bool reachServer(ConnectionEntry* entry, ustring* alias, QWidget* parent);

// The offer to reach the server by its Fernlink alias from now on: asked
// ("connection_use_fernlink", OK "btn_ok", the other button "btn_no_need")
// only when the route was not found through the relay service and
// `alias` is not empty. Not now (or any end but OK) changes nothing and
// goes on. OK puts the alias in `server_name` and tests the route again;
// true only when that test passed and found the same server (the same
// bh_id) as the first, so that the password goes to no other NAS than the
// one the user named: another server's id warns "err_bh_not_match", a
// failed test has shown its own message, and both are false.
[[nodiscard]] bool offerFernlink(ConnectionEntry* entry, const ustring& alias, QWidget* parent);

// The shared folders a backup may go to, in the order given: those the
// account may write to, and no encrypted one that is not mounted.
std::list<View> usableBackupViews(const std::list<View>& views);
