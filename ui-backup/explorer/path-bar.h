// PathBar: the restore explorer's breadcrumb. One table row of buttons:
// the computer's name (the registry's first connection), then each folder
// of the shown path, with an arrow between two segments; segment k sits in
// column 2k, the arrow after it in column 2k + 1. A click on a segment asks
// for that folder; a segment whose folder was not among its parent's
// folders at the shown moment (or that the answer's tree does not reach)
// is disabled. When the row is wider than the bar, a drop-down button at
// its left edge lists the segments scrolled out of view.
//
// The bar keeps the chain of folder nodes along the path (entry 0 the
// root, node id 0): the tree replaces it, the table appends the folder it
// opened, and a click keeps the entries up to the clicked segment and asks
// for the last one's node.
//
// Server names are shown as they are: "&" is no mnemonic here.
//
// It meets the controller only through the hub (GlobalConnecter). GUI
// thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTableWidget>

#include <cstdint>
#include <vector>

#include "lib/protocol/proto-ui/larkspan.h"
#include "ui-backup/explorer/explorer-types.h"

class BHManager;
class QPushButton;
class QSignalMapper;
class QToolButton;

class PathBar : public QTableWidget {
  Q_OBJECT

 public:
  // `registry` names the first segment (null: BHManager::getInstance());
  // it outlives the bar. Relays the bar's two signals into the hub and
  // connects the hub's answers.
  explicit PathBar(QWidget* parent = nullptr, BHManager* registry = nullptr);
  ~PathBar() override;

  // The path a segment column stands for: the segment texts from 1 up to
  // `column`'s, joined by "/"; the computer's name is never part of it.
  QString pathUpTo(int column) const;
  // The last segment's text, or "" with one segment or none.
  QString lastSegmentText() const;

  // What the bar shows, for the views around it and the tests.
  int segmentCount() const { return segment_texts_.size(); }
  QString segmentText(int k) const { return segment_texts_.value(k); }
  QPushButton* segmentButton(int k) const;
  QToolButton* overflowButton() const { return overflow_button_; }
  const std::vector<Larkspan::Node>& nodeChain() const { return node_chain_; }

 Q_SIGNALS:
  void sigRequestUnmaskNoSuchDirectory();
  void sigRequestPathChange(QString path, uint64_t node_id);

 public Q_SLOTS:
  void slotUpdateNodeList(std::vector<Larkspan::Node> node_list, bool from_table);
  void slotHandlePathChangeResponse(ServerResponse resp);
  // Navigates to the segment in column `btnID` (a mapper's click).
  void slotPathBarClicked(int btnID);

 private:
  void fillOverflowMenu(int total_width);
  QString computerName() const;

  BHManager* const registry_;  // not owned; outlives the bar

  QList<QPushButton*> buttons_;  // segment, arrow, segment, ..., segment; owned by the table's cells
  QStringList segment_texts_;    // the segments' names as the server gave them
  QToolButton* overflow_button_;
  int visible_width_ = 0;        // the row's visible width at the last rebuild
  QSignalMapper* segment_mapper_;
  QSignalMapper* menu_mapper_;
  std::vector<Larkspan::Node> node_chain_;
};
