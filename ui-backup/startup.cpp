/*
 * Ends companions left over from an earlier run, keeps the program's pid file, starts and stops
 * the relay program, and moves unusable data out of the way. For the data, control runs from
 * continueAfterFailedUpgrade through the box to backupBrokenDataOf, which supplies the real rename
 * and the warning, and from there to backupBrokenDataIn, which plans, makes and if need be undoes
 * the moves. Removing the pid file and moving the data both rely on renames that refuse a taken
 * name, so a file that turns up meanwhile is not overwritten. The functions share no state in
 * memory; what they have in common is on disk.
 */
#include "ui-backup/startup.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

#include <cerrno>
#include <vector>

#include "component/message-helpers.h"
#include "component/ui-resource-manager.h"
#include "lib/log.h"
#include "lib/platform/child-process.h"
#include "lib/platform/fs.h"
#include "lib/platform/owner-only.h"
#include "lib/platform/process-id.h"
#include "lib/platform/stale-process.h"
#include "libui/ui-string-table.h"

namespace {

constexpr const char* kLog = "ui_mgr_debug";

// The rows of the text table the boxes here show.
constexpr int kAppNameRow = 100;       // app_name
constexpr int kUpgradeFailedRow = 55;  // upgrade_failed
constexpr int kContinueRow = 232;      // btn_continue
constexpr int kExitRow = 70;           // tray_exit
constexpr int kErrInvalidRow = 188;    // err_invalid
// The buttons' style ids and right margin (blue primary, grey secondary).
constexpr int kPrimaryButtonStyle = 7;
constexpr int kSecondaryButtonStyle = 8;
constexpr double kButtonMargin = 4;
// The code the warning of a failed backup shows.
constexpr int kBackupFailedCode = -3;

std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }

// Both the writer and the remover of the pid file build their text here, because ownership is
// decided by comparing the whole content. Process 4711 gives pid="4711" and a line break, 11
// bytes.
QString UiPidLine() { return QString("pid=\"%1\"\n").arg(platform::CurrentProcessId()); }

// One name the backup moves: where it is, where it goes.
struct Move {
  std::string from;
  std::string to;
};

// Undoes `done` last first. A move back that fails is logged; the file
// then stays under the name it was given, and nothing is deleted.
void MoveBack(const std::vector<Move>& done, const NoReplaceMove& move) {
  // The order matters because the moves refuse a taken name. If sys.sqlite.broken went aside and
  // sys.sqlite then took its name, the database must leave sys.sqlite.broken before the older
  // backup can return to it.
  for (auto it = done.rbegin(); it != done.rend(); ++it) {
    const int rc = move(it->to, it->from);
    if (rc < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to move [%s] back to [%s]: %s\n", it->to.c_str(), it->from.c_str(),
             platform::ErrorText(rc).c_str());
    }
  }
}

// Looks at the name itself and does not follow a symbolic link, so a link whose target is gone
// still counts as present and is moved like a file.
bool Exists(const std::string& path) {
  platform::NodeInfo info;
  return platform::StatNoFollow(path, &info) == 0;
}

}  // namespace

bool endStaleCompanion(const QString& pid_file, const QStringList& programs, const char* ended_log) {
  std::vector<std::string> files;
  for (const QString& p : programs) files.push_back(Utf8(p));
  platform::StaleProcessOutcome outcome;
  // The platform call does the looking, signalling and waiting; the rest of this function turns
  // its outcome into a log line and a bool. rc only supplies the error text, the decision rests on
  // outcome.what.
  const int rc = platform::EndStaleProcess(Utf8(pid_file), files, kStaleCompanionGraceMs, &outcome);
  const std::string path = Utf8(pid_file);
  switch (outcome.what) {
    case platform::StaleProcess::kNoPidFile:
      LK_LOG(Logger::L_INFO, kLog, "No pid file found, do nothing\n");
      return false;
    case platform::StaleProcess::kUnreadable:
      LK_LOG(Logger::L_ERR, kLog, "Open pid file failed, do nothing (%s: %s)\n", path.c_str(),
             platform::ErrorText(rc).c_str());
      return false;
    case platform::StaleProcess::kNoValidId:
      LK_LOG(Logger::L_ERR, kLog, "pid file %s names no process, do nothing\n", path.c_str());
      return false;
    case platform::StaleProcess::kNotOurs:
      LK_LOG(Logger::L_ERR, kLog, "Open handle to daemon failed (pid %llu is not ours to end)\n",
             static_cast<unsigned long long>(outcome.pid));
      return false;
    case platform::StaleProcess::kSignalFailed:
      LK_LOG(Logger::L_ERR, kLog, "Failed to end pid %llu of %s: %s\n", static_cast<unsigned long long>(outcome.pid),
             path.c_str(), platform::ErrorText(rc).c_str());
      return false;
    case platform::StaleProcess::kKilled:
      LK_LOG(Logger::L_WARNING, kLog, "pid %llu ignored SIGTERM and was killed\n",
             static_cast<unsigned long long>(outcome.pid));
      // A killed process has ended too, so the caller gets the same message and the same true as
      // after an orderly end.
      [[fallthrough]];
    case platform::StaleProcess::kEnded:
      if (ended_log != nullptr) LK_LOG(Logger::L_INFO, kLog, "%s\n", ended_log);
      return true;
  }
  // The switch has no default; an outcome without a case of its own counts as nothing ended.
  return false;
}

bool writeUiPidFile(const QString& path) {
  const QByteArray line = UiPidLine().toUtf8();
  const int rc = platform::ReplaceFileWhole(Utf8(path), line.constData(), static_cast<size_t>(line.size()),
                                            platform::kOwnerOnlyFileMode);
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kLog, "cannot write %s: %s\n", Utf8(path).c_str(), platform::ErrorText(rc).c_str());
    return false;
  }
  return true;
}

bool removeUiPidFileIfOurs(const QString& path) {
  // The file is first taken out of the way in one step, so a file that a
  // restart's new instance writes meanwhile is never the one deleted.
  const std::string file = Utf8(path);
  // The process id in the name keeps two instances that clean up at the same time from using the
  // same aside name, for example ui.pid.4711.gone.
  const std::string taken = file + "." + std::to_string(platform::CurrentProcessId()) + ".gone";
  // Also the way out when there is no pid file at all: nothing was moved, so nothing has to be put
  // back.
  if (platform::RenameNoReplace(file, taken) < 0) return false;
  platform::FileHandle in;
  char text[64];
  int64_t got = -1;
  if (in.OpenRegularForRead(taken) == 0) {
    got = in.Read(text, sizeof text);
    (void)in.Close();
  }
  // got stays -1 when the file could not be opened, and such a file is treated as another
  // instance's. A file longer than the buffer is read only in part, but the 64 bytes then read are
  // more than the own line has, so they cannot match.
  if (got >= 0 && QByteArray(text, static_cast<int>(got)) == UiPidLine().toUtf8()) {
    return platform::Unlink(taken) == 0;
  }
  // Another instance's: back under its name, unless a newer one is there.
  if (platform::RenameNoReplace(taken, file) < 0) (void)platform::Unlink(taken);
  return false;
}

// The id has to be taken here, in the parent: setupChildProcess runs in the forked child, where
// asking for the current process id would give the child's own.
RelayProcess::RelayProcess() : parent_pid_(static_cast<int>(QCoreApplication::applicationPid())) {}

void RelayProcess::setupChildProcess() { platform::StopWhenParentEndsInChild(parent_pid_); }

int startPunchDaemon(QProcess* process) { return startPunchDaemonFrom(AppFoldersOfThisProgram(), process); }

int startPunchDaemonFrom(const AppFolders& folders, QProcess* process) {
  const QString program = QDir::cleanPath(folders.base + "/" + "Larkspan.app") + "/bin" + "/larkspan-connect";
  const QFileInfo info(program);
  if (!info.isFile() || !info.isExecutable()) {
    LK_LOG(Logger::L_ERR, kLog, "punch-daemon does not exist. '%s'\n", Utf8(program).c_str());
    return -1;
  }
  LK_LOG(Logger::L_INFO, kLog, "starting punch daemon at '%s'\n", Utf8(program).c_str());
  // Must be set before start. The relative arguments below resolve against this folder, so "log"
  // means the log folder under base and "." means base itself.
  process->setWorkingDirectory(folders.base);
  // start does not wait for the program to come up, so the 0 below says only that the launch was
  // requested; a later failure shows in the state and signals of `process`.
  process->start(program,
                 {"--log_folder", "log", "--info_folder", ".", "--log_level",
                  "Larkspan.app/log_template/syncfolder_c.debug"},
                 QIODevice::ReadWrite);
  return 0;
}

void stopRelay(QProcess* process) {
  // waitForFinished returns false for a process that is not running, so without this check a relay
  // that had already ended would be logged as one that did not stop.
  if (process->state() == QProcess::NotRunning) return;
  process->terminate();
  if (!process->waitForFinished(kRelayStopWaitMs)) {
    LK_LOG(Logger::L_ERR, kLog, "punch daemon did not stop within %d ms; killed\n", kRelayStopWaitMs);
  }
}

int backupBrokenDataIn(const QString& data, const NoReplaceMove& move) {
  const std::string db = Utf8(data) + "/db/sys.sqlite";
  const std::string session = Utf8(data) + "/session";
  const std::string db_backup = db + ".broken";
  const std::string session_backup = session + ".broken";
  LK_LOG(Logger::L_INFO, kLog, "#### bkpSysDBPath = [%s], bkpSessionPath = [%s]\n", db_backup.c_str(),
         session_backup.c_str());

  // SQLite's companions keep their suffix behind the new name, so the
  // ".broken" database opens with its journal or WAL.
  const char* const kSuffixes[] = {"", "-journal", "-wal", "-shm"};
  // The pairs are, in order, the database, its three companions and the session folder, for
  // example sys.sqlite-wal to sys.sqlite.broken-wal. Both loops below walk this one list, which
  // fixes the order of the moves.
  std::vector<Move> current;
  for (const char* suffix : kSuffixes) current.push_back({db + suffix, db_backup + suffix});
  current.push_back({session, session_backup});

  // The older backup goes aside first, under names no one else uses.
  const std::string aside_tag = ".old-" + std::to_string(platform::CurrentProcessId());
  // `done` holds every move made so far, in order, for undoing; `to_delete` holds only the aside
  // names of the older backup, and nothing is deleted from it until the last move has succeeded.
  std::vector<Move> done;
  std::vector<std::string> to_delete;
  for (const Move& m : current) {
    // Looks at the target name whether or not there is a current file for it. An older
    // sys.sqlite.broken-journal goes aside even when the current database has no journal; left in
    // place, SQLite could take it for the journal of the newly moved database.
    if (!Exists(m.to)) continue;
    const Move aside{m.to, m.to + aside_tag};
    const int rc = move(aside.from, aside.to);
    if (rc < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to move the older backup [%s] aside: %s\n", aside.from.c_str(),
             platform::ErrorText(rc).c_str());
      LK_LOG(Logger::L_ERR, kLog, "###### Backup system DB and session folder failed. ######\n");
      MoveBack(done, move);
      return -1;
    }
    done.push_back(aside);
    to_delete.push_back(aside.to);
  }
  for (const Move& m : current) {
    if (!Exists(m.from)) continue;
    const int rc = move(m.from, m.to);
    if (rc < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to rename [%s] to [%s]: %s\n", m.from.c_str(), m.to.c_str(),
             platform::ErrorText(rc).c_str());
      LK_LOG(Logger::L_ERR, kLog, "###### Backup system DB and session folder failed. ######\n");
      // At this point `done` can hold moves from both loops. Undoing them in reverse first returns
      // the current files and then the older backup.
      MoveBack(done, move);
      return -1;
    }
    done.push_back(m);
  }
  // The new backup is in place; the older one may go now. A part that
  // cannot be removed stays under its aside name and is only logged.
  for (const std::string& old : to_delete) {
    platform::NodeInfo info;
    // A link to a folder is not a folder here, so it is unlinked itself and the tree it points to
    // is left alone.
    const bool is_folder = platform::StatNoFollow(old, &info) == 0 && info.kind == platform::NodeKind::kDirectory;
    const int rc = is_folder ? platform::RemoveTree(old, [](const std::string& path, bool, int err) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to remove [%s] of the older backup: %s\n", path.c_str(),
             platform::ErrorText(err).c_str());
    })
                             : platform::Unlink(old);
    // RemoveTree has already logged each failing path through its callback, so only a failed
    // Unlink is logged here. Neither changes the result: the new backup is complete.
    if (rc < 0 && !is_folder) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to remove [%s] of the older backup: %s\n", old.c_str(),
             platform::ErrorText(rc).c_str());
    }
  }
  return 0;
}

int backupBrokenData() { return backupBrokenDataOf(AppFoldersOfThisProgram().data); }

int backupBrokenDataOf(const QString& data) {
  const int rc = backupBrokenDataIn(data, [](const std::string& from, const std::string& to) {
    return platform::RenameNoReplace(from, to);
  });
  // backupBrokenDataIn only logs, so this is the one place that shows the warning. The code -3 is
  // put into the placeholder of the text row.
  if (rc < 0) {
    showErrorMessage(UiStringTable::get(kAppNameRow), UiStringTable::get(kErrInvalidRow).arg(kBackupFailedCode),
                       nullptr);
  }
  return rc;
}

bool askContinueAfterFailedUpgrade() {
  QMessageBox box;
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle(UiStringTable::get(kAppNameRow));
  box.setText(UiStringTable::get(kUpgradeFailedRow));
  // With both buttons in ActionRole, Qt finds none to use for Escape. The Escape key and the title
  // bar's close button then do nothing, and exec returns after a click on one of the two.
  QPushButton* continue_button = box.addButton(UiStringTable::get(kContinueRow), QMessageBox::ActionRole);
  QPushButton* exit_button = box.addButton(UiStringTable::get(kExitRow), QMessageBox::ActionRole);
  for (QPushButton* b : {continue_button, exit_button}) {
    b->setFlat(true);
    b->setFocusPolicy(Qt::StrongFocus);
  }
  const UIResourceManager* look = UIResourceManager::getInstance();
  continue_button->setStyleSheet(look->scaleStyleSheet(look->getStyleSheet(kPrimaryButtonStyle, kButtonMargin)));
  exit_button->setStyleSheet(look->scaleStyleSheet(look->getStyleSheet(kSecondaryButtonStyle, kButtonMargin)));
  box.setStyleSheet(look->scaleStyleSheet("QMessageBox { background-color: white; }"));
  box.setEscapeButton(static_cast<QAbstractButton*>(nullptr));
  box.exec();
  // The buttons are custom ones, for which exec's return value has no standard meaning, so the
  // answer is read by comparing pointers.
  return box.clickedButton() == continue_button;
}

bool continueAfterFailedUpgrade(const QString& data) {
  // Exit returns before anything is moved, so the data is still in its place at the next start.
  if (!askContinueAfterFailedUpgrade()) {
    LK_LOG(Logger::L_INFO, kLog, "###### User click exit btn, terminate larkspan process. ######\n");
    return false;
  }
  LK_LOG(Logger::L_INFO, kLog, "###### User click continue btn bkp system DB and session folder. ######\n");
  // The user has already seen the warning by the time this returns, so the failure is only logged
  // here.
  if (backupBrokenDataOf(data) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to backup broken data.\n");
    return false;
  }
  return true;
}
