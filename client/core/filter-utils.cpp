/*
 * Works out what a filter reload changes for one task and sets the follow-up work going.
 * ReplaceFilter builds a fresh record from the task's black list, white list and profile folders,
 * and reads the record last stored in FilterDB. GetResumeConditions turns the fresh record into
 * SQL conditions that pick out the filtered events the new rules let through; these are pushed
 * again, and rules that were dropped lead to rescans. The steps that read run before the first
 * push, and the stored record is replaced last, so an earlier failure leaves the old record there
 * for the next attempt to compare with.
 */
#include "client/core/filter-utils.h"

#include <cinttypes>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/core/event-manager.h"
#include "client/core/filter-db.h"
#include "client/event-db.h"
#include "client/event-generator.h"
#include "client/file-event-generator.h"
#include "filter/black-list.h"
#include "filter/white-list.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {

constexpr char kComponent[] = "filter_utils_debug";

// Copies the used slots into `to`, skipping null ones, and puts `prefix` before each text: "tmp"
// with "." is added as ".tmp". Entries already in the set stay, so several sources can be merged
// by calling this repeatedly.
void AddAll(const value_type_string_set& from, std::set<FilterInfo>& to, const char* prefix = "") {
  for (size_t i = 0; i < from.used; ++i) {
    if (from.set[i] == nullptr) continue;
    FilterInfo entry;
    entry.filter_desc = ustring(std::string(prefix) + from.set[i]);
    to.insert(entry);
  }
}

// A text for the inside of a quoted LIKE pattern: wildcards and the escape
// character escaped, quotes doubled. Used with ESCAPE '\'.
std::string LikeText(const ustring& text) {
  // For example, 100%_it's becomes 100\%\_it''s, which matches just that text. Wildcards that are
  // meant as such have to be added by the caller outside the result.
  return FileEventDB::EscapeString(FileEventDB::EscapeLikeString(text.str()));
}
// For comparisons with = or !=, where % and _ are ordinary characters. LIKE escaping would add
// backslashes there that are compared literally, and the match would fail.
std::string QuotedText(const ustring& text) { return FileEventDB::EscapeString(text.str()); }

// Refuses an empty text, signs, spaces and forms such as "1e6", so an accepted text can stand in
// SQL without quotes. The number of digits is not limited.
bool IsDecimal(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

SupportedFileType ToSupportedType(FilteredEvent::FileType type) {
  switch (type) {
    case FilteredEvent::FT_REGULAR_FILE:
      return SFT_REGULAR_FILE;
    case FilteredEvent::FT_DIRECTORY:
      return SFT_DIRECTORY;
    case FilteredEvent::FT_SYMBOLIC_LINK:
      return SFT_SYMBOLIC_LINK;
    default:
      return SFT_UNKNOWN;
  }
}

// Steps of ReplaceFilter that may fail before anything is pushed: the
// stored record, the counts and the items to resume. 0, or ERR_INT logged.
int CollectResumable(const Registry::Entry& entry, const SelectiveSyncInfo& fresh, SelectiveSyncInfo& stored,
                     bool& unchanged, std::vector<FilteredEvent>& local, std::vector<FilteredEvent>& server) {
  const unsigned long long sess = entry.sess_id;
  if (FilterDB::getInstance().getSelectiveSyncInfo(entry.sess_id, &stored) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "failed to get selective sync info from filter database\n");
    return ERR_INT;
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "converting selective sync info to resume condition\n");
  // The conditions come from the fresh rules, not the stored ones, so the counts and lists below
  // cover records that were held back earlier and would pass now.
  const std::list<std::string> conditions = GetResumeConditions(fresh);
  FileEventDB& db = *entry.event_db.get();
  int local_count = 0;
  int server_count = 0;
  if (db.countLocalFilteredEvent(FilteredEvent::FILTERED_SELECTIVE_SYNC, conditions, local_count) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "failed to count local filtered events for session #%llu\n", sess);
    return ERR_INT;
  }
  if (db.countServerFilteredEvent(FilteredEvent::FILTERED_SELECTIVE_SYNC, conditions, server_count) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "failed to count server filtered events for session #%llu\n", sess);
    return ERR_INT;
  }
  // Equal rules alone are not enough: a single held-back record that passes the fresh rules still
  // has to be resumed. Equal records with counts 0 and 0 end here, with `local` and `server` left
  // empty; with counts 1 and 0 the lists are fetched.
  unchanged = fresh == stored && local_count == 0 && server_count == 0;
  if (unchanged) {
    LK_LOG(Logger::L_INFO, kComponent, "selective sync info is not changed, no need to resume event.\n");
    return 0;
  }
  LK_LOG(Logger::L_INFO, kComponent, "resuming events of session id #%llu\n", sess);
  if (db.getLocalFilteredEvent(FilteredEvent::FILTERED_SELECTIVE_SYNC, conditions, local) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "failed to resume local events for session #%llu\n", sess);
    return ERR_INT;
  }
  if (db.getServerFilteredEvent(FilteredEvent::FILTERED_SELECTIVE_SYNC, conditions, server) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "failed to resume server events for session #%llu\n", sess);
    return ERR_INT;
  }
  return 0;
}

// A local item that still exists is uploaded. For one that is gone, merge mode decides: the item
// is downloaded again instead of its absence being taken as a removal. Server items go to the
// event manager under the task's session id, whatever the mode.
void PushResumed(const Registry::Entry& entry, bool merge_mode, const std::vector<FilteredEvent>& local,
                 const std::vector<FilteredEvent>& server) {
  for (const FilteredEvent& item : local) {
    const SupportedFileType type = ToSupportedType(item.file_type);
    if (item.is_exist) {
      PushUploadEvent(entry, item.path, type);
    } else if (merge_mode) {
      PushDownloadEvent(entry, item.path, type);
    } else {
      PushLocalRemoveEvent(entry, item.path, type);
    }
  }
  for (const FilteredEvent& item : server) {
    EventManager::getInstance().PushServerEvent(FileEventDB::ToEvent(item, entry.sess_id));
  }
}

// Walks the stored and the new path filters together in ascending order.
// A stored entry that is gone is rescanned: with `rescan_root`, one rescan
// of "/" ends the walk (true); otherwise each gets a rescan of its own path.
bool RescanRemovedFilters(const Registry::Entry& entry, bool merge_mode, const std::set<FilterInfo>& stored,
                          const std::set<FilterInfo>& fresh, bool rescan_root) {
  auto old_it = stored.begin();
  auto new_it = fresh.begin();
  // Both sets are sorted, so one pass finds the differences. Stored /a, /b, /d against fresh /b,
  // /c gives: /a rescanned, /b unchanged, /c new, /d rescanned. The walk stops when the stored set
  // is used up, since the remaining fresh entries are new and need no rescan.
  while (old_it != stored.end()) {
    if (new_it != fresh.end() && *old_it == *new_it) {
      LK_LOG(Logger::L_INFO, kComponent, "path filter '%s' (not changed)\n", old_it->filter_desc.c_str_utf8());
      ++old_it;
      ++new_it;
    } else if (new_it != fresh.end() && *new_it < *old_it) {
      LK_LOG(Logger::L_INFO, kComponent, "path filter '%s' (new)\n", new_it->filter_desc.c_str_utf8());
      // A new rule lets nothing more through, so it is logged and passed over.
      ++new_it;
    } else if (rescan_root) {
      // Here the stored entry sorts before every remaining fresh one, or no fresh one is left, so
      // it cannot turn up later in the fresh set: the rule was dropped.
      LK_LOG(Logger::L_INFO, kComponent, "path filter: '%s' (rescan watch root)\n", old_it->filter_desc.c_str_utf8());
      IssueRescanEvent(entry.sess_id, ustring("/"), merge_mode);
      return true;
    } else {
      LK_LOG(Logger::L_INFO, kComponent, "path filter: '%s' (rescan old)\n", old_it->filter_desc.c_str_utf8());
      IssueRescanEvent(entry.sess_id, old_it->filter_desc, merge_mode);
      ++old_it;
    }
  }
  return false;
}

// A byte limit as the filter record keeps it; 0 for none.
uint64_t SizeLimit(const FilterInfo& limit) {
  const std::string& text = limit.filter_desc.str();
  // A text too long for 64 bits gives strtoull's largest value, which still compares as a very
  // high limit.
  return IsDecimal(text) ? std::strtoull(text.c_str(), nullptr, 10) : 0;
}

// True when `fresh` lets through an item that `stored` kept out by its name,
// extension, glob, white list or size, or when nothing was stored yet. Such
// items may have no filtered record (a folder's listing skips what the
// filters refuse without recording it), so only a rescan finds them.
bool LetsMoreThrough(const SelectiveSyncInfo& stored, const SelectiveSyncInfo& fresh) {
  if (stored == SelectiveSyncInfo()) return true;
  // True when some rule of `before` is missing from `after`. The order of the arguments matters:
  // for refusing rules it is stored first, then fresh. Common prefixes and paths are left out
  // here, because RescanRemovedFilters compares those.
  auto dropped = [](const std::set<FilterInfo>& before, const std::set<FilterInfo>& after) {
    for (const FilterInfo& rule : before) {
      if (after.count(rule) == 0) return true;
    }
    return false;
  };
  if (dropped(stored.black_name, fresh.black_name) || dropped(stored.black_suffix, fresh.black_suffix) ||
      dropped(stored.black_prefix, fresh.black_prefix) || dropped(stored.black_glob, fresh.black_glob)) {
    return true;
  }
  const bool stored_all = stored.white_ext.count(FilterInfo{0, ustring("*")}) != 0;
  // The arguments are swapped because a white list admits: an added extension lets more through,
  // not a dropped one. Stored {jpg} and fresh {jpg, png} gives true because of png. If "*" was
  // stored, every extension was already admitted and nothing can be gained.
  if (!stored_all && dropped(fresh.white_ext, stored.white_ext)) return true;
  const uint64_t before = SizeLimit(stored.black_size);
  const uint64_t after = SizeLimit(fresh.black_size);
  // A limit that rises from 1000 to 2000, or goes from 1000 to none, lets more through. One that
  // falls from 2000 to 1000 does not, and neither does a change from no limit (0) to any other.
  return before != 0 && (after == 0 || after > before);
}

}  // namespace

// The two prefix lists must not be mixed up: the one under Common is matched against paths and
// goes to black_common_prefix, while the one under File is matched against names and goes to
// black_prefix. Extensions and suffixes share black_suffix, with a dot put before each extension.
void ConvertFilterFileToSelectiveSyncInfo(const Filter& filter, SelectiveSyncInfo& info) {
  AddAll(filter.Common.black_dir_prefix, info.black_path);
  AddAll(filter.Common.black_prefix, info.black_common_prefix);
  AddAll(filter.File.black_name, info.black_name);
  AddAll(filter.File.black_ext, info.black_suffix, ".");
  AddAll(filter.File.black_prefix, info.black_prefix);
  AddAll(filter.File.black_suffix, info.black_suffix);
  AddAll(filter.File.black_glob, info.black_glob);
  info.black_size.sync_id = 0;
  // Kept as decimal text, so a maximum of 0 becomes "0", which GetResumeConditions takes as no
  // limit.
  info.black_size.filter_desc = ustring(std::to_string(filter.File.max_size));
}

void ConvertWhiteFilterFileToSelectiveSyncInfo(const WhiteList& white_list, SelectiveSyncInfo& info) {
  AddAll(white_list.File.white_ext, info.white_ext);
}

void traverse_convert(const ustring& folder, SelectiveSyncInfo& info) {
  DIR_HANDLE handle;
  // A folder that cannot be opened adds no rules and is not reported as an error.
  if (FSOpenDir(folder, 0, &handle) != 0) return;
  DIR_ENTRY dir_entry;
  while (FSReadDir(&handle, &dir_entry) == 1) {
    const std::string& name = dir_entry.name.str();
    if (name == "." || name == "..") continue;
    const std::string path = folder.str() + "/" + name;
    LK_LOG(Logger::L_DEBUG, kComponent, "reading server profile '%s'\n", path.c_str());
    Filter filter;
    filter_init(&filter);
    if (filter_read(&filter, path.c_str()) == 0) ConvertFilterFileToSelectiveSyncInfo(filter, info);
    // Runs whether or not the read succeeded, to pair with filter_init. The rule texts were copied
    // into `info` by then, so nothing there points into the filter.
    filter_destroy(&filter);
  }
  FSCloseDir(&handle);
}

// Each condition is worded so that a row meets it when the rule does not refuse the row. A record
// without rules gives an empty list.
std::list<std::string> GetResumeConditions(const SelectiveSyncInfo& info) {
  std::list<std::string> conditions;
  for (const FilterInfo& name : info.black_name) {
    LK_LOG(Logger::L_DEBUG, kComponent, "add name: '%s'\n", name.filter_desc.c_str_utf8());
    // NOCASE ignores case for ASCII letters, so the rule Thumbs.db also keeps out thumbs.db.
    conditions.push_back("name != '" + QuotedText(name.filter_desc) + "' COLLATE NOCASE");
  }
  for (const FilterInfo& path : info.black_path) {
    LK_LOG(Logger::L_DEBUG, kComponent, "add path: '%s'\n", path.filter_desc.c_str_utf8());
    // Covers the folder itself and everything below it. The slash before the wildcard keeps
    // siblings apart: the rule /a/b refuses /a/b and /a/b/c but not /a/bc.
    conditions.push_back("path NOT LIKE '" + LikeText(path.filter_desc) + "/%' ESCAPE '\\' AND path != '" +
                         QuotedText(path.filter_desc) + "'");
  }
  for (const FilterInfo& suffix : info.black_suffix) {
    LK_LOG(Logger::L_DEBUG, kComponent, "add suffix: '%s'\n", suffix.filter_desc.c_str_utf8());
    conditions.push_back("name NOT LIKE '%" + LikeText(suffix.filter_desc) + "' ESCAPE '\\'");
  }
  for (const FilterInfo& prefix : info.black_prefix) {
    LK_LOG(Logger::L_DEBUG, kComponent, "add prefix: '%s'\n", prefix.filter_desc.c_str_utf8());
    conditions.push_back("name NOT LIKE '" + LikeText(prefix.filter_desc) + "%' ESCAPE '\\'");
  }
  for (const FilterInfo& glob : info.black_glob) {
    LK_LOG(Logger::L_DEBUG, kComponent, "add glob: '%s'\n", glob.filter_desc.c_str_utf8());
    // Escaping has to come before '*' is turned into '%'. The other way round the new '%' would be
    // escaped as well and match only a literal percent sign. The glob *.bak becomes %.bak, and
    // 50%* becomes 50\%%.
    std::string pattern = LikeText(glob.filter_desc);
    for (char& c : pattern) {
      if (c == '*') c = '%';
    }
    conditions.push_back("name NOT LIKE '" + pattern + "' ESCAPE '\\'");
  }
  for (const FilterInfo& prefix : info.black_common_prefix) {
    LK_LOG(Logger::L_DEBUG, kComponent, "add common prefix: '%s'\n", prefix.filter_desc.c_str_utf8());
    // Matches at the start of a name at any depth, with nothing to mark its end: node_modules
    // refuses /x/node_modules and also /node_modules_old/y.
    conditions.push_back("path NOT LIKE '%/" + LikeText(prefix.filter_desc) + "%' ESCAPE '\\'");
  }
  const std::string& size = info.black_size.filter_desc.str();
  // The size text is ours (a decimal made from a rule's number), but a
  // stored record could hold anything: only digits go in unquoted.
  if (!size.empty() && size != "0" && IsDecimal(size)) {
    LK_LOG(Logger::L_DEBUG, kComponent, "add file size: '%s'\n", size.c_str());
    // The comparison is strict: with a limit of 1048576, a size of 1048575 passes and 1048576 does
    // not.
    conditions.push_back("fileSize < " + size);
  }
  // An empty white list and one that contains "*" both admit every extension, so no condition is
  // added. Without this an empty list would push an empty string as a condition.
  bool any_extension = info.white_ext.empty();
  for (const FilterInfo& ext : info.white_ext) {
    if (ext.filter_desc.str() == "*") any_extension = true;
  }
  if (!any_extension) {
    std::string alternatives;
    for (const FilterInfo& ext : info.white_ext) {
      LK_LOG(Logger::L_DEBUG, kComponent, "add white extension: '%s'\n", ext.filter_desc.c_str_utf8());
      if (!alternatives.empty()) alternatives += " OR ";
      // White-list extensions are stored without a dot, so it is added here. One matching
      // extension is enough, hence OR: jpg and png give one condition with two alternatives.
      alternatives += "name LIKE '%." + LikeText(ext.filter_desc) + "' ESCAPE '\\'";
    }
    conditions.push_back(alternatives);
  }
  return conditions;
}

int ReplaceFilter(const Registry::Entry& entry, bool merge_mode) {
  const unsigned long long sess = entry.sess_id;
  if (!entry.event_db) {
    LK_LOG(Logger::L_ERR, kComponent, "Failed to resume_events for session '%llu'.\n", sess);
    return ERR_INT;
  }
  SelectiveSyncInfo fresh;
  if (entry.black_list) {
    BlackList2* list = entry.black_list.get();
    const Filter* black = list->GetFilter();
    // The rules are copied into `fresh` before ReturnFilter is called, and the filter pointer is
    // not used after that.
    if (black != nullptr) ConvertFilterFileToSelectiveSyncInfo(*black, fresh);
    list->ReturnFilter();
  }
  if (entry.white_list && entry.white_list->GetWhiteList() != nullptr) {
    ConvertWhiteFilterFileToSelectiveSyncInfo(*entry.white_list->GetWhiteList(), fresh);
  }
  // The profile rules have to be merged before the comparison: a record without them would differ
  // from the stored one, and their rules would look dropped.
  traverse_convert(entry.event_db->getProfilePath(), fresh);
  traverse_convert(entry.event_db->getServerOnWriteProfilePath(), fresh);

  SelectiveSyncInfo stored;
  bool unchanged = false;
  std::vector<FilteredEvent> local;
  std::vector<FilteredEvent> server;
  if (CollectResumable(entry, fresh, stored, unchanged, local, server) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Failed to resume_events for session '%llu'.\n", sess);
    return ERR_INT;
  }
  if (!unchanged) {
    PushResumed(entry, merge_mode, local, server);
    // A common prefix matches in every folder: one that is gone means a
    // rescan of the whole task, which covers the path filters too. So does
    // a rule that kept items out by name, extension or size: the items it
    // refused in a listing were never recorded.
    if (LetsMoreThrough(stored, fresh)) {
      LK_LOG(Logger::L_INFO, kComponent, "filters let more items through (rescan watch root)\n");
      IssueRescanEvent(entry.sess_id, ustring("/"), merge_mode);
    } else if (!RescanRemovedFilters(entry, merge_mode, stored.black_common_prefix, fresh.black_common_prefix,
                                     true)) {
      // Reached when neither check asked for a rescan of the root. A path rule concerns one
      // folder, so rescanning the dropped paths alone is enough.
      RescanRemovedFilters(entry, merge_mode, stored.black_path, fresh.black_path, false);
    }
  }
  // Comes after the pushes and rescans. If the write fails, the old record stays, so the next call
  // finds the same differences and does the work again instead of losing it.
  if (FilterDB::getInstance().replaceSelectiveSyncInfo(entry.sess_id, fresh) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Failed to remove selective sync info for session '%llu'.\n", sess);
    return ERR_INT;
  }
  return 0;
}
