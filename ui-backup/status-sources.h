// Where the control center's views (MainStatusWidget, QueueTable) read what
// the engine link keeps: the overall status and unfinished-file count, the
// transfers in progress, the registry of connections and tasks, and the
// history of completed files. The program's views read the process-wide
// stores (ofProcess); a test hands stores of its own.
//
// The stores must outlive every view given them. Read on the GUI thread;
// each store locks inside its own calls.
#pragma once

#include <functional>

#include "libui/worker-info-mgr.h"

class BHManager;
class HistoryDB;

struct StatusSources {
  // The overall status code and the unfinished-file count.
  SystemStatusCache* status = nullptr;
  // A copy of the transfers in progress, keyed (task, relative path).
  std::function<WorkerInfoMap()> transfers;
  // The connections and tasks with their errors and local folders.
  BHManager* registry = nullptr;
  // The history of completed files (newest first).
  HistoryDB* history = nullptr;

  // The process-wide stores (their getInstance()); GUI thread at start-up.
  static StatusSources ofProcess();
};
