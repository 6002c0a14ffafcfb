/*
 * Shows the backup state as one of five pages in a single widget: a picture, a coloured title, a
 * two-line detail text and a row of buttons. refresh() picks the page from a pending error path or
 * else the overall status code; the page's method builds its detail from the status, history,
 * transfer and registry sources, and showPage() puts everything on the labels. showPage() also
 * records whether the shared pause button pauses or resumes, which slotPauseClicked() reads later.
 * Clicks leave through GlobalConnecter, and error paths arrive from it. Nothing here polls: the
 * page changes only when refresh() or slotUpdateErrorPath() is called.
 */
#include "ui-backup/main-status-widget.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <cstdint>

#include "component/quil-button.h"
#include "component/ui-helpers.h"
#include "component/ui-resource-manager.h"
#include "gui-data/history-db.h"
#include "lib/log.h"
#include "libui/bh-manager.h"
#include "libui/ui-string-table.h"
#include "ui-backup/global-connecter.h"

namespace {

constexpr char kComponent[] = "main_status_debug";

// The overall status codes the pages stand for (SystemStatusCache).
constexpr int kStatusBusy = -26;
constexpr int kStatusConnecting = -1;

// Pictures of the pages.
constexpr int kPixmapBackingUp = 19;
constexpr int kPixmapUpToDate = 20;
constexpr int kPixmapPaused = 21;
constexpr int kPixmapError = 22;
constexpr int kPixmapConnecting = 23;

// Lengths at 96 DPI.
constexpr int kDetailWidth = 400;
constexpr int kButtonSpacing = 10;
constexpr int kTitleToButtons = 8;
constexpr int kPictureSpacing = 40;
// Matches the 12px in the style sheet of detail_. Names are measured with that label's font but
// drawn in spans of this size, so changing one without the other makes the elided widths wrong.
constexpr int kSpanFontSize = 12;
constexpr int kDetailLineHeight = 20;
// The weight the bold file name is measured in (QFont::Bold).
constexpr int kBoldWeight = 75;
// Below this summed rate (bytes per second) no speed shows.
constexpr double kMinShownRate = 11;

QString UiText(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

double Scale() { return UIResourceManager::getInstance()->getScale(); }
// Cuts the fraction off rather than rounding: a length of 10 at scale 1.25 gives 12.
int Px(int length) { return static_cast<int>(length * Scale()); }
QString Scaled(const QString& sheet) { return UIResourceManager::getInstance()->scaleStyleSheet(sheet); }

QString Unmapped(int code) { return QStringLiteral("un mappped error code: ") + QString::number(code); }

// Covers connection codes only. The same number means something else in TaskErrorText(): -9 is a
// refused IP address here and an unmounted share there, so a code must go to the table of the call
// that returned it.
QString ConnectionErrorText(int code) {
  switch (code) {
    case -12: return UiText("err_user_info_unavailable");
    case -11: return UiText("err_user_privilege");
    case -10: return UiText("err_bhmdisable");
    case -9: return UiText("err_ip_not_allowed");
    case -8: return UiText("err_ssl_change");
    case -7: return UiText("err_ssl_verify_fail");
    case -6: return UiText("err_auth");
    case -5: return UiText("err_bh_change");
    case -4: return UiText("err_proto");
    case -3: return UiText("err_version_client");
    case -2: return UiText("err_version_server");
    default: return Unmapped(code);
  }
}

// Codes without a case of their own, such as -7 and -8, fall through to Unmapped(), whose text
// ends up on the error page with the number in it.
QString TaskErrorText(int code) {
  switch (code) {
    case -15: return UiText("err_user_home_disabled");
    case -14: return UiText("msg_share_quotafull");
    case -13:
    case -1: return UiText("wizard_share_nonexist_sync_folder_warning");
    case -12: return UiText("err_sync_direction_mismatch");
    case -11: return UiText("err_init_failed");
    case -10: return UiText("err_syncfolder_not_mounted");
    case -9: return UiText("err_share_not_mounted");
    case -6: return UiText("err_local_sync_folder_miss");
    case -5:
    case -4: return UiText("err_diskfull");
    case -3: return UiText("err_quotafull");
    case -2: return UiText("err_share_perm");
    default: return Unmapped(code);
  }
}

// What a label shows of an HTML text, on one line.
QString PlainText(const QString& html) {
  QString text = QTextDocumentFragment::fromHtml(html).toPlainText();
  for (QChar line_break : {QChar('\n'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)}) {
    text.replace(line_break, QLatin1Char(' '));
  }
  return text;
}

// Takes the font by value, so the label's own font keeps its weight.
QFont BoldOf(QFont font) {
  font.setWeight(kBoldWeight);
  return font;
}

}  // namespace

// The text goes in as HTML, unescaped, which is what lets a bold span sit inside a normal one.
// Callers must therefore escape file names first. The size is already scaled here (12 becomes 18px
// at scale 1.5), so the result must not go through Scaled() again.
QString wrapInSpan(const QString& text, bool bold) {
  const QByteArray open = QByteArray("<span style=\"font-size: ") + QByteArray::number(Px(kSpanFontSize)) +
                          "px; font-weight: " + (bold ? "bold" : "normal") + "; \">";
  return QString::fromUtf8(open + text.toUtf8() + "</span>");
}

QString wrapInLineHeightDiv(const QString& text) {
  return QStringLiteral("<div style=\"line-height: ") + QString::number(Px(kDetailLineHeight)) +
         QStringLiteral("px; \">") + text + QStringLiteral("</div>");
}

MainStatusWidget::MainStatusWidget(QWidget* parent, StatusSources sources)
    : QWidget(parent),
      sources_(std::move(sources)),
      topRow_(new QHBoxLayout(this)),
      textColumn_(new QVBoxLayout()),
      picture_(new QLabel(this)),
      title_(new QLabel(this)),
      detail_(new QLabel(this)),
      buttonRow_(new QHBoxLayout()),
      pauseButton_(new QuilButton(UiText("btn_pause"), QuilButton::kGrey)),
      settingsButton_(new QuilButton(UiText("btn_settings"), QuilButton::kGrey)),
      explorerButton_(new QuilButton(UiText("btn_open_explorer"), QuilButton::kBlue)) {
  picture_->setPixmap(UIResourceManager::getInstance()->getPixmap(kPixmapBackingUp));
  // Has to name the picture just set: showPage() skips loading when the ids are equal, so a
  // mismatch would leave the wrong picture in place.
  shownPixmap_ = kPixmapBackingUp;
  title_->setText(QStringLiteral("--"));
  // A QLabel takes no focus by default; this lets the title be reached with Tab as well as with a
  // click.
  title_->setFocusPolicy(Qt::StrongFocus);
  detail_->setText(QStringLiteral("--"));
  detail_->setToolTip(QString());
  detail_->setWordWrap(false);
  detail_->setFocusPolicy(Qt::StrongFocus);
  // The same width that currentFileText() and elidedErrorText() cut their text to. With word wrap
  // off, a longer line would be clipped instead of continuing below.
  detail_->setFixedWidth(Px(kDetailWidth));
  detail_->setStyleSheet(Scaled(QStringLiteral("QLabel { color: #505A64; font-size: 12px; }")));
  // The eliding measures with the label's own font, which its style sheet
  // sets only once it is polished.
  detail_->ensurePolished();
  explorerButton_->setFocusPolicy(Qt::NoFocus);

  buttonRow_->setContentsMargins(0, 0, 0, 0);
  buttonRow_->setSpacing(Px(kButtonSpacing));
  buttonRow_->setAlignment(Qt::AlignLeft);
  buttonRow_->addWidget(explorerButton_);
  buttonRow_->addWidget(settingsButton_);
  buttonRow_->addWidget(pauseButton_);

  textColumn_->setAlignment(Qt::AlignVCenter);
  textColumn_->setContentsMargins(0, 0, 0, 0);
  textColumn_->setSpacing(0);
  textColumn_->addWidget(title_);
  textColumn_->addWidget(detail_);
  textColumn_->addSpacing(Px(kTitleToButtons));
  textColumn_->addLayout(buttonRow_);

  topRow_->setAlignment(Qt::AlignLeft);
  topRow_->setContentsMargins(0, 0, 0, 0);
  topRow_->setSpacing(0);
  topRow_->addSpacing(Px(kPictureSpacing));
  topRow_->addWidget(picture_);
  topRow_->addSpacing(Px(kPictureSpacing));
  // The buttons and the inner layouts were created without a parent; joining the top row, which is
  // installed on this widget, gives them one and with it their owner.
  topRow_->addLayout(textColumn_);

  GlobalConnecter* hub = GlobalConnecter::getInstance();
  // Unlike the other two buttons, this one goes through a slot of the widget, since its meaning
  // depends on the page shown.
  connect(pauseButton_, &QPushButton::clicked, this, &MainStatusWidget::slotPauseClicked);
  connect(settingsButton_, &QPushButton::clicked, hub, &GlobalConnecter::sigSettingClicked);
  connect(explorerButton_, &QPushButton::clicked, hub, &GlobalConnecter::sigOpenExplorerClicked);
  connect(this, &MainStatusWidget::sigPauseClicked, hub, &GlobalConnecter::sigPauseClicked);
  connect(this, &MainStatusWidget::sigResumeClicked, hub, &GlobalConnecter::sigResumeClicked);
  connect(hub, &GlobalConnecter::sigUpdateErrorPath, this, &MainStatusWidget::slotUpdateErrorPath);
  connect(hub, &GlobalConnecter::sigShowExplorerBtn, this, &MainStatusWidget::slotShowExplorerBtn);

  // Gives the widget a complete page before the first refresh(). It queries the history, so that
  // source must already be usable during construction.
  showUpToDate();
}

MainStatusWidget::~MainStatusWidget() = default;

void MainStatusWidget::refresh() {
  // An error path outranks every status code, the busy one included, and holds the error page
  // until slotUpdateErrorPath() delivers an empty path.
  if (!errorPath_.isEmpty()) {
    showError();
    return;
  }
  const int status = sources_.status->getStatus();
  switch (status) {
    // Keeps whatever page is showing, with its texts as they were.
    case kStatusBusy:
      return;
    case kStatusConnecting:
      showConnecting();
      return;
    case 0:
    case 3:
      showUpToDate();
      return;
    case 1:
    case 2:
    case 5:
      showPaused();
      return;
    case 4:
      showBackingUp();
      return;
    // Any other code, for example 6 or -2, counts as an error. The code itself is not passed on:
    // errorCodeText() looks up the reason in the registry.
    default:
      showError();
      return;
  }
}

void MainStatusWidget::slotPauseClicked() {
  if (pauseOnClick_) {
    Q_EMIT sigPauseClicked();
  } else {
    Q_EMIT sigResumeClicked();
  }
}

void MainStatusWidget::slotUpdateErrorPath(QString path) {
  errorPath_ = path;
  refresh();
}

void MainStatusWidget::slotShowExplorerBtn(bool show) { explorerButton_->setVisible(show); }

void MainStatusWidget::showUpToDate() {
  showPage(kUpToDate, kPixmapUpToDate, UiText("main_status_uptodate"), "#1CA600", lastUploadBlock(), QString(), true);
}

void MainStatusWidget::showBackingUp() {
  showPage(kBackingUp, kPixmapBackingUp, UiText("main_status_syncing"), "#0086E5", progressBlock(), QString(), true);
}

void MainStatusWidget::showPaused() {
  showPage(kPaused, kPixmapPaused, UiText("main_status_pause"), "#78828C", lastUploadBlock(), QString(), false);
}

void MainStatusWidget::showConnecting() {
  showPage(kConnecting, kPixmapConnecting, UiText("main_status_connecting"), "#0086E5", lastUploadBlock(), QString(),
           true);
}

void MainStatusWidget::showError() {
  QString detail;
  QString tool_tip;
  if (!errorPath_.isEmpty()) {
    detail = elidedErrorText();
    const QString name = QFileInfo(errorPath_).fileName();
    // The tooltip carries the full file name, which the detail line may have cut.
    tool_tip = UiText("err_backup_fail").arg(wrapInSpan(name.toHtmlEscaped(), true));
  } else {
    const QString text = errorCodeText();
    detail = wrapInLineHeightDiv(text);
    tool_tip = text;
  }
  showPage(kError, kPixmapError, UiText("main_status_error"), "#FA4B4B", detail, tool_tip, false);
}

void MainStatusWidget::showPage(Page page, int pixmap_id, const QString& title, const char* colour,
                                const QString& detail, const QString& tool_tip, bool pause_on_click) {
  // The picture is read from disk and a style sheet repolishes the label:
  // both only when the page changes, not at every refresh.
  if (pixmap_id != shownPixmap_) {
    picture_->setPixmap(UIResourceManager::getInstance()->getPixmap(pixmap_id));
    shownPixmap_ = pixmap_id;
  }
  const QString title_style = QString::fromLatin1(colour);
  if (title_style != shownColour_) {
    title_->setStyleSheet(Scaled(QStringLiteral("QLabel { font-size: 30px; color: %1; }").arg(title_style)));
    shownColour_ = title_style;
  }
  title_->setText(Scaled(QStringLiteral("<div style='line-height: 30px;'>%1</div>").arg(title)));
  detail_->setText(detail);
  detail_->setToolTip(tool_tip);
  // Set together with the button's caption, so that a click does what the button says.
  pauseOnClick_ = pause_on_click;
  pauseButton_->setText(UiText(pause_on_click ? "btn_pause" : "btn_resume"));
  page_ = page;

  // Tested first because PlainText() parses HTML, which is wasted work when debug logging is off.
  // Comparing with the last logged text keeps repeated refreshes of an unchanged page out of the
  // log.
  if (Logger::IsEnabled(Logger::L_DEBUG, kComponent)) {
    const QString shown = title + " | " + PlainText(detail);
    if (shown != logged_) {
      logged_ = shown;
      LK_LOG(Logger::L_DEBUG, kComponent, "status page: %s\n", shown.toUtf8().constData());
    }
  }
}

QString MainStatusWidget::lastUploadBlock() {
  return wrapInLineHeightDiv(wrapInSpan(UiText("main_desc_last_upload"), false) + QStringLiteral("<br>") +
                             wrapInSpan(lastBackupTimeText(), false));
}

QString MainStatusWidget::progressBlock() {
  // A task added or resumed that the engine has not reported on yet: no
  // count to tell, and nothing done to call completed.
  if (sources_.status->isPreparing()) {
    return wrapInLineHeightDiv(wrapInSpan(UiText("main_queue_preparing"), false) + QStringLiteral("<br>"));
  }
  QString text = wrapInSpan(UiText("main_desc_processing_count").arg(wrapInSpan(unfinishedCountText(), true)), false);
  text += transferSpeedText();
  text += QStringLiteral("<br>");
  const QString file = currentFileText();
  if (!file.isEmpty()) {
    text += wrapInSpan(UiText("main_desc_processing_file").arg(wrapInSpan(file.toHtmlEscaped(), true)), false);
  }
  return wrapInLineHeightDiv(text);
}

QString MainStatusWidget::lastBackupTimeText() {
  // The newest row is the newest upload. Grouped by path, the listing
  // would stand for an edited file by its first row, with its older time.
  HistoryFilter filter;
  filter.offset = 0;
  filter.limit = 1;
  QList<HistoryEntry> rows;
  // A failed query leaves the list empty: the time shows as unknown.
  (void)sources_.history->getFileEntryList(filter, &rows);
  if (rows.isEmpty()) return QStringLiteral("--");
  // The stored seconds since the epoch are shown in local time, on a 24-hour clock.
  return QDateTime::fromSecsSinceEpoch(rows.first().update_time).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString MainStatusWidget::unfinishedCountText() {
  return QString::number(static_cast<uint32_t>(sources_.status->getUnfinished()));
}

QString MainStatusWidget::currentFileText() {
  const WorkerInfoMap transfers = sources_.transfers();
  if (transfers.empty()) return QString();
  // Several files may be in transfer, but only the first in the map's order is named. The name is
  // returned unescaped, and progressBlock() escapes it after the cut.
  const QString name = QFileInfo(QString::fromUtf8(transfers.begin()->first.second.c_str())).fileName();
  const QFontMetrics normal(detail_->font());
  // Filling the template with an empty string measures all the text around the name. If that takes
  // 80 pixels at scale 1, the name gets 400 - 80 = 320.
  const int prefix_width = normal.horizontalAdvance(UiText("main_desc_processing_file").arg(QString()));
  const QFontMetrics bold(BoldOf(detail_->font()));
  return bold.elidedText(name, Qt::ElideMiddle, Px(kDetailWidth) - prefix_width);
}

QString MainStatusWidget::transferSpeedText() {
  double rate = 0;
  // Sums over all transfers before comparing: two at 6 each give 12 and are shown, while a single
  // one at 10 is not.
  for (const auto& [key, info] : sources_.transfers()) rate += info.bit_rate;
  if (rate < kMinShownRate) return QString();
  return QStringLiteral("(") + formatByteSize(rate) + QStringLiteral("/s)");
}

QString MainStatusWidget::errorCodeText() {
  QList<ConnectionEntry> connections;
  sources_.registry->getConnectionEntryList(&connections);
  if (connections.isEmpty()) return UiText("err_abnormal");
  const uint64_t conn_id = connections.first().conn_info.conn_id;
  // Starts at 0, meaning no error, so a lookup that leaves it untouched falls through to the
  // tasks.
  int code = 0;
  sources_.registry->getConnectionErr(conn_id, &code);
  if (code != 0) return ConnectionErrorText(code);
  QList<SessionInfo> tasks;
  (void)sources_.registry->getSessionListByConnection(conn_id, &tasks);
  // The first task with an error decides. With task codes 0, -3 and -9 the page shows the quota
  // text for -3.
  for (const SessionInfo& task : tasks) {
    int task_code = 0;
    sources_.registry->getSessionErr(task.id, &task_code);
    if (task_code != 0) return TaskErrorText(task_code);
  }
  return UiText("err_abnormal");
}

QString MainStatusWidget::elidedErrorText() {
  const QString name = QFileInfo(errorPath_).fileName();
  // Keeping empty parts matters for a translation that starts or ends with the placeholder: it
  // still yields two parts, one of them empty. A text with no placeholder gives one part and one
  // with two gives three, and both end in an empty detail line.
  const QStringList parts = UiText("err_backup_fail").split(QStringLiteral("%1"), Qt::KeepEmptyParts, Qt::CaseSensitive);
  if (parts.size() != 2) {
    LK_LOG(Logger::L_ERR, kComponent, "Elide string failed for backup fail %s\n", name.toUtf8().constData());
    return QString();
  }
  const QString& prefix = parts[0];
  const QString& suffix = parts[1];
  const QFont normal_font = detail_->font();
  const QFontMetrics normal(normal_font);
  const QFontMetrics bold(BoldOf(normal_font));
  const int width = Px(kDetailWidth);
  const int prefix_width = normal.horizontalAdvance(prefix);
  const int suffix_width = normal.horizontalAdvance(suffix);
  const int name_width = bold.horizontalAdvance(name);
  // The name is escaped only once it is cut to its width: escaping first
  // would measure "&amp;" and could cut an entity in half.
  if (width < prefix_width) return normal.elidedText(prefix, Qt::ElideRight, width);
  // Room is given to the prefix first, then the name, then the suffix. With a width of 400, a
  // prefix of 100 and a name of 350, the name is cut to 300 and the suffix dropped.
  if (width < prefix_width + name_width) {
    return prefix + wrapInSpan(bold.elidedText(name, Qt::ElideRight, width - prefix_width).toHtmlEscaped(), true);
  }
  const QString shown_name = wrapInSpan(name.toHtmlEscaped(), true);
  // With a prefix of 100, a name of 250 and a suffix of 80, the total of 430 exceeds 400, so only
  // the suffix is cut, to 50. An exact fit is shown whole.
  if (width < prefix_width + name_width + suffix_width) {
    return prefix + shown_name + normal.elidedText(suffix, Qt::ElideRight, width - prefix_width - name_width);
  }
  return prefix + shown_name + suffix;
}
