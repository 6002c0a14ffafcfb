// Small helpers of the GUI's Qt tests: a text of the UI string table by its
// key, a std::string as a QString, a loopback port nothing listens on, a
// window's picture saved for the eye, and a check of the focus order.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QImage>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QWidget>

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

// `window` as it is drawn now, saved as `folder`/`name` and, when
// $KIT_KEEP_SCREENSHOTS names a folder, there as well. True when saved.
inline bool SaveWindowPicture(QWidget* window, const std::string& folder, const QString& name) {
  const QImage picture = window->grab().toImage();
  bool saved = picture.save(Q(folder) + "/" + name);
  const QByteArray keep = qgetenv("KIT_KEEP_SCREENSHOTS");
  if (!keep.isEmpty()) saved = picture.save(QString::fromLocal8Bit(keep) + "/" + name) && saved;
  return saved;
}

// Whether `order` stands in this order in the focus chain that starts
// after `start` (other widgets may come between). "" when it does, else
// the class name of the first widget out of place.
inline QString FocusOrderBreak(QWidget* start, const QList<QWidget*>& order) {
  QList<QWidget*> chain;
  for (QWidget* at = start->nextInFocusChain(); at != start && at != nullptr; at = at->nextInFocusChain()) chain << at;
  int last = -1;
  for (QWidget* w : order) {
    const int at = chain.indexOf(w);
    if (at <= last) return QString::fromLatin1(w->metaObject()->className());
    last = at;
  }
  return QString();
}

}  // namespace ui_testing
