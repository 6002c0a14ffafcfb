#!/usr/bin/env python3
"""Reads what a running program shows assistive tools, as a screen reader
does: through AT-SPI (pyatspi) on the session's accessibility bus.

    read-accessible-tree.py PID [SECONDS]
    read-accessible-tree.py --ready [SECONDS]

--ready waits (at most SECONDS, 60 by default) until the session's
accessibility bus and its registry answer, starting them on demand, and
exits 0 (1 when they never did). A program started after that finds the
bus registered and its address on the display, and embeds itself at once.

Otherwise it waits (at most SECONDS) until the application with process
id PID is on the bus with a showing window, then prints one JSON object:
the application's name and its windows, each with its name, role, extents
and children (each with role, name, extents, showing), the object at the
window's centre (the window's own hit test), and the push buttons below
it (a depth-bounded walk) by name, with the description (the tool tip) of
each. Exit code 0, or 1
when the application or a window never showed up; the JSON then says
which, and lists the applications the registry held.
"""
import json
import sys
import time

import pyatspi

MAX_DEPTH = 12


def extents(acc):
    try:
        e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return [e.x, e.y, e.width, e.height]
    except Exception:  # no component interface
        return None


def describe(acc):
    return {
        "role": acc.getRoleName(),
        "name": acc.name,
        "extents": extents(acc),
        "showing": acc.getState().contains(pyatspi.STATE_SHOWING),
    }


def buttons_below(acc, depth=0):
    """The push buttons below acc, each as (name, description): a button
    that shows only an icon has only what the program told of it."""
    found = []
    if depth > MAX_DEPTH:
        return found
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is None:
            continue
        if child.getRole() == pyatspi.ROLE_PUSH_BUTTON:
            found.append((child.name, child.description))
        found.extend(buttons_below(child, depth + 1))
    return found


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def registered_apps():
    seen = []
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is None:
                continue
            try:
                seen.append({"pid": app.get_process_id(), "name": app.name, "windows": app.childCount})
            except Exception as error:
                seen.append({"error": str(error)})
    except Exception as error:
        seen.append({"error": str(error)})
    return seen


def wait_until_ready(seconds):
    deadline = time.time() + seconds
    last_error = None
    while time.time() < deadline:
        try:
            desktop = pyatspi.Registry.getDesktop(0)
            desktop.childCount  # a call that the registry itself answers
            return 0
        except Exception as error:
            last_error = error
        time.sleep(0.2)
    print(json.dumps({"error": "the accessibility registry did not answer: %s" % last_error}))
    return 1


def main():
    if sys.argv[1] == "--ready":
        return wait_until_ready(float(sys.argv[2]) if len(sys.argv) > 2 else 60.0)
    pid = int(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    deadline = time.time() + seconds
    app = None
    while time.time() < deadline:
        app = find_app(pid)
        if app is not None and app.childCount > 0:
            break
        time.sleep(0.2)
    if app is None or app.childCount == 0:
        what = "no application with pid %d" % pid if app is None else "application %d has no window" % pid
        print(json.dumps({"error": what, "registered": registered_apps()}))
        return 1
    # The window's children take a moment to be laid out and shown.
    time.sleep(1.0)
    windows = []
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is None:
            continue
        entry = describe(window)
        entry["children"] = [describe(window.getChildAtIndex(c)) for c in range(window.childCount)]
        e = entry["extents"]
        entry["at_centre"] = None
        if e is not None:
            try:
                hit = window.queryComponent().getAccessibleAtPoint(e[0] + e[2] // 2, e[1] + e[3] // 2,
                                                                   pyatspi.DESKTOP_COORDS)
                entry["at_centre"] = describe(hit) if hit is not None else None
            except Exception as error:  # pragma: no cover - reported to the test
                entry["at_centre"] = {"error": str(error)}
        buttons = buttons_below(window)
        entry["buttons"] = [name for name, _ in buttons]
        # A button's description is its tool tip, unless it has one of its own.
        entry["button_descriptions"] = {name: description for name, description in buttons}
        windows.append(entry)
    print(json.dumps({"app_name": app.name, "app_role": app.getRoleName(), "windows": windows}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
