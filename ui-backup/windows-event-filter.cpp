#include "ui-backup/windows-event-filter.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include "lib/log.h"
#include "lib/platform/terminate-signal.h"

namespace {
constexpr char kLog[] = "ui_mgr_debug";
}  // namespace

WindowsEventFilter::WindowsEventFilter() {
  const int fd = platform::WatchTerminateSignal();
  if (fd < 0) {
    LK_LOG(Logger::L_ERR, kLog, "cannot watch SIGTERM: %d\n", fd);
    return;
  }
  terminate_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(terminate_.get(), &QSocketNotifier::activated, [fd]() {
    if (platform::DrainTerminateSignals(fd) == 0) return;
    LK_LOG(Logger::L_INFO, kLog, "SIGTERM received, quitting\n");
    QCoreApplication::quit();
  });
}

WindowsEventFilter::~WindowsEventFilter() = default;

bool WindowsEventFilter::nativeEventFilter(const QByteArray&, void*, long*) { return false; }
