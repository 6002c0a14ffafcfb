#include "ui-backup/windows-event-filter.h"

bool WindowsEventFilter::nativeEventFilter(const QByteArray&, void*, long*) { return false; }
