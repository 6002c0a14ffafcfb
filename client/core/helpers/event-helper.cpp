/*
 * Turns differences between two listings, and rows stored in the event database, into events for
 * the push functions. GenerateEventByDiff walks both sorted lists side by side like a merge,
 * collects records in a local vector and hands them to a pusher at the end; the shorter overload
 * supplies PushRecord, which picks the event by record type. The two replay methods build no such
 * records and push straight from the rows they read.
 */
#include "client/core/helpers/event-helper.h"

#include <vector>

#include "client/core/event-context.h"
#include "client/core/event-manager.h"
#include "client/event/file-event.h"
#include "client/file-event-generator.h"
#include "lib/flag-aborter.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {

constexpr const char* kComponent = "worker_debug";

bool IsAborted(const int* abort_flag) { return FlagAborter(abort_flag).ShouldAbort(); }

// A difference in one field is enough: a file with equal mtime and size but another acl_hash
// counts as modified and is uploaded.
bool SameAttributes(const FileList::Attribute& a, const FileList::Attribute& b) {
  return a.mtime == b.mtime && a.size == b.size && a.acl_hash == b.acl_hash;
}

}  // namespace

int EventHelper::GenerateEventByDiff(EventContext& context, const ustring& root, FileList& fs_list,
                                     FileList& db_list, bool do_merge, const int* abort_flag) {
  return GenerateEventByDiff(context, root, fs_list, db_list, do_merge, abort_flag, PushRecord);
}

int EventHelper::GenerateEventByDiff(EventContext& context, const ustring& root, FileList& fs_list,
                                     FileList& db_list, bool do_merge, const int* abort_flag,
                                     const EventPusher& push) {
  // One entry is taken for the whole comparison and goes into each record made below.
  const Registry::Entry entry = context.GetEntry();
  // Listed paths start with a slash, so a root of "/" must add nothing: "/a" stays "/a" and not
  // "//a", while root "/docs" gives "/docs/a".
  const ustring prefix = root == "/" ? ustring() : root;
  std::vector<EventRecord> records;

  const auto local_only = [&](const FileList::Entry& local) {
    records.emplace_back(entry, prefix + local.path, local.file_type, EventRecord::UPLOAD_LOCAL);
  };
  const auto database_only = [&](const FileList::Entry& recorded) {
    const ustring path = prefix + recorded.path;
    // This runs during the walk and may write a filtered record to the database. An abort later in
    // the walk pushes no events but does not take such a record back.
    if (TestFilteredDeleteEvent(context, path, recorded.file_type) == 1) return;
    records.emplace_back(entry, path, recorded.file_type,
                         do_merge ? EventRecord::DOWNLOAD_REMOTE : EventRecord::REMOVE_REMOTE);
  };

  // Both walks go in descending path order (FileList's walk order, which
  // compares component by component); the iterators' comparison is that
  // order, so a plain comparison of whole path texts, which disagrees with
  // it ("/a.txt" < "/a/x" bytewise), is never used.
  FileList::reverse_iterator fs_it = fs_list.rbegin();
  FileList::reverse_iterator db_it = db_list.rbegin();
  const FileList::reverse_iterator fs_end = fs_list.rend();
  const FileList::reverse_iterator db_end = db_list.rend();
  while (fs_it != fs_end && db_it != db_end) {
    if (IsAborted(abort_flag)) return ERR_INT;
    // The larger path is the one the other list lacks. With the local walk at "/c" and the
    // database walk at "/b", the database can only go further down, so "/c" is local only; the
    // database iterator waits until the local one reaches "/b" or passes it.
    if (fs_it > db_it) {
      local_only(*fs_it);
      ++fs_it;
      continue;
    }
    if (fs_it < db_it) {
      database_only(*db_it);
      ++db_it;
      continue;
    }
    const FileList::Entry& local = *fs_it;
    const FileList::Entry& recorded = *db_it;
    const char* shown = local.path.c_str_utf8();
    // Neither iterator is ahead, so both stand on the same path. Directories of equal type match
    // without a look at their attributes; only files are compared by them.
    if (local.file_type == recorded.file_type) {
      if (local.file_type == SFT_DIRECTORY || SameAttributes(local.attr, recorded.attr)) {
        LK_LOG(Logger::L_DEBUG, kComponent, "GenerateEventByDiff: skipping: %s.", shown);
      } else {
        LK_LOG(Logger::L_DEBUG, kComponent, "GenerateEventByDiff: '%s' is locally modified (fs: %s, db: %s)", shown,
               local.attr.toString().c_str_utf8(), recorded.attr.toString().c_str_utf8());
        local_only(local);
      }
    } else {
      // The path changed its type, for example from a directory to a file. When merging, the
      // download is added after the upload, and since the records are pushed in reverse, the
      // download goes out first.
      local_only(local);
      if (do_merge) {
        records.emplace_back(entry, prefix + recorded.path, recorded.file_type, EventRecord::DOWNLOAD_REMOTE);
      }
    }
    ++fs_it;
    ++db_it;
  }
  // At most one of the two loops below has work, because the merge ends when either list runs out.
  // What remains has no counterpart in the other list.
  for (; fs_it != fs_end; ++fs_it) {
    if (IsAborted(abort_flag)) return ERR_INT;
    local_only(*fs_it);
  }
  for (; db_it != db_end; ++db_it) {
    if (IsAborted(abort_flag)) return ERR_INT;
    database_only(*db_it);
  }
  // Made in descending order; pushed ascending, parents before children.
  for (auto it = records.rbegin(); it != records.rend(); ++it) push(*it);
  return 0;
}

// A REMOVE_REMOTE record becomes a local remove event, since it is the local side that lost the
// item. Push results are dropped, so GenerateEventByDiff returns 0 even if a push fails.
void EventHelper::PushRecord(const EventRecord& record) {
  switch (record.type) {
    case EventRecord::UPLOAD_LOCAL:
      (void)PushUploadEvent(record.entry, record.path, record.file_type);
      break;
    case EventRecord::REMOVE_REMOTE:
      (void)PushLocalRemoveEvent(record.entry, record.path, record.file_type);
      break;
    case EventRecord::DOWNLOAD_REMOTE:
      (void)PushDownloadEvent(record.entry, record.path, record.file_type);
      break;
  }
}

int EventHelper::TestFilteredDeleteEvent(EventContext& context, const ustring& path, SupportedFileType file_type) {
  BlackList2* black_list = context.GetBlackList();
  if (black_list == nullptr) return 0;
  const int code =
      file_type == SFT_DIRECTORY ? black_list->TestDirectoryPath(path) : black_list->TestFilePath(path);
  if (code == 0) return 0;
  // A code outside the kept kinds skips the recording but still returns 1, so the caller drops the
  // path either way.
  if (FileEventDB::IsValidFilterType(code)) {
    // This event is never pushed; it only carries path, source, type and session into the
    // conversion to a FilteredEvent.
    FileRemoveEvent event(path);
    event.SetSource(EventBase::SOURCE_LOCAL);
    event.SetFileType(file_type);
    event.SetSession(context.GetSessionId());
    const FilteredEvent record = FileEventDB::ToFilteredEvent(event, FilteredEvent::FILTERED_SELECTIVE_SYNC);
    (void)context.GetEventDatabaseSafe()->setFilteredEvent(record);
    LK_LOG(Logger::L_DEBUG, kComponent, "TestFilteredDeleteEvent: filter '%s'. (blocked: %d)", path.c_str_utf8(),
           code);
  }
  return 1;
}

void EventHelper::ReloadLocalFilteredEvent(const Registry::Entry& entry, const ustring& path,
                                           FilteredEvent::FilterType filter_type) {
  LK_LOG(Logger::L_INFO, kComponent, "reload local filtered events (type = %d) from database for path '%s'",
         static_cast<int>(filter_type), path.c_str_utf8());
  std::vector<FilteredEvent> records;
  const int flags = FileEventDB::FILTER_FLAG_INCLUDE_CHILD | FileEventDB::FILTER_FLAG_CASELESS;
  shared_pointer<FileEventDB> db = entry.event_db;  // a copy of the task's shared database
  // A task without a database takes the same path as a failed read: a warning, and nothing is
  // pushed.
  if (db.get() == nullptr || db->getLocalFilteredEvent(filter_type, path, flags, records) < 0) {
    LK_LOG(Logger::L_WARNING, kComponent, "failed to dump acl local filered records for prefix '%s' ",
           path.c_str_utf8());
    return;
  }
  for (const FilteredEvent& record : records) (void)PushEvent(entry, record);
}

void EventHelper::RescanACLEventDB(const Registry::Entry& entry) {
  LK_LOG(Logger::L_INFO, kComponent, "RescanEventDB...");
  shared_pointer<FileEventDB> db = entry.event_db;  // a copy of the task's shared database
  if (db.get() == nullptr) return;
  // Page by page in path order: a task of many rows never has all of them
  // in memory at once beside the events they become.
  std::vector<DBFileInfo> records;
  ustring after;
  for (;;) {
    records.clear();
    // Events of earlier pages are already pushed when a later read fails, so a pass can end with
    // only part of the rows replayed.
    if (db->getServerEventPage("/", after, kRescanACLPageRows, records) < 0) return;
    for (const DBFileInfo& info : records) {
      FileModifyEvent* event = new FileModifyEvent(info.path);
      event->SetSession(entry.sess_id);
      event->SetSource(EventBase::SOURCE_SERVER);
      SetServerRecordAttributes(*event, info);
      event->SetFileType(info.GetSupportedFileType());
      EventManager::getInstance().PushServerEvent(EventHandle(event));
    }
    // A page that is not full is the last: 2500 rows come as 1000, 1000 and 500. Leaving here also
    // means that back() below is never called on an empty vector.
    if (records.size() < static_cast<size_t>(kRescanACLPageRows)) return;
    // The next page continues from the last path read. The loop relies on that page starting
    // beyond this path; otherwise rows would be pushed twice.
    after = records.back().path;
  }
}
