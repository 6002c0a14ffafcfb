// The whole run of larkspan-updater, from the command line to the end of
// the event loop: the log "log/auto_updater.log" of the per-user base (two
// folders above the program's), the translation and text table, one
// updater per user and base (a second start sends "stop" and ends with 32;
// the first then ends with 0), the options (updater-options.h), the system
// tray (none: 1), the update server's settings, the CA bundle and signing
// key, the tray's look from the system database, then AutoUpdater until it
// ends the loop. main() only calls it.
//
// The downloads go to "data/tmp/updater" of the base (made 0700) unless
// "--temp-path" names another folder, which must be this user's and closed
// to others' writes. LARKSPAN_PROXY_PASSWORD is read and then removed
// from the environment, so that the downloaded updater does not inherit it.
//
// Exit codes: those of autoupdater.h, 32 when another updater runs, 1 for
// no tray or a rejected option, 0 after the help.
#pragma once

// Runs on the main thread; returns the process's exit code.
int larkspanUpdaterMain(int argc, char** argv);
