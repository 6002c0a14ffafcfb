// The calendar of the explorer's timeline: the five time scales, the step
// each one sends with its requests, and where the marks of a scale stand.
//
// Marks are local time. Minute and hour marks stand at the start of a local
// minute or hour and follow each other by 60 or 3600 seconds. Day, week and
// month marks stand at the start of a local day (a Monday for weeks, the
// first of a month for months) and follow each other by calendar days and
// months, so a mark never drifts off midnight when the clocks change: a day
// mark covers 23 or 25 hours on the days the clocks change, a month mark
// 28 to 31 days. A day that has no midnight (the clocks jump at 00:00)
// starts at its first moment. Times are never written out as text and
// read back, which the skipped and repeated hours would break.
//
// Pure functions of their arguments and the process's time zone; any
// thread.
#pragma once

#include <QDateTime>

#include <cstdint>

namespace timeline {

enum Scale : int { kMinute = 0, kHour = 1, kDay = 2, kWeek = 3, kMonth = 4 };

// The step of `scale` in seconds: 60, 3600, 86400, 604800, 2592000 (for the
// month scale this is what requests carry, not a month's length); 86400 for
// any other value, which is treated as the day scale.
uint32_t timeScaleStep(int scale);

// The mark that holds `t` (a valid time): the start of its local minute,
// hour, day, week (Monday) or month. Seconds below one are dropped. The
// result is in local time.
QDateTime roundDateTime(const QDateTime& t, int scale);

// The mark `steps` marks after `mark` (before it when negative); `mark` is
// a mark of `scale` as roundDateTime gives it.
QDateTime addMarks(const QDateTime& mark, int scale, int steps);

// Whether the mark `mark` of `scale` carries a label: minutes and hours
// that are multiples of 5; days 1, 6, 11, 16, 21 and 26; the first week
// mark of a month; January, April, July and October. Never for another
// scale.
bool isMajorMark(const QDateTime& mark, int scale);

// The local start of `date`: its midnight, or the first moment of the day
// when the clocks skip midnight.
QDateTime startOfLocalDay(const QDate& date);

}  // namespace timeline
