// ConnectionEntry: one server connection of the GUI as one row of
// connection_table in the system database (system-db.h) stores it: how to
// reach and log on to the server, its proxy and its relay tunnel. A plain
// copyable value, registered as the Qt meta-type "ConnectionEntry" so that
// queued signals and QtConcurrent workers carry it; copies share nothing.
#pragma once

#include <QMetaType>

#include "lib/connection-info.h"
#include "lib/ustring/ustring.h"

struct ConnectionEntry {
  // Whether the server's certificate is to be verified and, when it is,
  // against which host name. The rule is ConnectionInfo::GetSSLVerifyInfo's
  // (its flag in the opposite sense): `host` is assigned only when
  // `verify` comes back true, else it keeps its value.
  void getSSLVerifyHost(bool& verify, ustring& host) const;

  ConnectionInfo conn_info;   // account password never stored; see system-db.h
  ProxyInfo proxy_info;       // auth_type not stored
  TunnelInfo tunnel_info;
};

Q_DECLARE_METATYPE(ConnectionEntry)
