// Whether the desktop's notification area is a StatusNotifierItem host (a
// watcher on the session bus with a host registered). Qt's tray icon then
// speaks that protocol instead of XEmbed, and such hosts report every
// click on the icon as one activation: Qt hears a single click
// (QSystemTrayIcon::Trigger), never a double click.
//
// Asks the session bus synchronously (one property read, a bounded wait);
// false without a session bus or a watcher. GUI thread, at start-up, where
// Qt makes the same choice.
#pragma once

namespace platform {

bool StatusNotifierHostRegistered();

}  // namespace platform
