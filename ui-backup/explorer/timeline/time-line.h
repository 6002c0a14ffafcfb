// TimeLine: the strip at the bottom of the restore explorer with which the
// user picks the moment whose backed-up state the explorer shows. A row of
// marks, one per step of the chosen scale (minute, hour, day, week, month;
// time-marks.h), each with a bar of the changes the server counted in that
// step under the shown folder; a red cursor fixed in the middle of the
// visible band; the moment under it follows drags, the wheel, the arrow
// keys, the two scroll buttons and clicks, and the Now button jumps back to
// the present. Whenever the cursor settles the timeline asks the explorer's
// controller, through the hub, for that moment; the controller's timeline
// answers give the bars. The timeline never talks to the server.
//
// Geometry (scene coordinates, s the registry's scale): the marks stand
// side by side every trunc(13s) pixels, the first mark of every build at
// x = 0, a mark covering the times from its own up to the next mark's;
// bars grow upward from y = -1; the band (140s high, bottom at y = 0)
// always covers the visible width; the cursor stands at the scroll value
// plus half the viewport's width. A build makes 139 marks, the selected
// moment's the 71st; scrolling to either end adds 30 marks there (none to
// the right while the selected moment is in the future) and asks for the
// activity of the whole row.
//
// Requests (hub signals of the same signatures): sigInit after resetToNow
// and the Now button (from and to: the selected moment's mark -/+ 70 steps
// in seconds); sigRequestTimeScaleChange after a scale change and the
// four-argument sigRequestDateTimeChange after an extension (the first and
// the last mark); the one-argument sigRequestDateTimeChange when the cursor
// settles. Steps are timeScaleStep (2592000 for months). Failures go out as
// sigRaiseError(-1, "msg_fail_load_session" text), logged under
// "default_component".
//
// GUI thread only. The clock given at construction (the system's by
// default) is read for "now" throughout.
#pragma once

#include <QDateTime>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "lib/protocol/proto-ui/larkspan.h"
#include "ui-backup/explorer/explorer-types.h"

class CalendarBtn;
class GraphicsEventItem;
class GraphicsScene;
class GraphicsView;
class QGraphicsLineItem;
class QGraphicsRectItem;
class QuilIconButton;
class TimeLineMessage;
class TimeLineScale;

class TimeLine : public QWidget {
  Q_OBJECT

 public:
  using Clock = std::function<QDateTime()>;

  // Builds the strip with the scene still empty; `clock` gives the current
  // local time (null: the system clock). Connects its requests to the hub
  // and the hub's timeline answers to itself.
  explicit TimeLine(QWidget* parent, Clock clock = Clock());
  ~TimeLine() override;

  // Back to the present on the day scale: the timeline is rebuilt around
  // now and sigInit sent with reset_path true. The explorer calls it each
  // time its window is shown again.
  void resetToNow();

  // What the strip holds, for the explorer's tests and the benchmark.
  int scale() const { return scale_; }
  QDateTime selectedTime() const { return selected_; }
  // The marks in time order (also left to right).
  const std::deque<GraphicsEventItem*>& marks() const { return marks_; }
  // The scene x of the cursor line; -1 before the first build.
  qreal cursorX() const;
  // The distance between neighbouring marks in pixels.
  int markPitch() const { return pitch_; }
  GraphicsView* view() const { return view_; }
  GraphicsScene* scene() const { return scene_; }
  TimeLineScale* scaleSelector() const { return scale_selector_; }
  CalendarBtn* calendarButton() const { return calendar_; }
  QuilIconButton* nowButton() const { return now_button_; }
  QuilIconButton* scrollLeftButton() const { return scroll_left_; }
  QuilIconButton* scrollRightButton() const { return scroll_right_; }
  TimeLineMessage* bubble() const { return bubble_; }

 Q_SIGNALS:
  void sigRaiseError(int error_code, QString error_msg);
  void sigInit(uint64_t from, uint64_t to, uint32_t interval, bool reset_path);
  void sigRequestDateTimeChange(QDateTime datetime);
  void sigRequestDateTimeChange(QDateTime datetime, uint64_t from, uint64_t to, uint32_t interval);
  void sigRequestTimeScaleChange(QDateTime datetime, uint64_t from, uint64_t to, uint32_t interval);

 private Q_SLOTS:
  void slotTimeLineScaleChanged(int scale);
  void slotScrollLeft();
  void slotScrollRight();
  void slotBtnNowClick();
  void slotScrollbarChange(int value);
  void slotCurrentTimeChange();
  void slotMoveTo(QPoint pos);
  void slotUpdateTimeLineMessage();
  void slotHandleDateTimeChangeResponse(ServerResponse resp);
  void slotRefresh();

 private:
  QDateTime now() const;
  uint32_t step() const;
  int scaled(double length) const { return static_cast<int>(length * ui_scale_); }

  // --- the row of marks ---
  // The scene x of the mark at `index` of marks_.
  qreal markX(size_t index) const;
  // The end of mark `index` (the next mark's time), in seconds since 1970.
  qint64 markEnd(size_t index) const;
  // The mark whose span holds `seconds`, or -1.
  int markHolding(qint64 seconds) const;
  // The mark whose pixels hold the scene x `x`, or -1.
  int markAtX(qreal x) const;
  // The moment `dx` pixels right of mark `index`'s left edge.
  QDateTime timeInMark(size_t index, qreal dx) const;
  // The pixels from mark `index`'s left edge to the moment `seconds`.
  int pixelsInMark(size_t index, qint64 seconds) const;
  // Shows the marks whose time has come since they were made undrawn.
  void showArrivedMarks();
  // The moment the cursor shows, in mark `index` which holds it: the
  // selected moment while the cursor stands on its pixel, else the moment
  // of the cursor's pixel.
  QDateTime cursorTime(size_t index) const;
  GraphicsEventItem* makeMark(qint64 position, const QDateTime& time, int count, qreal height);

  // --- builds ---
  // The base line and the band; returns the first mark's time.
  QDateTime prepareScene();
  // The times of the 139 marks of a build from `first`.
  std::vector<QDateTime> buildTimes(const QDateTime& first) const;
  void buildMarks();
  // Returns createCursor's result.
  int buildMarksWithActivity(const std::vector<Larkspan::NodeActivity>& activity_list);
  // The sum of the entries of `activity_list` per mark of `times` (whose
  // last mark ends at `end`); `has_entry` tells which marks had one.
  // Entries outside every mark are logged and skipped.
  std::vector<int> mergeActivity(const std::vector<Larkspan::NodeActivity>& activity_list,
                                 const std::deque<qint64>& times, qint64 end, std::vector<bool>* has_entry) const;
  // 1, or -1 when the selected moment has no mark.
  int createCursor();
  int scrollToTime();
  int rebuild();
  void clearScene();
  void extendLeft();
  void extendRight();
  // The request after an extension, then the band over every mark.
  void afterExtension();
  void raiseLoadError();
  void showInBubble(const QDateTime& time);

  const Clock clock_;
  const double ui_scale_;
  const int pitch_;  // trunc(13s)

  QDateTime selected_;  // local time
  int scale_ = 2;
  bool follow_now_ = true;

  // The marks in time order; marks_[0] stands at x = first_position_ * pitch_.
  std::deque<GraphicsEventItem*> marks_;
  std::deque<qint64> mark_seconds_;  // their times, seconds since 1970
  qint64 first_position_ = 0;
  // Items of the scene, forgotten by clearScene (the scene deletes them).
  QGraphicsLineItem* base_line_ = nullptr;
  QGraphicsRectItem* band_ = nullptr;
  QGraphicsLineItem* cursor_ = nullptr;
  QGraphicsLineItem* left_border_ = nullptr;
  QGraphicsLineItem* right_border_ = nullptr;

  // Children.
  GraphicsScene* scene_;
  GraphicsView* view_;
  CalendarBtn* calendar_;
  QuilIconButton* now_button_;
  QuilIconButton* scroll_left_;
  QuilIconButton* scroll_right_;
  TimeLineScale* scale_selector_;
  TimeLineMessage* bubble_;
};
