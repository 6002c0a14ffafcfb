// FileFilterPage: the backup-rules page ("setting_tab_filter"), shown alone
// in the backup-rules window. It edits the user's default black list, the
// filter file data/blacklist.filter of the per-user base, which decides
// which files no backup task sends, and two options of the system
// database: whether temporary files are backed up ("sync_temp_file") and
// whether files removed locally stay on the server ("ignore_local_remove").
// It never writes a task's own filter: after an apply it emits
// sigSyncRuleChanged, and the shell rebuilds every task's filter from the
// user filter with the task's own folder exclusions and has the engine
// reload the tasks.
//
// Rules read once, when the page is built: the user filter when it exists
// and loads, else the shipped default (app/conf/blacklist.filter; never
// written); one that does not load is logged ("Failed to Load Filter.").
//
// The page shows, on every show (unapplied edits give way to what was
// read): the size limit in MB ([File] max_size / 1048576, rounded down,
// the unit beside the field), one row per entry below "Files that match
// these rules are not backed up.", and three boxes. The first two are such
// rules, so a ticked box leaves its files out: the dot box and the
// temporary-files box (ticked while "sync_temp_file" is 0). The third,
// keeping files removed locally, is no rule about which files match and
// stands under a heading of its own. Entries are unique and ordered by
// UTF-16 code units; each is written as the rule of its form:
//   no star                    [File] black_name, the whole text
//   one star, last             [File] black_prefix, without the star
//   one star, first (not last) [File] black_suffix, without the star
//   any other                  [File] black_glob, the whole text
// A [File] black_ext "iso" shows as "*.iso" and is written as the suffix
// ".iso". The dot box is checked when [Common] black_prefix holds ".".
//
// Add takes the editor's text as it stands: an empty text, or one already
// listed, does nothing; "*." and a text of stars alone are not added and
// empty the editor. Delete (a row's button, or Space in the table) drops
// the entry.
//
// Apply starts from the rules read and replaces only what the page edits:
// [Version] 1.1, [File] max_size (the field's MB times 1048576, 0 when
// empty), black_name, black_prefix, black_suffix, black_glob and
// black_ext (from the entries), and the "." of [Common] black_prefix (kept
// only when the dot box is checked); every other rule stays. The file is
// replaced whole through a sibling file (BlackList2::Write), so a failed
// or interrupted write leaves the old rules. When the write fails the page
// logs "Failed to prepare new filter file", shows "err_invalid" with the
// code and stores nothing else and announces nothing; otherwise it stores
// the two options and emits sigSyncRuleChanged.
//
// Log component "preference_debug". GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "filter/black-list.h"
#include "ui-backup/settings/preference-page.h"

struct AppFolders;
class BlackNameDelBtn;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

class FileFilterPage : public PreferencePage {
  Q_OBJECT

 public:
  // Builds the page and reads the rules. `dialog` is the settings window:
  // the parent, and the parent of the page's warnings.
  explicit FileFilterPage(QWidget* dialog);
  ~FileFilterPage() override;

  // The folders the filter files lie in, for the whole process: the
  // shell's, set before any page is built. Until set, those of the running
  // program (AppFoldersOfThisProgram).
  static void setFolders(const AppFolders& folders);
  // folders.data + "/blacklist.filter": read when it exists, always written.
  static QString userFilterPath();
  // folders.app + "/conf/blacklist.filter": read when the user filter
  // does not exist or does not load.
  static QString defaultFilterPath();

  void apply() override;
  void setupTabOrder(QWidget* previous, QWidget** last) override;

  // The entries in table order.
  const QStringList& entries() const { return entries_; }

  // The widgets, for tests and the accessibility layer.
  QLabel* sizeLabel() const { return size_label_; }
  QLabel* sizeUnitLabel() const { return size_unit_label_; }
  QLabel* localDeleteTitle() const { return local_delete_title_; }
  QLineEdit* sizeEdit() const { return size_edit_; }
  QLabel* descriptionLabel() const { return description_label_; }
  QTableWidget* ruleTable() const { return rule_table_; }
  QLineEdit* nameEditor() const { return name_editor_; }
  QPushButton* addButton() const { return add_button_; }
  QCheckBox* dotPrefixBox() const { return dot_prefix_box_; }
  QCheckBox* tempFilesBox() const { return temp_files_box_; }
  QCheckBox* keepRemoteBox() const { return keep_remote_box_; }
  // The delete button over `row`, or null when the row is not in view.
  BlackNameDelBtn* rowButton(int row) const;

 public Q_SLOTS:
  void slotAddFilter();
  // Drops the entry of row `index`; a row that does not exist: nothing.
  void slotDeleteFilter(int index);

 Q_SIGNALS:
  // The user filter was rewritten (relayed to the hub).
  void sigSyncRuleChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildSizeRow();
  void buildListSection();
  QCheckBox* addBoxRow(const QString& accessible_name, const QString& label_text);
  void loadRules();
  // The entries, the size limit and the dot rule from the rules read.
  void takeLoadedRules();
  // The page's edits into `rules` (a copy of the rules read). 0 or -1.
  [[nodiscard]] int fillRules(Filter* rules) const;
  // The row of `entry`, or -1.
  int rowOf(const QString& entry) const;
  void rebuildTable();
  void setRowItem(int row);
  // One delete button over each row in view, as the rows scroll, come and
  // go: a button per row of 5,000 would make every insertion cost them all.
  void placeRowButtons();

  BlackList2 loaded_;                // the rules read; after an apply, those written
  QStringList entries_;              // sorted by UTF-16 code units, unique
  uint64_t size_limit_mb_ = 0;       // 0: no limit
  bool dot_prefix_allowed_ = true;

  QVBoxLayout* layout_;              // the page's
  QLabel* size_label_;               // children
  QLabel* size_unit_label_;          // "MB" after the field
  QLabel* local_delete_title_;       // above the box that keeps deleted files
  QLineEdit* size_edit_;
  QLabel* description_label_;
  QTableWidget* rule_table_;
  QLineEdit* name_editor_;
  QPushButton* add_button_;
  QCheckBox* dot_prefix_box_;
  QCheckBox* temp_files_box_;
  QCheckBox* keep_remote_box_;
  QList<BlackNameDelBtn*> row_buttons_;  // children of the table's viewport, top row first
};
