// MainStatusWidget: the upper area of the control center. One large status
// picture, a coloured title, a two-line detail text and three buttons
// (Version Explorer, Settings, Pause/Resume), showing one of five pages:
//
//   page         picture  title               colour   detail        button, click asks
//   up to date   20       main_status_uptodate #1CA600 last upload   Pause, pause
//   backing up   19       main_status_syncing  #0086E5 progress      Pause, pause
//   paused       21       main_status_pause    #78828C last upload   Resume, resume
//   connecting   23       main_status_connecting #0086E5 last upload Pause, pause
//   error        22       main_status_error    #FA4B4B error text    Resume, resume
//
// refresh() chooses the page: a set error path (the latest file that failed
// to back up) shows the error page whatever the status; otherwise the
// overall status code: -26 (the registry was busy) leaves everything as it
// is, -1 connecting, 0 and 3 up to date, 1, 2 and 5 paused, 4 backing up,
// anything else the error page. A new widget shows the up-to-date page.
//
// The detail texts are HTML built from the numbered UI texts; every file
// name in them is escaped after it is elided, so a name holding "<" or "&"
// shows as it is. Lengths are designed at 96 DPI and multiplied by the
// resource registry's scale (truncated).
//
// The widget talks to the rest of the GUI through the hub (GlobalConnecter):
// its buttons relay to sigPauseClicked, sigResumeClicked, sigSettingClicked
// and sigOpenExplorerClicked; the hub's sigUpdateErrorPath and
// sigShowExplorerBtn reach its slots.
//
// GUI thread only. A page change is logged at DEBUG under
// "main_status_debug" with the page's title and plain detail text.
#pragma once

#include <QString>
#include <QWidget>

#include "ui-backup/status-sources.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QuilButton;

class MainStatusWidget : public QWidget {
  Q_OBJECT

 public:
  enum Page { kUpToDate, kBackingUp, kPaused, kConnecting, kError };

  // Builds the widget and shows the up-to-date page. `sources` must
  // outlive it.
  explicit MainStatusWidget(QWidget* parent, StatusSources sources = StatusSources::ofProcess());
  ~MainStatusWidget() override;

  // Chooses and shows the page (see above).
  void refresh();

  // The text builders of the pages.
  // The newest history row's time, "yyyy-MM-dd hh:mm:ss" local time; "--"
  // when there is no row or the query fails.
  QString lastBackupTimeText();
  // The unfinished-file count, as an unsigned decimal number.
  QString unfinishedCountText();
  // The file name of the lowest transfer key, elided in the middle to what
  // the detail line leaves beside "Backing up %1", measured in bold; plain
  // text (not escaped). Empty without a transfer.
  QString currentFileText();
  // "(<size>/s)" of the summed transfer rates, or empty below 11 bytes/s.
  QString transferSpeedText();
  // The first connection's error, or its first failing task's, as text.
  QString errorCodeText();
  // err_backup_fail for the error path's file name fitted into the detail
  // label: the prefix, the bold (escaped) name and the suffix, each elided
  // right where the width runs out. Empty (and logged) when the text does
  // not split in exactly two around "%1".
  QString elidedErrorText();

  // For tests and the benchmark.
  Page page() const { return page_; }
  bool pauseOnClick() const { return pauseOnClick_; }
  const QString& errorPath() const { return errorPath_; }
  QLabel* pictureLabel() const { return picture_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* detailLabel() const { return detail_; }
  QuilButton* pauseButton() const { return pauseButton_; }
  QuilButton* settingsButton() const { return settingsButton_; }
  QuilButton* explorerButton() const { return explorerButton_; }

 public Q_SLOTS:
  // sigPauseClicked when the button reads Pause, sigResumeClicked else.
  void slotPauseClicked();
  // Stores `path` as the error path (empty clears it), then refresh().
  void slotUpdateErrorPath(QString path);
  void slotShowExplorerBtn(bool show);

 Q_SIGNALS:
  void sigPauseClicked();
  void sigResumeClicked();

 private:
  void showUpToDate();
  void showBackingUp();
  void showPaused();
  void showConnecting();
  void showError();
  // Sets picture, title (text and colour), detail and tool tip, and the
  // pause/resume button; logs a change of page or text.
  void showPage(Page page, int pixmap_id, const QString& title, const char* colour, const QString& detail,
                const QString& tool_tip, bool pause_on_click);
  QString lastUploadBlock();
  QString progressBlock();

  const StatusSources sources_;

  // Children (owned by their Qt parents).
  QHBoxLayout* topRow_;
  QVBoxLayout* textColumn_;
  QLabel* picture_;
  QLabel* title_;
  QLabel* detail_;
  QHBoxLayout* buttonRow_;
  QuilButton* pauseButton_;
  QuilButton* settingsButton_;
  QuilButton* explorerButton_;

  Page page_ = kUpToDate;
  bool pauseOnClick_ = false;
  QString errorPath_;
  int shownPixmap_ = -1;  // the picture id on the label
  QString shownColour_;   // the title colour its style sheet sets
  QString logged_;        // the last page text logged
};

// "<span style="font-size: Npx; font-weight: bold|normal; ">" + text +
// "</span>", N = trunc(12 x scale). `text` is put in as it is.
QString wrapInSpan(const QString& text, bool bold);
// "<div style="line-height: Npx; ">" + text + "</div>", N = trunc(20 x scale).
QString wrapInLineHeightDiv(const QString& text);
