// The release steps of the current layout, from 14 to 22, in the order the
// step sequence runs them (client-updater-v14 to -v21). AddReleaseSteps is
// the one list of them.
//
// Upgrade thread only.
#pragma once

#include "gui-data/client-updater-sequence.h"
#include "lib/ustring/ustring.h"

// The first release the sequence takes, and the current one.
inline constexpr int kFirstSequenceRelease = 14;
inline constexpr int kCurrentRelease = 22;

// Appends one step per release 14 to 21, each made with `data` (the data
// folder), to `sequence`.
void AddReleaseSteps(ClientUpdaterSequence* sequence, const ustring& data);

// The step of a release a build cannot upgrade: it answers like any step
// (run, skip or stop by the stored release) and fails when asked to run,
// with "no upgrade from release %d in this build", touching nothing. So
// data of that release stays as it is and is never opened by code that
// expects a later layout. Every release of the sequence has its step now;
// this one stands in while a new release's step is being written.
class PendingReleaseStep : public ClientSingleUpdater {
 public:
  PendingReleaseStep(int release, const ustring& data);
  bool Update() override;
  int CheckVersion() override;

 private:
  const int release_;
  const ustring system_db_;
};
