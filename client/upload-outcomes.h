// UploadOutcomes: what one backup task knows of uploads whose result never
// reached its event database.
//
// An upload that the server committed just before the engine lost its
// reply (a cut connection, an abort, the process killed) leaves a version
// on the server and no row in the event database; sending the file again
// would add a second, equal version. The upload handler therefore looks a
// file without a row up on the server before it sends it, but only where
// that can matter:
//   - after the engine ended without closing the task: the task's run
//     marker, the file "engine-run" in its database folder, is made (and
//     synced) when the task is added and removed when the task is closed
//     with nothing unknown left; a marker found at the start means the run
//     before was cut off;
//   - for a path whose upload in this run ended without a known outcome.
// A run that began after a cut-off one keeps the marker until the task is
// closed with none of its events waiting or running, so that a second
// stop in the middle of the recovery does not lose it.
//
// One object per task, inside the task's FileEventDB, shared by every copy
// of the task's registry entry. Thread-safe: every method takes mu_.
#pragma once

#include <mutex>
#include <set>
#include <string>

class UploadOutcomes {
 public:
  static constexpr const char* kRunMarkerName = "engine-run";

  UploadOutcomes() = default;
  UploadOutcomes(const UploadOutcomes&) = delete;
  UploadOutcomes& operator=(const UploadOutcomes&) = delete;

  // Starts the task's run with the marker in `db_folder` (which exists).
  // Returns 1 when the marker was there already (the run before was cut
  // off), 0 when it was made, or a negative errno value when it could not
  // be made; every file without a row is then looked up, as after a cut-off
  // run.
  [[nodiscard]] int BeginRun(const std::string& db_folder);
  // Ends the run: the marker goes when no upload of this run has an unknown
  // outcome and either the run did not follow a cut-off one or `settled`
  // (nothing of the task waits or runs). Without BeginRun: nothing.
  void EndRun(bool settled);

  // Whether the server may hold a version of `path` (task-relative) that
  // the event database does not know.
  bool MayHoldUnrecordedVersion(const std::string& path);
  // An upload of `path` without a row is about to be sent.
  void NoteSending(const std::string& path);
  // The upload of `path` ended with a known outcome: the server's refusal,
  // or its version recorded.
  void NoteKnown(const std::string& path);
  // Rows this run recorded were lost (a grouped commit that SQLite rolled
  // back): from now on every file without a row is looked up, and the
  // marker stays for the next run.
  void NoteRowsLost();

 private:
  std::mutex mu_;
  std::string marker_path_;         // empty until BeginRun
  bool after_cut_off_run_ = false;  // the marker was found, or could not be made
  bool rows_lost_ = false;          // NoteRowsLost was called in this run
  std::set<std::string> unknown_;   // paths sent whose outcome is unknown
};
