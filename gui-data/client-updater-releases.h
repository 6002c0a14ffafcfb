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
