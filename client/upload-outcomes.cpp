/*
 * Carries doubt about upload results within a run in a set of paths and two flags, and into the
 * next run through a marker file. BeginRun resets this state, NoteSending adds a path and
 * NoteKnown takes it out. Paths still in the set at EndRun keep the marker on disk for the next
 * BeginRun to find.
 */
#include "client/upload-outcomes.h"

#include <fcntl.h>

#include <cerrno>

#include "lib/log.h"
#include "lib/platform/fs.h"

namespace {

constexpr const char* kLog = "client_debug";

}  // namespace

int UploadOutcomes::BeginRun(const std::string& db_folder) {
  std::lock_guard<std::mutex> hold(mu_);
  marker_path_ = db_folder + "/" + kRunMarkerName;
  unknown_.clear();
  rows_lost_ = false;
  platform::FileHandle marker;
  const int rc = marker.CreateExclusive(marker_path_, 0600);
  if (rc == -EEXIST) {
    after_cut_off_run_ = true;
    LK_LOG(Logger::L_INFO, kLog,
           "The last run of '%s' was cut off: files without a record are looked up on the server first.\n",
           db_folder.c_str());
    return 1;
  }
  if (rc != 0 || marker.Close() != 0) {
    after_cut_off_run_ = true;
    LK_LOG(Logger::L_WARNING, kLog, "Cannot make the run marker '%s' (%d): files without a record are looked up.\n",
           marker_path_.c_str(), rc);
    // When only the close failed, rc is 0, which would read as success, so -EIO is returned.
    return rc != 0 ? rc : -EIO;
  }
  // The marker must outlast a power cut as well as a killed process.
  (void)platform::SyncParentFolder(marker_path_);
  after_cut_off_run_ = false;
  return 0;
}

void UploadOutcomes::EndRun(bool settled) {
  std::lock_guard<std::mutex> hold(mu_);
  if (marker_path_.empty()) return;
  // After a cut-off run, EndRun(false) keeps marker_path_ too, so a later EndRun(true) can still
  // remove the marker.
  if (!unknown_.empty() || rows_lost_ || (after_cut_off_run_ && !settled)) {
    LK_LOG(Logger::L_INFO, kLog, "Run marker '%s' kept: %zu upload(s) with an unknown outcome%s.\n",
           marker_path_.c_str(), unknown_.size(), after_cut_off_run_ && !settled ? ", recovery not finished" : "");
    return;
  }
  if (platform::Unlink(marker_path_) == 0) (void)platform::SyncParentFolder(marker_path_);
  // Cleared even if the unlink failed; until the next BeginRun, MayHoldUnrecordedVersion is true
  // for every path.
  marker_path_.clear();
}

bool UploadOutcomes::MayHoldUnrecordedVersion(const std::string& path) {
  std::lock_guard<std::mutex> hold(mu_);
  // Without a run (a task set up without the marker) nothing is known.
  return marker_path_.empty() || after_cut_off_run_ || unknown_.count(path) != 0;
}

void UploadOutcomes::NoteSending(const std::string& path) {
  std::lock_guard<std::mutex> hold(mu_);
  unknown_.insert(path);
}

void UploadOutcomes::NoteRowsLost() {
  std::lock_guard<std::mutex> hold(mu_);
  // after_cut_off_run_ alone would let a settled EndRun remove the marker.
  rows_lost_ = true;
  after_cut_off_run_ = true;
}

void UploadOutcomes::NoteKnown(const std::string& path) {
  std::lock_guard<std::mutex> hold(mu_);
  unknown_.erase(path);
}
