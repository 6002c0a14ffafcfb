// The layer through which the commands join and detach a backup task's
// scheduler processes, and hold the recycle-bin cleaner still while tasks
// are removed. Before "link" there is no scheduler or cleaner: nothing
// happens.
#include "client/core/event-scheduler.h"
#include "client/core/larkspan-app.h"
#include "client/core/recycle-cleaner.h"
#include "client/task.h"

void LarkspanApp::add_session_sync_process(uint64_t sess_id) {
  if (EventScheduler* s = scheduler()) (void)s->AddSessionSyncProcess(sess_id);
}

void LarkspanApp::remove_session_sync_process(uint64_t sess_id) {
  if (EventScheduler* s = scheduler()) (void)s->RemoveSessionSyncProcess(sess_id);
}

void LarkspanApp::add_session_background_process(uint64_t sess_id) {
  if (EventScheduler* s = scheduler()) (void)s->AddSessionBackgroundProcess(sess_id);
}

void LarkspanApp::remove_session_background_process(uint64_t sess_id) {
  if (EventScheduler* s = scheduler()) (void)s->RemoveSessionBackgroundProcess(sess_id);
}

void LarkspanApp::pause_cleand() {
  RecycleCleaner* cleaner = recycle_cleaner();
  if (cleaner == nullptr) return;
  (void)cleaner->Pause();
  Barrier barrier;
  cleaner->SetAbort(&barrier);
  barrier.Wait();
}

void LarkspanApp::resume_cleand() {
  if (RecycleCleaner* cleaner = recycle_cleaner()) (void)cleaner->Resume();
}
