// The wizard's last page (stack index 3): the summary of what Done will
// create (summarize-table.h), filled from the wizard at every show: the
// record's server and account, the destination as makeServerPath shows it
// (/home/Larkspan/Backup/PC), and the chosen folders. Done asks the wizard
// for the next page, which runs the task creation; Back returns to the
// folder page. Return and Enter act as Done. GUI thread only.
#pragma once

#include "ui-backup/wizard/wizard-page-frame.h"

class QPushButton;
class QScrollArea;
class QShowEvent;
class SummarizeTable;
class Wizard;

class FinishPage : public WizardPageFrame {
  Q_OBJECT

 public:
  explicit FinishPage(Wizard* wizard);

  QPushButton* backButton() const { return back_; }
  QPushButton* doneButton() const { return done_; }
  SummarizeTable* summary() const { return summary_; }

 Q_SIGNALS:
  void sigChangeToNextPage();
  void sigChangeToPrevPage();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Wizard* const wizard_;  // the parent
  QScrollArea* scroll_;   // child
  SummarizeTable* summary_;  // in the scroll area
  QPushButton* back_;     // child
  QPushButton* done_;     // child
};
