// The value types of the restore explorer's requests and replies, as the
// signal hub carries them between the views (main thread), the explorer's
// controller thread and the operation queue's thread. Every one is copied
// by each queued signal; the explorer's Controller registers them under
// their own names before its first connection.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <vector>

#include "lib/protocol/proto-ui/larkspan.h"
#include "libui/protocol-ui.h"

// One level of the current folder's path, from the root down.
struct TreeStructureLevel {
  // The sub-folders of this level's folder: one page of at most 50; empty
  // for the levels below the first component that was not found.
  std::vector<Larkspan::Node> node_list;
  QString name;          // the level's last component; empty for the root
  QString path;          // the level's folder below the task's root; empty for the root
  // The id of the next component as found in node_list; on the last level
  // the id of the level's own folder; the level above's when the component
  // is missing. 0: the root.
  uint64_t node_id = 0;
};

// One reply of the controller to the views. A fresh reply has every vector
// empty, an empty path, node id 0, a null time, count 0 and no calendar
// flag; each request fills what it answers.
struct ServerResponse {
  std::vector<Larkspan::Node> node_list;              // the listed page, or a tree item's sub-folders
  std::vector<TreeStructureLevel> tree_levels;        // one per level of the current path
  std::vector<Larkspan::NodeActivity> activity_list;  // the timeline's histogram
  QString path;                                       // the folder the reply is about
  uint64_t node_id = 0;                               // the current folder's node; set by a path change
  QDateTime time;                                     // the moment the reply is about; null: none
  int32_t total_count = 0;                            // matches in the listed folder, as the server counts
  bool from_calendar = false;                         // a calendar date's reply: the timeline re-centres
};

// The stored versions of one file, for the version dialog.
struct VersionDataList {
  QString location;                // local form of the current folder
  QString name;                    // the file's name
  QList<VersionData> version_list; // in the server's order
  uint64_t node_id = 0;            // the file's node
};

// The filter menu's settings. Travels by value: the controller reads its
// own copy on its thread while the menu goes on editing the original.
struct FilterStatus {
  QDate first_date;       // lower modification date; invalid: none
  QDate second_date;      // upper modification date; invalid: none
  int file_type = 0;      // 0 any, 1 file, 2 folder
  int size_mode = 0;      // 0 none, 1 larger than, 2 smaller than, 3 equal to
  uint64_t size = 0;      // the number the user typed, in bytes
  QString keyword;        // empty: every name
  int date_range = 0;     // the menu's own choice of range; not sent
};

// What one restore of the task list did, reported just before its end
// (sigRestoreOutcome), also for a running restore that was cancelled.
struct RestoreOutcome {
  int restored_files = 0;   // files written from the server
  int conflict_copies = 0;  // local items moved aside under conflict names
  int unchanged_files = 0;  // local files already identical, left untouched
  QString folder;           // where the restored items are (to open)
  QString failed_path;      // the first item that failed; empty: none
  int failed_code = 0;      // its code for the task list (0: none)
  bool cancelled = false;   // the user stopped it before its end
  bool is_folder = false;   // a folder's restore (else one file's, which its row names)
};

Q_DECLARE_METATYPE(VersionData)
Q_DECLARE_METATYPE(RestoreOutcome)
Q_DECLARE_METATYPE(VersionDataList)
Q_DECLARE_METATYPE(ServerResponse)
Q_DECLARE_METATYPE(FilterStatus)
Q_DECLARE_METATYPE(Larkspan::Node)
