// The three folders every part of larkspan-ui builds its paths on. The
// program runs in the "bin" folder of "Larkspan.app", which lies in the
// per-user base: installed, that base is the engine's data root
// (platform::LocalAppDataDir() + "/LarkspanBackup", where the launcher puts
// "Larkspan.app"); in the build tree it is the staged tree under
// build/stage. Paths use "/" and are cleaned (QDir::cleanPath).
//
// Plain values; the functions touch no state and may be called on any
// thread (AppFoldersOfThisProgram needs the QCoreApplication to exist).
#pragma once

#include <QString>

struct AppFolders {
  QString base;  // the program's folder + "/../.."
  QString data;  // base + "/data": databases, task folders, configuration
  QString app;   // base + "/Larkspan.app": programs, shipped filters, level file
};

// How many levels below the base every entry must be the user's (or
// root's) at start, for platform::CheckNothingForeignBelow: deep enough for
// every file the programs read or run (a task's lists and event database,
// data/session/<id>/conf/<list> and .../db/<file>; the Qt plug-ins,
// Larkspan.app/bin/plugins/<kind>/<file>), and not into the engine's
// signature store below a task's "db", which holds a file per backed-up
// file and which the engine keeps owner-only itself.
constexpr int kBaseCheckedLevels = 5;

// The folders of a program that runs in `program_folder`.
AppFolders AppFoldersFrom(const QString& program_folder);
// The folders of the running program (QCoreApplication::applicationDirPath).
AppFolders AppFoldersOfThisProgram();

// A task's filter folder: data + "/session/" + the id in decimal + "/conf".
QString TaskFilterFolder(const AppFolders& folders, quint64 session_id);
