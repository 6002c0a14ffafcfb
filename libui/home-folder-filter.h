// HomeFolderFilter: filter rules for a local folder tree, written into the
// common section of a black list (filter/black-list.h): a hidden-name rule
// (the prefix "."), a rule for the folder "/Backup", and a path rule for
// every folder of the tree that a backup of the home folder should leave
// out. Nothing in the program makes one yet; it belongs with the task
// environment (session-env.h), whose tasks' filters it would fill.
//
// Left out (isExcluded): a folder this user cannot read or write, or that
// is locked for reading and writing (isFileLocked); and a folder directly
// in the home folder that is not one of the user's standard folders for
// documents, music, movies and pictures (QStandardPaths). Path rules are
// the folder's path with the root cut from its front ("/Downloads"), in
// UTF-8.
//
// The filter holds the list's record (BlackList2::GetFilter) from
// construction to destruction, when it hands it back (ReturnFilter): the
// list is locked meanwhile, and must outlive the filter. One thread.
#pragma once

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include "filter/black-list.h"

class HomeFolderFilter {
 public:
  // `root`: the folder the rules' paths are relative to; `list`: borrowed.
  HomeFolderFilter(const QString& root, BlackList2* list);
  ~HomeFolderFilter();
  HomeFolderFilter(const HomeFolderFilter&) = delete;
  HomeFolderFilter& operator=(const HomeFolderFilter&) = delete;

  // The prefix rule "." (hidden names).
  void addHiddenNameRule();
  // The path rule "/Backup".
  void addBackupFolderRule();
  // Whether `entry` is left out, as the header says.
  bool isExcluded(const QFileInfo& entry) const;
  // Walks `folder` depth first (sub-folders only, hidden and system ones
  // included, links left out, unsorted): a sub-folder that isExcluded gets
  // its path rule and is not entered; every other one is walked.
  void collectExcludedFolders(const QString& folder);

  // The user's standard folders, in the order documents, music, movies,
  // pictures.
  const QStringList& standardFolders() const { return standardFolders_; }

 private:
  const QString root_;
  BlackList2* const list_;   // borrowed; its record is held until destruction
  Filter* filter_;           // list_'s record
  CommonSection* common_;    // in filter_
  QStringList standardFolders_;
};
