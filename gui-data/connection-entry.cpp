/*
 * Derives the verify flag by inverting conn_info's allow-untrusted answer.
 */
#include "gui-data/connection-entry.h"

void ConnectionEntry::getSSLVerifyHost(bool& verify, ustring& host) const {
  bool allow_untrust = true;
  conn_info.GetSSLVerifyInfo(allow_untrust, host);
  verify = !allow_untrust;
}
