#include "ui-backup/explorer/timeline/time-marks.h"

namespace timeline {

namespace {

int KnownScale(int scale) { return scale >= kMinute && scale <= kMonth ? scale : kDay; }

}  // namespace

uint32_t timeScaleStep(int scale) {
  switch (KnownScale(scale)) {
    case kMinute: return 60;
    case kHour: return 3600;
    case kWeek: return 604800;
    case kMonth: return 2592000;
    default: return 86400;
  }
}

QDateTime startOfLocalDay(const QDate& date) { return date.startOfDay(Qt::LocalTime); }

QDateTime roundDateTime(const QDateTime& t, int scale) {
  const QDateTime local = t.toLocalTime();
  const qint64 seconds = local.toSecsSinceEpoch();
  const QTime clock = local.time();
  const QDate date = local.date();
  switch (KnownScale(scale)) {
    case kMinute:
      // The local reading's seconds off the instant: in the hour that is
      // repeated when the clocks go back, each minute keeps its own mark.
      return QDateTime::fromSecsSinceEpoch(seconds - clock.second(), Qt::LocalTime);
    case kHour:
      return QDateTime::fromSecsSinceEpoch(seconds - clock.minute() * 60 - clock.second(), Qt::LocalTime);
    case kWeek:
      return startOfLocalDay(date.addDays(1 - date.dayOfWeek()));
    case kMonth:
      return startOfLocalDay(QDate(date.year(), date.month(), 1));
    default:
      return startOfLocalDay(date);
  }
}

QDateTime addMarks(const QDateTime& mark, int scale, int steps) {
  const QDate date = mark.toLocalTime().date();
  switch (KnownScale(scale)) {
    case kMinute:
    case kHour:
      return mark.toLocalTime().addSecs(static_cast<qint64>(steps) * timeScaleStep(scale));
    case kWeek:
      return startOfLocalDay(date.addDays(static_cast<qint64>(steps) * 7));
    case kMonth:
      return startOfLocalDay(date.addMonths(steps));
    default:
      return startOfLocalDay(date.addDays(steps));
  }
}

bool isMajorMark(const QDateTime& mark, int scale) {
  const QDateTime local = mark.toLocalTime();
  switch (scale) {
    case kMinute: return local.time().minute() % 5 == 0;
    case kHour: return local.time().hour() % 5 == 0;
    case kDay: return local.date().day() % 5 == 1 && local.date().day() != 31;
    // The month of the mark a week before, by the calendar: in seconds the
    // week before a change of the clocks ends an hour off its Monday.
    case kWeek: return local.date().addDays(-7).month() != local.date().month();
    case kMonth: return local.date().month() % 3 == 1;
    default: return false;
  }
}

}  // namespace timeline
