/*
 * Keeps a row of time marks in a graphics scene and slides it under a cursor held at the middle of
 * the viewport, so choosing a moment means moving the horizontal scroll bar. marks_ and
 * mark_seconds_ run in parallel, in time order, and first_position_ ties their indexes to scene x.
 * The bar's valueChanged lengthens the row at its ends, which requests activity, and moves the
 * cursor and band along. Answers fill the bars of the present marks or, when they come from the
 * calendar, rebuild the row. Builds block the bar's signals, because the slots use pointers to
 * scene items.
 */
#include "ui-backup/explorer/timeline/time-line.h"

#include <QBrush>
#include <QCoreApplication>
#include <QResizeEvent>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QPen>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>

#include "component/quil-icon-button.h"
#include "component/ui-resource-manager.h"
#include "lib/log.h"
#include "libui/ui-string-table.h"
#include "ui-backup/explorer/inner-shadow-effect.h"
#include "ui-backup/explorer/timeline/calendar-btn.h"
#include "ui-backup/explorer/timeline/graphics-event-item.h"
#include "ui-backup/explorer/timeline/graphics-scene.h"
#include "ui-backup/explorer/timeline/graphics-view.h"
#include "ui-backup/explorer/timeline/time-line-message.h"
#include "ui-backup/explorer/timeline/time-line-scale.h"
#include "ui-backup/explorer/timeline/time-marks.h"
#include "ui-backup/global-connecter.h"

namespace {

constexpr char kLog[] = "default_component";
constexpr int kTextLoadFailed = 240;  // msg_fail_load_session
constexpr int kTextNow = 302;         // btn_now
constexpr int kTextCalendar = 38;     // accessible_calendar
// The strip's scroll buttons go back and on in time.
constexpr int kTextEarlier = 261;     // btn_back
constexpr int kTextLater = 129;       // btn_next
constexpr int kCalendarImage = 32;
constexpr int kNowImage = 71;
constexpr int kNowHoverImage = 72;
constexpr int kScrollLeftImage = 64;
constexpr int kScrollLeftHoverImage = 65;
constexpr int kScrollRightImage = 66;
constexpr int kScrollRightHoverImage = 67;
constexpr int kScaleCount = 5;
constexpr int kDayScale = 2;

constexpr int kBuildMarks = 139;    // marks of a build
// The selected moment's mark therefore gets index 70 in a fresh build, with 68 of the 139 marks
// after it.
constexpr int kMarksBefore = 70;    // marks before the selected moment's
constexpr int kExtensionMarks = 30;
constexpr int kWindowSteps = 70;    // sigInit's window either side, in steps
constexpr double kMarkWidth = 13;   // at scale 1
constexpr double kMarkHeight = 50;
constexpr double kFullBar = 51;
constexpr double kBandWidth = 1160;
constexpr double kBandHeight = 140;

const char kBubbleFormat[] = "yyyy.MM.dd hh:mm";
const char kLogFormat[] = "yyyy-MM-dd hh:mm:ss";

// Returns a temporary: constData() on it is valid only until the end of the calling statement, so
// use it inside the log call itself.
QByteArray LogTime(const QDateTime& t) { return t.toLocalTime().toString(kLogFormat).toUtf8(); }

// A moment in seconds for a request: the protocol's moments are unsigned.
uint64_t RequestSeconds(qint64 seconds) { return seconds < 0 ? 0 : static_cast<uint64_t>(seconds); }

// An activity entry's moment: the protocol's 32-bit seconds, unsigned.
qint64 EntrySeconds(const Larkspan::NodeActivity& entry) {
  // The step through uint32_t keeps late moments positive: a field holding -1 gives 4294967295,
  // not a second before 1970.
  return static_cast<qint64>(static_cast<uint32_t>(entry.timestamp));
}

}  // namespace

// now() reads clock_ and pitch_ reads ui_scale_, so the class must declare those two sources
// first: members are initialised in declaration order, not in the order of this list. pitch_ is
// whole pixels (13 * 1.25 = 16.25 gives 16) and at least 1, because the pixel and time conversions
// divide by it. No marks are built here; until the first build the row is empty, and the extending
// methods return early on that.
TimeLine::TimeLine(QWidget* parent, Clock clock)
    : QWidget(parent),
      clock_(std::move(clock)),
      ui_scale_(UIResourceManager::getInstance()->getScale()),
      pitch_(std::max(1, static_cast<int>(kMarkWidth * ui_scale_))),
      selected_(now()) {
  UIResourceManager* look = UIResourceManager::getInstance();
  scene_ = new GraphicsScene(this);
  scene_->setBackgroundBrush(Qt::white);
  // Every answer changes the height of every mark, which an index of the
  // items' places would be rebuilt for, item by item; a strip of a few
  // thousand marks is walked faster than that.
  scene_->setItemIndexMethod(QGraphicsScene::NoIndex);
  view_ = new GraphicsView(scene_, this);
  view_->setGeometry(0, 0, scaled(1180), scaled(190));
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setAlignment(Qt::AlignTop);
  view_->setStyleSheet(look->scaleStyleSheet("border: none;"));
  view_->setFrameShape(QFrame::NoFrame);
  // Lays the viewport and the scroll bar out now: a build before the strip
  // is first shown (the explorer may reset a hidden window) needs the
  // viewport's real width for the cursor and the scroll range.
  QResizeEvent laid_out(view_->size(), QSize());
  // sendEvent delivers before it returns, so an event on the stack is enough.
  QCoreApplication::sendEvent(view_, &laid_out);

  calendar_ = new CalendarBtn(kCalendarImage, this);
  calendar_->move(scaled(6), scaled(6));
  now_button_ = new QuilIconButton(kNowImage);
  now_button_->setParent(this);
  now_button_->setHoverIcon(kNowHoverImage);
  now_button_->setToolTip(UiStringTable::get(kTextNow));
  now_button_->setAccessibleName(UiStringTable::get(kTextNow));
  calendar_->setToolTip(UiStringTable::get(kTextCalendar));
  calendar_->setAccessibleName(UiStringTable::get(kTextCalendar));
  now_button_->setGeometry(scaled(44), scaled(6), scaled(32), scaled(32));
  scroll_left_ = new QuilIconButton(kScrollLeftImage);
  scroll_left_->setParent(this);
  scroll_left_->setHoverIcon(kScrollLeftHoverImage);
  scroll_left_->setToolTip(UiStringTable::get(kTextEarlier));
  scroll_left_->setAccessibleName(UiStringTable::get(kTextEarlier));
  scroll_left_->setGeometry(scaled(80), scaled(6), scaled(32), scaled(32));
  scroll_right_ = new QuilIconButton(kScrollRightImage);
  scroll_right_->setParent(this);
  scroll_right_->setHoverIcon(kScrollRightHoverImage);
  scroll_right_->setToolTip(UiStringTable::get(kTextLater));
  scroll_right_->setAccessibleName(UiStringTable::get(kTextLater));
  scroll_right_->setGeometry(scaled(110), scaled(6), scaled(32), scaled(32));
  scale_ = kDayScale;
  scale_selector_ = new TimeLineScale(kScaleCount, this);
  scale_selector_->move(scaled(934), scaled(-5));
  bubble_ = new TimeLineMessage(now().toString(kBubbleFormat), this);
  bubble_->setGeometry(scaled(520), 0, scaled(140), scaled(37));
  bubble_->setFixedSize(scaled(140), scaled(37));
  // A one-shot request: the next scrollToTime that finds the selected mark puts the present under
  // the cursor and clears the flag.
  follow_now_ = true;

  setFixedHeight(scaled(190));
  setContentsMargins(scaled(10), 0, scaled(10), 0);
  calendar_->applyIconSize();
  calendar_->adjustSize();

  connect(scale_selector_, &TimeLineScale::sigChangeScale, this, &TimeLine::slotTimeLineScaleChanged);
  connect(scroll_left_, &QToolButton::clicked, this, &TimeLine::slotScrollLeft);
  connect(scroll_right_, &QToolButton::clicked, this, &TimeLine::slotScrollRight);
  connect(now_button_, &QToolButton::clicked, this, &TimeLine::slotBtnNowClick);
  connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TimeLine::slotScrollbarChange);
  connect(view_, &GraphicsView::sigTimeChange, this, &TimeLine::slotCurrentTimeChange);
  connect(view_, &GraphicsView::sigMouseClick, this, &TimeLine::slotMoveTo);
  connect(view_, &GraphicsView::sigCursorMove, this, &TimeLine::slotUpdateTimeLineMessage);

  GlobalConnecter* hub = GlobalConnecter::getInstance();
  using DateOnly = void (TimeLine::*)(QDateTime);
  using DateWindow = void (TimeLine::*)(QDateTime, uint64_t, uint64_t, uint32_t);
  using HubDateOnly = void (GlobalConnecter::*)(QDateTime);
  using HubDateWindow = void (GlobalConnecter::*)(QDateTime, uint64_t, uint64_t, uint32_t);
  // Requests leave through the hub and the answers return through it, so this widget never calls
  // the code that serves them. The casts below pick one overload each of sigRequestDateTimeChange,
  // which exists with and without a time window.
  connect(this, &TimeLine::sigRaiseError, hub, &GlobalConnecter::sigRaiseError);
  connect(this, &TimeLine::sigInit, hub, &GlobalConnecter::sigInit);
  connect(this, static_cast<DateOnly>(&TimeLine::sigRequestDateTimeChange), hub,
          static_cast<HubDateOnly>(&GlobalConnecter::sigRequestDateTimeChange));
  connect(this, static_cast<DateWindow>(&TimeLine::sigRequestDateTimeChange), hub,
          static_cast<HubDateWindow>(&GlobalConnecter::sigRequestDateTimeChange));
  connect(this, &TimeLine::sigRequestTimeScaleChange, hub, &GlobalConnecter::sigRequestTimeScaleChange);
  connect(hub, &GlobalConnecter::sigResponseDateTimeChangeForTimeLine, this,
          &TimeLine::slotHandleDateTimeChangeResponse);
}

TimeLine::~TimeLine() {
  // The scene, the first child, goes first: its end resets the view's
  // scroll range, whose valueChanged must not reach marks already deleted.
  view_->horizontalScrollBar()->disconnect(this);
  view_->disconnect(this);
  clearScene();
}

// An empty clock_ means the system's time. Whatever the clock's zone, the result is local time.
QDateTime TimeLine::now() const { return (clock_ ? clock_() : QDateTime::currentDateTime()).toLocalTime(); }

uint32_t TimeLine::step() const { return timeline::timeScaleStep(scale_); }

// -1 stands for "no cursor" but is also a possible scene x: once the row has grown to the left, a
// mark lies there. Callers that look up the mark under the cursor therefore test cursor_ as well.
qreal TimeLine::cursorX() const { return cursor_ != nullptr ? cursor_->line().x1() : -1; }

// ---- the row of marks ----

qreal TimeLine::markX(size_t index) const {
  // Positions are fixed when a mark is made and may be negative: with first_position_ -30 and a
  // pitch of 13, index 0 lies at x -390. Growing the row to the left thus moves no existing mark.
  return static_cast<qreal>((first_position_ + static_cast<qint64>(index)) * pitch_);
}

// The end is exclusive, being the next mark's start. The last mark has no neighbour, so its end is
// computed from the scale. The index must be a valid one.
qint64 TimeLine::markEnd(size_t index) const {
  if (index + 1 < mark_seconds_.size()) return mark_seconds_[index + 1];
  return timeline::addMarks(marks_[index]->dateTime(), scale_, 1).toSecsSinceEpoch();
}

// Finds the first mark that starts after the moment and steps back one. With starts 100, 200 and
// 300, second 200 gives index 1, since a start belongs to its own mark. An empty row, a moment
// before the first mark or one at or past the last mark's end gives -1.
int TimeLine::markHolding(qint64 seconds) const {
  if (mark_seconds_.empty()) return -1;
  const auto after = std::upper_bound(mark_seconds_.begin(), mark_seconds_.end(), seconds);
  if (after == mark_seconds_.begin()) return -1;
  const size_t index = static_cast<size_t>(after - mark_seconds_.begin()) - 1;
  return seconds < markEnd(index) ? static_cast<int>(index) : -1;
}

int TimeLine::markAtX(qreal x) const {
  // floor, because x can be negative: with a pitch of 13, x -5 belongs to position -1, while a
  // plain cast would give 0.
  const qint64 position = static_cast<qint64>(std::floor(x / pitch_));
  const qint64 index = position - first_position_;
  if (index < 0 || index >= static_cast<qint64>(marks_.size())) return -1;
  return static_cast<int>(index);
}

QDateTime TimeLine::timeInMark(size_t index, qreal dx) const {
  // Linear over the mark's own span: a day the clocks change has 23 or 25
  // hours and a month 28 to 31 days, so the step's length would run past
  // the mark or stop short of its end.
  const qint64 length = markEnd(index) - mark_seconds_[index];
  // For a 25-hour day (90000 s) and a pitch of 13, dx 6 gives 6 * 90000 / 13 = 41538 s after the
  // mark's start.
  const qint64 seconds = mark_seconds_[index] + static_cast<qint64>(dx * static_cast<double>(length) / pitch_);
  return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
}

// The opposite conversion to timeInMark, cut to whole pixels: noon in a 24-hour day with a pitch
// of 13 is 6.5, so 6. A mark without length gives 0 instead of a division by zero.
int TimeLine::pixelsInMark(size_t index, qint64 seconds) const {
  const qint64 length = markEnd(index) - mark_seconds_[index];
  if (length <= 0) return 0;
  return static_cast<int>(static_cast<double>(pitch_) * static_cast<double>(seconds - mark_seconds_[index]) /
                          static_cast<double>(length));
}

// The scene owns the returned item and deletes it in clear(), so a pointer kept in marks_ must not
// outlive that call; clearScene empties both together.
GraphicsEventItem* TimeLine::makeMark(qint64 position, const QDateTime& time, int count, qreal height) {
  auto* mark = new GraphicsEventItem(QRectF(static_cast<qreal>(position * pitch_), -1, kMarkWidth * ui_scale_, height),
                                     time, scale_, count, timeline::isMajorMark(time, scale_));
  // The strip ends at the present: a mark that starts later is kept for the
  // row's arithmetic, undrawn, until its time comes (showArrivedMarks).
  mark->setVisible(time <= now());
  scene_->addItem(mark);
  return mark;
}

// Walks back from the newest mark and stops at the first visible one. Times ascend along the row,
// so the marks before that one have arrived already, and a call normally touches just the hidden
// tail.
void TimeLine::showArrivedMarks() {
  const QDateTime current = now();
  for (auto it = marks_.rbegin(); it != marks_.rend(); ++it) {
    GraphicsEventItem* mark = *it;
    if (mark->isVisible()) break;
    if (mark->dateTime() <= current) mark->setVisible(true);
  }
}

// ---- builds ----

QDateTime TimeLine::prepareScene() {
  // The pen is fully transparent: the line draws nothing, but it counts in itemsBoundingRect, from
  // which the scene's rectangle is taken.
  base_line_ = scene_->addLine(0, -1, static_cast<qreal>(pitch_) * kBuildMarks, -1, QPen(QColor(0, 0, 0, 0)));
  band_ = scene_->addRect(0, -scaled(kBandHeight), scaled(kBandWidth), scaled(kBandHeight), QPen(QColor(217, 222, 227)),
                          QBrush(QColor(230, 245, 255)));
  // The item owns its effect and deletes it with itself at clearScene.
  band_->setGraphicsEffect(new InnerShadowEffect(nullptr));
  return timeline::addMarks(timeline::roundDateTime(selected_, scale_), scale_, -kMarksBefore);
}

std::vector<QDateTime> TimeLine::buildTimes(const QDateTime& first) const {
  std::vector<QDateTime> times;
  times.reserve(kBuildMarks);
  for (int i = 0; i < kBuildMarks; ++i) times.push_back(timeline::addMarks(first, scale_, i));
  return times;
}

// Makes the row without activity: counts are 0 and heights equal until an answer arrives. Index
// and position coincide here because first_position_ is 0.
void TimeLine::buildMarks() {
  const QDateTime first = prepareScene();
  first_position_ = 0;
  qint64 position = 0;
  for (const QDateTime& t : buildTimes(first)) {
    marks_.push_back(makeMark(position++, t, 0, scaled(kMarkHeight)));
    mark_seconds_.push_back(t.toSecsSinceEpoch());
  }
  // Hidden future marks count in this rectangle too, so the scroll range covers the whole row and
  // not just its drawn part.
  scene_->setSceneRect(scene_->itemsBoundingRect());
}

// The times must ascend, and end is the exclusive end of the last mark. With starts 100 and 200
// and end 300, entries of 3 at 250 and 4 at 210 give the second mark 7, while one at 300 is logged
// and skipped. has_entry keeps a mark reported with no changes apart from one not reported at all,
// which the returned counts alone cannot show.
std::vector<int> TimeLine::mergeActivity(const std::vector<Larkspan::NodeActivity>& activity_list,
                                         const std::deque<qint64>& times, qint64 end,
                                         std::vector<bool>* has_entry) const {
  // Each entry goes into the mark whose span holds it, whatever its order
  // and however many fall into one mark (a month holds one or two of the
  // 30-day steps the requests ask for); one that fits no mark stops none of
  // the others.
  std::vector<int64_t> sums(times.size(), 0);
  has_entry->assign(times.size(), false);
  for (const Larkspan::NodeActivity& entry : activity_list) {
    const qint64 seconds = EntrySeconds(entry);
    const auto after = std::upper_bound(times.begin(), times.end(), seconds);
    // With no times at all, begin equals end and the first test skips each entry, so the index
    // below is never taken from an empty row.
    if (after == times.begin() || seconds >= end) {
      LK_LOG(Logger::L_INFO, kLog, "Cannot find datetime %s\n",
             LogTime(QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime)).constData());
      continue;
    }
    const size_t index = static_cast<size_t>(after - times.begin()) - 1;
    (*has_entry)[index] = true;
    // A count below zero is no count of changes.
    if (entry.activity_count > 0) sums[index] += entry.activity_count;
  }
  std::vector<int> counts;
  counts.reserve(sums.size());
  // Sums are kept in 64 bits and capped here, so many large entries in one mark cannot wrap to a
  // negative count.
  for (int64_t sum : sums) counts.push_back(static_cast<int>(std::min<int64_t>(sum, INT_MAX)));
  return counts;
}

int TimeLine::buildMarksWithActivity(const std::vector<Larkspan::NodeActivity>& activity_list) {
  const QDateTime first = prepareScene();
  const std::vector<QDateTime> times = buildTimes(first);
  std::deque<qint64> seconds;
  for (const QDateTime& t : times) seconds.push_back(t.toSecsSinceEpoch());
  std::vector<bool> has_entry;
  const std::vector<int> counts =
      mergeActivity(activity_list, seconds, timeline::addMarks(times.back(), scale_, 1).toSecsSinceEpoch(), &has_entry);
  const double full = kFullBar * ui_scale_;
  first_position_ = 0;
  for (size_t i = 0; i < times.size(); ++i) {
    const int c = counts[i];
    // At scale 1 the full bar is 51: no entry gives 51, an entry of 0 gives 1, 7 gives 8, and 80
    // is cut to 51. The minimum below then lifts small bars that do have changes.
    qreal height = !has_entry[i] ? static_cast<int>(full) : static_cast<int>(std::min(c + ui_scale_, full));
    // A bar of one or two changes would be a line of a pixel or two.
    if (has_entry[i] && c > 0) {
      height = std::max(height, static_cast<qreal>(static_cast<int>(GraphicsEventItem::kMinBarHeight * ui_scale_)));
    }
    marks_.push_back(makeMark(static_cast<qint64>(i), times[i], has_entry[i] ? c : 0, height));
    mark_seconds_.push_back(seconds[i]);
  }
  scene_->setSceneRect(scene_->itemsBoundingRect());
  return createCursor();
}

// Returns 1 on success and -1 when no mark holds the selected moment. An existing cursor ends the
// call without any scrolling, so a build has to go through clearScene first.
int TimeLine::createCursor() {
  if (cursor_ != nullptr) return 1;
  // The cursor starts where it belongs for a bar value of 0; scrollToTime measures from there, and
  // slotScrollbarChange uses the same half width.
  const qreal half = view_->viewport()->width() / 2;
  QPen cursor_pen(QColor(250, 75, 75), 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
  cursor_ = scene_->addLine(half, -scaled(103), half, -scaled(2), cursor_pen);
  const QPen border_pen(QColor(217, 222, 227));
  left_border_ = scene_->addLine(0, -scaled(kBandHeight), 0, 0, border_pen);
  right_border_ = scene_->addLine(scaled(kBandWidth - 1), -scaled(kBandHeight), scaled(kBandWidth - 1), 0, border_pen);
  cursor_->show();
  left_border_->show();
  right_border_->show();
  if (scrollToTime() < 0) return -1;
  scene_->update();
  return 1;
}

int TimeLine::scrollToTime() {
  const int index = markHolding(selected_.toSecsSinceEpoch());
  if (index < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to find %s in timeline\n",
           LogTime(timeline::roundDateTime(selected_, scale_)).constData());
    raiseLoadError();
    return -1;
  }
  qint64 target = selected_.toSecsSinceEpoch();
  // The mark was looked up for selected_, and the present is read again only for the pixel offset
  // and the bubble.
  if (follow_now_) {
    const QDateTime current = now();
    showInBubble(current);
    target = current.toSecsSinceEpoch();
    follow_now_ = false;
  } else {
    showInBubble(selected_);
  }
  const int pixels = pixelsInMark(static_cast<size_t>(index), target);
  // Example: mark 70 at x 910, a cursor at 590 and noon at 6 pixels give 910 - 590 + 6 = 326. The
  // cursor then moves to 326 + 590 = 916, six pixels into the mark.
  const int h = static_cast<int>(markX(static_cast<size_t>(index)) - cursorX() + pixels);
  QScrollBar* bar = view_->horizontalScrollBar();
  // valueChanged exactly once, even when the bar already stands at h.
  bar->blockSignals(true);
  bar->setValue(h - 1);
  // This also lifts the block that a build has set. It has to: the valueChanged from the next line
  // is what takes the cursor, band and borders from their starting places to the visible window.
  // The failure path above returns with the block still on, so the builds unblock the bar
  // themselves.
  bar->blockSignals(false);
  bar->setValue(h);
  return 1;
}

int TimeLine::rebuild() {
  QScrollBar* bar = view_->horizontalScrollBar();
  // Deleting and adding items changes the scroll range and with it perhaps the value. Without the
  // block, slotScrollbarChange would run on deleted items or extend a half-built row.
  bar->blockSignals(true);
  clearScene();
  buildMarks();
  const int r = createCursor();
  bar->blockSignals(false);
  if (r > 0) slotRefresh();
  return r;
}

// Call it only with the bar's signals blocked or disconnected. The scene deletes its items first,
// and until the lines below have run the members still point at them. The nulls matter afterwards
// as well: createCursor and slotScrollbarChange test them.
void TimeLine::clearScene() {
  scene_->clear();
  marks_.clear();
  mark_seconds_.clear();
  first_position_ = 0;
  base_line_ = nullptr;
  band_ = nullptr;
  cursor_ = nullptr;
  left_border_ = nullptr;
  right_border_ = nullptr;
}

void TimeLine::extendLeft() {
  QScrollBar* bar = view_->horizontalScrollBar();
  // Grows only when the bar stands at its very start. The larger scene rectangle then lowers the
  // minimum, so the same value no longer counts as the start.
  if (marks_.empty() || bar->value() != bar->minimum()) return;
  for (int i = 0; i < kExtensionMarks; ++i) {
    const QDateTime t = timeline::addMarks(marks_.front()->dateTime(), scale_, -1);
    // Lowered before the mark is made, so the new front mark takes the position that index 0 now
    // stands for.
    --first_position_;
    marks_.push_front(makeMark(first_position_, t, 0, scaled(kMarkHeight)));
    mark_seconds_.push_front(t.toSecsSinceEpoch());
  }
  afterExtension();
}

void TimeLine::extendRight() {
  QScrollBar* bar = view_->horizontalScrollBar();
  // A selected moment later than the present also stops the growth, so the row does not run on
  // into the future.
  if (marks_.empty() || selected_ > now() || bar->value() != bar->maximum()) return;
  for (int i = 0; i < kExtensionMarks; ++i) {
    const QDateTime t = timeline::addMarks(marks_.back()->dateTime(), scale_, 1);
    // size() is read before the push and is therefore the new mark's index: after one extension to
    // the left, -30 + 169 gives position 139, right after the last one.
    marks_.push_back(makeMark(first_position_ + static_cast<qint64>(marks_.size()), t, 0, scaled(kMarkHeight)));
    mark_seconds_.push_back(t.toSecsSinceEpoch());
  }
  afterExtension();
}

void TimeLine::afterExtension() {
  const qreal left = markX(0);
  const qreal right = markX(marks_.size() - 1) + pitch_;
  if (base_line_ != nullptr) base_line_->setLine(left, -1, right, -1);
  // Items added later are stacked above their elders, so without this the new marks would cover
  // the cursor.
  if (cursor_ != nullptr) cursor_->setZValue(1);
  // Asks for the whole row, not just the new marks, because the answer first resets the activity
  // of each mark present. The window's upper end is the start of the last mark.
  Q_EMIT sigRequestDateTimeChange(selected_, RequestSeconds(mark_seconds_.front()),
                                  RequestSeconds(mark_seconds_.back()), step());
  if (band_ != nullptr) band_->setRect(left, -scaled(kBandHeight), right - left, scaled(kBandHeight));
  scene_->setSceneRect(scene_->itemsBoundingRect());
}

void TimeLine::raiseLoadError() { Q_EMIT sigRaiseError(-1, UiStringTable::get(kTextLoadFailed)); }

void TimeLine::showInBubble(const QDateTime& time) { bubble_->setText(time.toString(kBubbleFormat)); }

// ---- slots ----

void TimeLine::slotScrollbarChange(int value) {
  // The row grows before anything is moved: an extension stretches the band over the full row, and
  // the setRect below brings it back to the visible window.
  extendLeft();
  extendRight();
  // The cursor, band and borders are scene items and would scroll away with the marks; moving them
  // by the bar's value makes them stand still on screen.
  const qreal x = value + view_->viewport()->width() / 2;
  if (cursor_ != nullptr) cursor_->setLine(x, -scaled(103), x, -scaled(2));
  if (band_ != nullptr) band_->setRect(value, -scaled(kBandHeight), scaled(kBandWidth), scaled(kBandHeight));
  if (left_border_ != nullptr) left_border_->setLine(value, -scaled(kBandHeight), value, 0);
  if (right_border_ != nullptr) {
    right_border_->setLine(value + scaled(kBandWidth - 1), -scaled(kBandHeight), value + scaled(kBandWidth - 1), 0);
  }
  slotRefresh();
}

// Turns the place of the cursor into the selected moment and announces it. Callers scroll first:
// setValue runs slotScrollbarChange before it returns, so the cursor read here has already moved.
void TimeLine::slotCurrentTimeChange() {
  const int index = markAtX(cursorX());
  if (cursor_ == nullptr || index < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to load timeline item\n");
    raiseLoadError();
    return;
  }
  const QDateTime t = cursorTime(static_cast<size_t>(index));
  const QDateTime current = now();
  if (current < t) {
    // Past the present: the cursor snaps back to now.
    const int now_index = markHolding(current.toSecsSinceEpoch());
    if (now_index < 0) {
      LK_LOG(Logger::L_INFO, kLog, "No mark holds the current time %s\n", LogTime(current).constData());
      return;
    }
    QScrollBar* bar = view_->horizontalScrollBar();
    // The new value is worked out before setValue runs, while cursorX() still matches the bar's
    // old value.
    bar->setValue(bar->value() + static_cast<int>(markX(static_cast<size_t>(now_index)) - cursorX()) +
                  pixelsInMark(static_cast<size_t>(now_index), current.toSecsSinceEpoch()));
    selected_ = current;
    showInBubble(current);
    Q_EMIT sigRequestDateTimeChange(current);
    return;
  }
  selected_ = t;
  showInBubble(t);
  Q_EMIT sigRequestDateTimeChange(t);
}

void TimeLine::slotMoveTo(QPoint pos) {
  const QPointF at = view_->mapToScene(pos);
  const int index = markAtX(at.x());
  if (cursor_ == nullptr || index < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to load timeline item\n");
    raiseLoadError();
    return;
  }
  // A mark that has not started is ignored without an error. A click later than now inside the
  // current mark passes, and slotCurrentTimeChange snaps it back.
  if (marks_[static_cast<size_t>(index)]->dateTime() > now()) return;
  QScrollBar* bar = view_->horizontalScrollBar();
  // Scrolls by the distance from cursor to click: with the bar at 326 and the cursor at 916, a
  // click at x 1000 moves the bar to 410 and brings 1000 under the cursor.
  bar->setValue(bar->value() + static_cast<int>(at.x() - cursorX()));
  slotCurrentTimeChange();
}

// Only previews the moment in the bubble: selected_ stays as it was and nothing is requested until
// slotCurrentTimeChange runs.
void TimeLine::slotUpdateTimeLineMessage() {
  const int index = markAtX(cursorX());
  if (cursor_ == nullptr || index < 0) return;
  showInBubble(cursorTime(static_cast<size_t>(index)));
}

QDateTime TimeLine::cursorTime(size_t index) const {
  // A pixel spans seconds (nearly five minutes on the hour scale): the
  // line still standing on the pixel of the selected moment shows that
  // moment, as the bubble and the listing do, not the pixel's first second.
  const int selected_index = markHolding(selected_.toSecsSinceEpoch());
  // With a pitch of 13, 10:07 on the hour scale lies on pixel 1, whose own time is 276 s, or
  // 10:04:36. Without this test, a click that moves nothing would change the selection to that.
  if (selected_index == static_cast<int>(index) &&
      static_cast<int>(cursorX() - markX(index)) == pixelsInMark(index, selected_.toSecsSinceEpoch())) {
    return selected_;
  }
  return timeInMark(index, cursorX() - markX(index));
}

void TimeLine::slotScrollLeft() {
  QScrollBar* bar = view_->horizontalScrollBar();
  // One click moves by one mark's width, so the step in time follows the current scale.
  bar->setValue(bar->value() - pitch_);
  slotCurrentTimeChange();
}

void TimeLine::slotScrollRight() {
  QScrollBar* bar = view_->horizontalScrollBar();
  bar->setValue(bar->value() + pitch_);
  slotCurrentTimeChange();
}

void TimeLine::slotBtnNowClick() {
  selected_ = now();
  follow_now_ = true;
  (void)rebuild();
  const qint64 rounded = timeline::roundDateTime(selected_, scale_).toSecsSinceEpoch();
  // Widened before the product, and signed, so that the subtraction below can go under zero and be
  // cut to 0 by RequestSeconds instead of wrapping.
  const qint64 window = static_cast<qint64>(kWindowSteps) * step();
  Q_EMIT sigInit(RequestSeconds(rounded - window), RequestSeconds(rounded + window), step(), false);
}

void TimeLine::resetToNow() {
  selected_ = now();
  scale_ = kDayScale;
  // setScale emits nothing, so slotTimeLineScaleChanged does not run and the row is built just
  // once, by the rebuild below.
  scale_selector_->setScale(kDayScale);
  follow_now_ = true;
  (void)rebuild();
  const qint64 rounded = timeline::roundDateTime(selected_, scale_).toSecsSinceEpoch();
  const qint64 window = static_cast<qint64>(kWindowSteps) * step();
  Q_EMIT sigInit(RequestSeconds(rounded - window), RequestSeconds(rounded + window), step(), true);
}

void TimeLine::slotTimeLineScaleChanged(int scale) {
  QScrollBar* bar = view_->horizontalScrollBar();
  bar->blockSignals(true);
  // Must precede buildMarks, which takes rounding and spacing from scale_. selected_ is kept, so
  // the same moment returns under the cursor at the new scale.
  scale_ = scale;
  showInBubble(selected_);
  clearScene();
  buildMarks();
  // On failure the error has already been raised, and no activity is requested for this row.
  if (createCursor() < 0) {
    bar->blockSignals(false);
    return;
  }
  slotRefresh();
  Q_EMIT sigRequestTimeScaleChange(selected_, RequestSeconds(mark_seconds_.front()),
                                   RequestSeconds(mark_seconds_.back()), step());
  bar->blockSignals(false);
}

void TimeLine::slotHandleDateTimeChangeResponse(ServerResponse resp) {
  if (resp.from_calendar) {
    QScrollBar* bar = view_->horizontalScrollBar();
    bar->blockSignals(true);
    clearScene();
    // An answer without a valid time rebuilds around the moment already selected and leaves
    // follow_now_ alone.
    if (resp.time.isValid()) {
      selected_ = resp.time.toLocalTime();
      // The chosen day, not the present, goes under the cursor.
      follow_now_ = false;
    }
    const int r = buildMarksWithActivity(resp.activity_list);
    bar->blockSignals(false);
    if (r > 0) slotRefresh();
    return;
  }
  // The answer replaces the old activity: without the reset, a mark it does not mention would keep
  // its earlier count.
  for (GraphicsEventItem* mark : marks_) mark->resetActivity();
  std::vector<bool> has_entry;
  const std::vector<int> counts = mergeActivity(resp.activity_list, mark_seconds_,
                                                marks_.empty() ? 0 : markEnd(marks_.size() - 1), &has_entry);
  for (size_t i = 0; i < marks_.size(); ++i) {
    if (has_entry[i]) marks_[i]->setActivityCount(counts[i]);
  }
  slotRefresh();
}

// Marks whose time has come are shown here and not by a timer, so they appear with the next
// scroll, build or answer.
void TimeLine::slotRefresh() {
  showArrivedMarks();
  view_->viewport()->update();
}
