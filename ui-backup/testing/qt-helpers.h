// Small helpers of the GUI's Qt tests: a text of the UI string table by its
// key, a std::string as a QString, and a loopback port nothing listens on.
#pragma once

#include <QHostAddress>
#include <QString>
#include <QTcpServer>

#include <string>

#include "libui/ui-string-table.h"

namespace ui_testing {

inline QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

inline QString Q(const std::string& text) { return QString::fromStdString(text); }

// A loopback port nothing listens on (taken from the kernel, then freed).
inline int ClosedPort() {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0)) return -1;
  const int port = server.serverPort();
  server.close();
  return port;
}

}  // namespace ui_testing
