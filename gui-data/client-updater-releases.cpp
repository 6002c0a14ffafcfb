/*
 * Builds the chain that takes a data folder from release 14 to 22: the step named after release N
 * expects a database at N and leaves it at N + 1, so the calls must stay in ascending order
 * without a gap.
 */
#include "gui-data/client-updater-releases.h"

#include "gui-data/client-updater-v14.h"
#include "gui-data/client-updater-v15.h"
#include "gui-data/client-updater-v16.h"
#include "gui-data/client-updater-v17.h"
#include "gui-data/client-updater-v18.h"
#include "gui-data/client-updater-v19.h"
#include "gui-data/client-updater-v20.h"
#include "gui-data/client-updater-v21.h"

void AddReleaseSteps(ClientUpdaterSequence* sequence, const ustring& data) {
  sequence->Add(new ClientUpdaterV14(data));
  sequence->Add(new ClientUpdaterV15(data));
  sequence->Add(new ClientUpdaterV16(data));
  sequence->Add(new ClientUpdaterV17(data));
  sequence->Add(new ClientUpdaterV18(data));
  sequence->Add(new ClientUpdaterV19(data));
  sequence->Add(new ClientUpdaterV20(data));
  sequence->Add(new ClientUpdaterV21(data));
}
