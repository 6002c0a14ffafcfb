#!/usr/bin/env python3
"""Where the explorer's timeline puts its marks, computed from the zone
database with Python's zoneinfo: the oracle of the timeline's tests.

Reads one JSON object from standard input:
  {"zone": NAME, "queries": [QUERY, ...]}
  QUERY: {"scale": 0..4, "selected": SECONDS or "day": "YYYY-MM-DD" (the
          selected moment is that day's start), "answer_offset": SECONDS,
          "window": "init" or "selected", "entries": [SECONDS, ...] (instead of
          answer_offset: moments to count as they are)}
and writes one JSON array, an object per query:
  {"selected": the selected moment, "rounded": its mark, "marks": the 139
   marks of a build (70 before the selected moment's, 68 after), "major":
   whether each is labelled, "label" and "boundary": its two label lines
   ("" when none), "init": [from, to] of the request sent after a build (the
   rounded moment -/+ 70 steps in seconds), "entries": the moments of a
   stand-in NAS's answer for a window (from + answer_offset + i * step for
   each step of the window; the window is "init", or the selected moment
   -/+ 70 steps as the controller asks after a calendar date), "counts": how
   many entries fall into each mark's span, "outside": how many into none}.

Marks are local time: minutes and hours by seconds from the local minute's
or hour's start; days, weeks (Mondays) and months by the calendar from the
local start of the day. The start of a day is its midnight; for a day whose
midnight the clocks skip, zoneinfo's fold=0 reading of 00:00 (the offset in
force before the change) is the moment the day begins.
"""
import bisect
import datetime
import json
import sys
import zoneinfo

STEPS = [60, 3600, 86400, 604800, 2592000]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def main():
    request = json.load(sys.stdin)
    zone = zoneinfo.ZoneInfo(request["zone"])

    def local(seconds):
        return datetime.datetime.fromtimestamp(seconds, zone)

    def day_start(d):
        return int(datetime.datetime(d.year, d.month, d.day, tzinfo=zone).timestamp())

    def add_months(d, n):
        months = d.year * 12 + (d.month - 1) + n
        return datetime.date(months // 12, months % 12 + 1, 1)

    def rounded(seconds, scale):
        t = local(seconds)
        if scale == 0:
            return seconds - t.second
        if scale == 1:
            return seconds - t.minute * 60 - t.second
        d = t.date()
        if scale == 3:
            return day_start(d - datetime.timedelta(days=d.isoweekday() - 1))
        if scale == 4:
            return day_start(datetime.date(d.year, d.month, 1))
        return day_start(d)

    def mark(first, scale, k):
        if scale in (0, 1):
            return first + k * STEPS[scale]
        d = local(first).date()
        if scale == 2:
            return day_start(d + datetime.timedelta(days=k))
        if scale == 3:
            return day_start(d + datetime.timedelta(days=7 * k))
        return day_start(add_months(d, k))

    def major(seconds, scale):
        t = local(seconds)
        if scale == 0:
            return t.minute % 5 == 0
        if scale == 1:
            return t.hour % 5 == 0
        if scale == 2:
            return t.day % 5 == 1 and t.day != 31
        if scale == 3:
            return (t.date() - datetime.timedelta(days=7)).month != t.month
        return t.month % 3 == 1

    def labels(seconds, scale):
        t = local(seconds)
        if scale == 0:
            first = t.strftime("%H:%M")
        elif scale == 1:
            first = t.strftime("%H:00")
        elif scale == 2:
            first = t.strftime("%m/%d")
        else:
            first = MONTHS[t.month - 1]
        if scale in (0, 1):
            boundary = t.hour == 0 and t.minute == 0
            second = t.strftime("%Y-%m-%d")
        elif scale == 2:
            boundary = t.month == 1 and t.day == 1
            second = t.strftime("%Y")
        else:
            boundary = t.month == 1
            second = t.strftime("%Y")
        return first, second if boundary else ""

    answers = []
    for q in request["queries"]:
        scale = q["scale"]
        if "day" in q:
            selected = day_start(datetime.date.fromisoformat(q["day"]))
        else:
            selected = q["selected"]
        r = rounded(selected, scale)
        first = mark(r, scale, -70) if scale >= 2 else r - 70 * STEPS[scale]
        marks = [mark(first, scale, k) for k in range(139)]
        end = mark(first, scale, 139)
        step = STEPS[scale]
        if q.get("window", "init") == "init":
            window = (r - 70 * step, r + 70 * step)
        else:
            window = (selected - 70 * step, selected + 70 * step)
        entries = list(q.get("entries", []))
        if "answer_offset" in q:
            n = (window[1] - window[0] + step - 1) // step
            entries = [window[0] + q["answer_offset"] + i * step for i in range(n)]
        counts = [0] * len(marks)
        outside = 0
        for e in entries:
            i = bisect.bisect_right(marks, e) - 1
            if i < 0 or e >= end:
                outside += 1
            else:
                counts[i] += 1
        majors = [major(m, scale) for m in marks]
        label_pairs = [labels(m, scale) if majors[i] else ("", "") for i, m in enumerate(marks)]
        answers.append({
            "selected": selected,
            "rounded": r,
            "marks": marks,
            "major": majors,
            "label": [p[0] for p in label_pairs],
            "boundary": [p[1] for p in label_pairs],
            "init": [r - 70 * STEPS[scale], r + 70 * STEPS[scale]],
            "entries": entries,
            "counts": counts,
            "outside": outside,
        })
    json.dump(answers, sys.stdout)


if __name__ == "__main__":
    main()
