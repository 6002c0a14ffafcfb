#include "ui-backup/explorer/restore-explorer.h"

#include <QBrush>
#include <QCloseEvent>
#include <QColor>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPalette>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

#include "component/quil-mask.h"
#include "component/quil-message-sheet.h"
#include "lib/log.h"
#include "ui-backup/explorer/explorer-look.h"
#include "ui-backup/explorer/explorer.h"
#include "ui-backup/explorer/timeline/time-line.h"
#include "ui-backup/explorer/version-dialog.h"
#include "ui-backup/explorer/task-queue-dialog.h"
#include "ui-backup/global-connecter.h"

// The wait, in the flags and the count:
//   idle          pending_requests_ 0, no sheet;
//   waiting       pending_requests_ > 0, the loading sheet over a translucent
//                 mask, in a local loop inside the slot that counted the
//                 first request;
//   fading out    page 1 (a picture of the body) fading, fading_ and
//                 awaiting_fade_out_end_ set; requests are counted and wait
//                 for the fade-out's end;
//   masked        the fade-out ended before the answer: mask_shown_, the
//                 loading sheet over an opaque white mask;
//   fading in     page 0 rising from opacity 0; back to idle;
//   error         error_shown_: the error sheet runs, nothing is counted.
// fade_response_arrived_ is true only while the count is 0: every request
// counted during a fade clears it, the answer that brings the count to 0
// sets it.

namespace {

using explorer_look::Px;
using explorer_look::Text;

constexpr char kLog[] = "default_component";
constexpr int kMessageSheetPlain = 2;
constexpr int kMessageSheetWait = 0;

// Lengths at 96 DPI.
constexpr int kWindowWidth = 1200;
constexpr int kWindowHeight = 700;
constexpr int kTimeLineWidth = 1160;
constexpr int kTimeLineHeight = 190;
constexpr int kTimeLineGap = 10;
constexpr int kSideMargin = 20;

const QColor kWaitMaskColour(255, 255, 255, 50);
const QColor kFadeMaskColour(255, 255, 255);

std::atomic<int> wait_timeout_ms{RestoreExplorer::kDefaultWaitTimeoutMs};

}  // namespace

void RestoreExplorer::setWaitTimeoutMs(int timeout_ms) { wait_timeout_ms = std::max(1, timeout_ms); }
int RestoreExplorer::waitTimeoutMs() { return wait_timeout_ms; }

RestoreExplorer::RestoreExplorer() : QWidget(nullptr) {
  setObjectName(QStringLiteral("RestoreExplorer"));
  main_layout_ = new QVBoxLayout(this);
  stack_ = new QStackedWidget();
  snapshot_page_ = new QWidget();
  snapshot_page_->setObjectName(QStringLiteral("snapshot_page"));
  explorer_ = new Explorer();
  time_line_ = new TimeLine(nullptr);
  time_line_->setObjectName(QStringLiteral("time_line"));
  task_queue_dialog_ = new TaskQueueDialog();
  task_queue_dialog_->setObjectName(QStringLiteral("task_queue_dialog"));
  opacity_effect_ = new QGraphicsOpacityEffect(this);
  opacity_effect_->setOpacity(1.0);  // Qt's default is 0.7
  loading_sheet_ = new QuilMessageSheet(kMessageSheetWait, Text("msg_loading"), this);
  loading_sheet_->setObjectName(QStringLiteral("loading_sheet"));
  task_queue_dialog_->hide();
  loading_sheet_->hide();

  stack_->addWidget(explorer_);
  stack_->addWidget(snapshot_page_);
  stack_->setContentsMargins(0, 0, 0, 0);
  main_layout_->addWidget(stack_);
  main_layout_->addSpacing(Px(kTimeLineGap));
  main_layout_->addWidget(time_line_);
  main_layout_->setSpacing(0);
  main_layout_->setContentsMargins(Px(kSideMargin), 0, Px(kSideMargin), 0);

  QPalette white = palette();
  white.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::white));
  setPalette(white);
  setAutoFillBackground(true);

  GlobalConnecter* hub = GlobalConnecter::getInstance();
  connect(this, &RestoreExplorer::sigLaunchControlCenterDialog, hub, &GlobalConnecter::sigLaunchControlCenterDialog);
  connect(hub, &GlobalConnecter::sigResponseBrowseVersionRequest, this, &RestoreExplorer::slotShowVersionDialog);
  connect(hub, &GlobalConnecter::sigRaiseError, this, &RestoreExplorer::slotRaiseError);
  connect(hub, &GlobalConnecter::sigInit, this, &RestoreExplorer::slotMaskRestoreExplorer);
  connect(hub, &GlobalConnecter::sigShowTaskQueue, this, &RestoreExplorer::slotShowTaskQueue);
  connect(hub, &GlobalConnecter::sigRequestBrowseVersion, this, &RestoreExplorer::slotMaskRestoreExplorer);
  connect(hub, &GlobalConnecter::sigRequestFilterChange, this, &RestoreExplorer::slotMaskRestoreExplorer);
  connect(hub, &GlobalConnecter::sigRequestPagingChange, this, &RestoreExplorer::slotMaskRestoreExplorer);
  connect(hub, &GlobalConnecter::sigRequestPathChange, this, &RestoreExplorer::slotMaskRestoreExplorer);
  connect(hub, &GlobalConnecter::sigRequestPathChangeFromTable, this, &RestoreExplorer::slotMaskRestoreExplorer);
  connect(hub, &GlobalConnecter::sigRequestShowRemovedNode, this, &RestoreExplorer::slotMaskRestoreExplorer);
  connect(hub, &GlobalConnecter::sigRequestSubfolderList, this, &RestoreExplorer::slotMaskRestoreExplorer);
  connect(hub, &GlobalConnecter::sigRequestTimeScaleChange, this, &RestoreExplorer::slotMaskRestoreExplorer);
  connect(hub, &GlobalConnecter::sigRequestSortTable, this, &RestoreExplorer::slotMaskRestoreExplorer);
  connect(hub, qOverload<QDateTime>(&GlobalConnecter::sigRequestDateTimeChange), this,
          &RestoreExplorer::slotHandleAnimation);
  connect(hub, &GlobalConnecter::sigDateSelect, this, &RestoreExplorer::slotMaskRestoreExplorer);
  connect(hub, &GlobalConnecter::sigResponseBrowseVersionRequest, this, &RestoreExplorer::slotUnMaskRestoreExplorer);
  connect(hub, &GlobalConnecter::sigResponseDateTimeChangeForExplorer, this,
          &RestoreExplorer::slotUnMaskRestoreExplorer);
  connect(hub, &GlobalConnecter::sigResponseFilterChange, this, &RestoreExplorer::slotUnMaskRestoreExplorer);
  connect(hub, &GlobalConnecter::sigResponsePathChange, this, &RestoreExplorer::slotUnMaskRestoreExplorer);
  connect(hub, &GlobalConnecter::sigResponseSubfolderRequest, this, &RestoreExplorer::slotUnMaskRestoreExplorer);

  wait_timer_.setSingleShot(true);
  connect(&wait_timer_, &QTimer::timeout, this, &RestoreExplorer::slotWaitTimedOut);

  time_line_->setFixedSize(Px(kTimeLineWidth), Px(kTimeLineHeight));
  setFixedSize(Px(kWindowWidth), Px(kWindowHeight));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowTitle(Text("app_name"));
}

RestoreExplorer::~RestoreExplorer() {
  delete version_dialog_;
  delete task_queue_dialog_;
}

QDialog* RestoreExplorer::versionDialog() const { return version_dialog_; }

void RestoreExplorer::resetView() {
  endWait();
  resetTimeLineToNow();
  clearTaskQueue();
}

void RestoreExplorer::countRequest() {
  if (pending_requests_++ == 0) wait_timer_.start(waitTimeoutMs());
}

void RestoreExplorer::slotMaskRestoreExplorer() {
  if (error_shown_) return;
  countRequest();
  if (fading_) {
    // During the fade-out its end decides; after it the opaque mask is up
    // already. Either way this answer is now the one to wait for.
    fade_response_arrived_ = false;
    return;
  }
  // One sheet for all; a sheet ended early (by a version list) is shown
  // again for the requests still out.
  if (pending_requests_ > 1 && loading_sheet_->isVisible()) return;
  runLoadingSheet(kWaitMaskColour);
}

void RestoreExplorer::slotUnMaskRestoreExplorer() {
  if (pending_requests_ <= 0) {
    // An answer no counted request asked for (a late one after an error or
    // a reset): the count never goes below 0.
    LK_LOG(Logger::L_DEBUG, kLog, "An answer without a counted request is ignored\n");
    return;
  }
  if (--pending_requests_ != 0) {
    wait_timer_.start(waitTimeoutMs());
    return;
  }
  wait_timer_.stop();
  fade_response_arrived_ = true;
  loading_sheet_->done(0);
  if (mask_shown_) {
    fadeIn(true);
    mask_shown_ = false;
    fading_ = false;
    fade_response_arrived_ = false;
  }
}

void RestoreExplorer::slotHandleAnimation() {
  if (error_shown_) return;
  if (fading_) {
    // A second change while the first one's fade-out runs or its opaque
    // mask waits: one more request; the fade goes on as it is.
    slotMaskRestoreExplorer();
    return;
  }
  countRequest();
  fade_response_arrived_ = false;
  mask_shown_ = false;
  fading_ = true;
  awaiting_fade_out_end_ = true;

  snapshot_page_->setGraphicsEffect(opacity_effect_);
  const QPixmap picture = explorer_->grab();
  QPalette palette = snapshot_page_->palette();
  palette.setBrush(QPalette::All, QPalette::Window, QBrush(picture));
  snapshot_page_->setPalette(palette);
  snapshot_page_->setAutoFillBackground(true);
  stack_->setCurrentIndex(1);
  QPropertyAnimation* fade_out = startFade(1.0, 0.0);
  connect(fade_out, &QPropertyAnimation::finished, this, &RestoreExplorer::handleFadeOutEnd);
}

void RestoreExplorer::handleFadeOutEnd() {
  awaiting_fade_out_end_ = false;
  if (!isVisible()) {
    // Closed during the fade-out: no sheet on a hidden window; the answers
    // still counted end the wait.
    endFading();
    return;
  }
  if (fade_response_arrived_ || pending_requests_ == 0) {
    fadeIn(false);
    fade_response_arrived_ = false;
    fading_ = false;
    mask_shown_ = false;
    return;
  }
  mask_shown_ = true;
  loading_sheet_->done(0);
  runLoadingSheet(kFadeMaskColour);
}

void RestoreExplorer::runLoadingSheet(const QColor& colour) {
  QuilMask::create(loading_sheet_, stack_, colour);
  loading_sheet_->exec();
}

void RestoreExplorer::fadeIn(bool refresh_header) {
  stack_->setCurrentIndex(0);
  explorer_->setGraphicsEffect(opacity_effect_);
  QPropertyAnimation* fade_in = startFade(0.0, 1.0);
  if (refresh_header) connect(fade_in, &QPropertyAnimation::finished, this, &RestoreExplorer::slotRefreshTableHeader);
}

QPropertyAnimation* RestoreExplorer::startFade(double from, double to) {
  if (fade_ != nullptr) {
    fade_->disconnect(this);
    fade_->stop();
  }
  opacity_effect_->setOpacity(from);
  auto* animation = new QPropertyAnimation(opacity_effect_, "opacity", this);
  animation->setDuration(kFadeMs);
  animation->setStartValue(from);
  animation->setEndValue(to);
  fade_ = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  return animation;
}

void RestoreExplorer::endWait() {
  pending_requests_ = 0;
  wait_timer_.stop();
  loading_sheet_->done(0);
  endFading();
}

void RestoreExplorer::endFading() {
  if (fade_ != nullptr) {
    fade_->disconnect(this);
    fade_->stop();
  }
  fading_ = false;
  awaiting_fade_out_end_ = false;
  fade_response_arrived_ = false;
  mask_shown_ = false;
  stack_->setCurrentIndex(0);
  explorer_->setGraphicsEffect(opacity_effect_);
  opacity_effect_->setOpacity(1.0);
}

void RestoreExplorer::slotRefreshTableHeader() { explorer_->refreshHeader(); }

void RestoreExplorer::slotShowTaskQueue() {
  if (task_queue_dialog_->isVisible()) return;
  task_queue_dialog_->resize(task_queue_dialog_->size());
  task_queue_dialog_->move(x() + width() / 2 - task_queue_dialog_->width() / 2,
                           y() + height() / 2 - task_queue_dialog_->height() / 2);
  task_queue_dialog_->show();
}

void RestoreExplorer::slotShowVersionDialog(VersionDataList version_data) {
  loading_sheet_->done(0);
  if (version_dialog_ == nullptr) {
    version_dialog_ = new VersionDialog(nullptr);
    version_dialog_->setObjectName(QStringLiteral("version_dialog"));
  }
  version_dialog_->setModal(true);
  version_dialog_->setWindowModality(Qt::WindowModal);
  setVersionList(version_data);
  version_dialog_->resize(version_dialog_->size());
  version_dialog_->move(x() + width() / 2 - version_dialog_->width() / 2, y() + version_dialog_->height() / 2);
  version_dialog_->show();
}

void RestoreExplorer::slotRaiseError(int error_code, QString error_msg) {
  endWait();
  if (!isVisible()) {
    // Nothing is open to close back from (a late failure of a restore the
    // user asked for before closing): a sheet on a hidden window could
    // never be answered.
    LK_LOG(Logger::L_WARNING, kLog, "An error (%d) came while the explorer was hidden: %s\n", error_code,
           error_msg.toUtf8().constData());
    return;
  }
  if (error_shown_) {
    LK_LOG(Logger::L_WARNING, kLog, "A further error (%d) while one is shown: %s\n", error_code,
           error_msg.toUtf8().constData());
    return;
  }
  LK_LOG(Logger::L_INFO, kLog, "The explorer shows an error (%d): %s\n", error_code, error_msg.toUtf8().constData());
  if (version_dialog_ != nullptr) version_dialog_->hide();
  task_queue_dialog_->hide();
  error_shown_ = true;
  {
    QuilMessageSheet sheet(kMessageSheetPlain, error_msg, this);
    sheet.setObjectName(QStringLiteral("error_sheet"));
    sheet.setPicture(QuilMessageSheet::Picture::kError);
    QuilMask::create(&sheet, window(), kWaitMaskColour);
    sheet.exec();
  }
  error_shown_ = false;
  hide();
  Q_EMIT sigLaunchControlCenterDialog();
}

void RestoreExplorer::slotWaitTimedOut() {
  LK_LOG(Logger::L_WARNING, kLog, "No answer to %d explorer request(s) within %d ms\n", pending_requests_,
         waitTimeoutMs());
  slotRaiseError(-1, Text("err_network"));
}

void RestoreExplorer::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) close();
  QWidget::keyPressEvent(event);
}

void RestoreExplorer::closeEvent(QCloseEvent* event) {
  // A fade-out still running would put its sheet on the hidden window.
  endFading();
  Q_EMIT sigLaunchControlCenterDialog();
  QWidget::closeEvent(event);
}

void RestoreExplorer::resetTimeLineToNow() { time_line_->resetToNow(); }

void RestoreExplorer::clearTaskQueue() { task_queue_dialog_->clearAllTasks(); }

void RestoreExplorer::setVersionList(const VersionDataList& version_data) {
  version_dialog_->setVersionDataList(version_data);
}
