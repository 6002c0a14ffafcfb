// Filter files to selective-sync sets, and the filter reload of a backup
// task: ReplaceFilter compiles the task's black list, white list and the
// two profile folders into one SelectiveSyncInfo, compares it with the
// record stored the last time (FilterDB), turns every recorded filtered
// item that the new filters let through back into an event, queues
// rescans for what an old path filter hid, and stores the new record.
//
// Filter texts are outside input (the user's files and the server's
// profiles): they reach SQL quoted and with LIKE's wildcards escaped, so a
// text only ever matches itself.
//
// Threads: ReplaceFilter runs on a syncer background thread, one call per
// task at a time. It holds the task's black-list lock while it reads the
// list; the filter database and the pools lock for themselves.
#pragma once

#include <list>
#include <string>

#include "client/core/registry.h"
#include "client/core/selective-sync-info.h"
#include "filter/filter.h"
#include "lib/ustring/ustring.h"

// Adds the black list's rules to `info` (set union) and replaces
// black_size by its max_size.
void ConvertFilterFileToSelectiveSyncInfo(const Filter& filter, SelectiveSyncInfo& info);
// Adds every white extension to info.white_ext.
void ConvertWhiteFilterFileToSelectiveSyncInfo(const WhiteList& white_list, SelectiveSyncInfo& info);
// Reads every file of `folder` as a black list and adds each one that
// parses. A folder that cannot be listed adds nothing.
void traverse_convert(const ustring& folder, SelectiveSyncInfo& info);

// The SQL conditions over the filtered-item tables' name, path and fileSize
// columns, each true for an item that one rule of `info` lets through.
std::list<std::string> GetResumeConditions(const SelectiveSyncInfo& info);

// Applies the task's current filters (see above). 0, or ERR_INT with the failure
// logged; a failure before the pushes pushes nothing and leaves the stored
// record as it was.
[[nodiscard]] int ReplaceFilter(const Registry::Entry& entry, bool merge_mode);
