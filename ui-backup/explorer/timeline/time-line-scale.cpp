/*
 * Builds a row of marker buttons, keeps one of them selected and paints the lines between them. A
 * marker's place in buttons_ is also its scale number and its index into kScaleNames, so the three
 * must keep one order. A click and setScale both update the markers and the label, but only the
 * click path emits. The lines depend on which markers are selected, so both paths end their
 * changes with update().
 */
#include "ui-backup/explorer/timeline/time-line-scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPen>

#include "component/ui-resource-manager.h"
#include "libui/ui-string-table.h"
#include "ui-backup/explorer/circle-button.h"

namespace {

// timescale_min, timescale_hour, timescale_day, timescale_week, timescale_month
constexpr int kScaleNames[] = {241, 282, 80, 15, 96};
constexpr int kScaleNameCount = 5;
constexpr int kDay = 2;

}  // namespace

TimeLineScale::TimeLineScale(int count, QWidget* parent) : QWidget(parent), name_label_(new QLabel(this)) {
  UIResourceManager* look = UIResourceManager::getInstance();
  const double scale = look->getScale();
  const auto s = [scale](int length) { return static_cast<int>(length * scale); };
  // 26 for each marker plus 100 for the name: five markers give 230 x 50 at scale 1.
  setFixedSize(s(count * 26 + 100), s(50));
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  name_label_->setText(UiStringTable::get(kScaleNames[kDay]));
  name_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  name_label_->setStyleSheet(look->scaleStyleSheet("color: #0086E6"));
  layout->addWidget(name_label_, 2, Qt::AlignRight | Qt::AlignVCenter);
  for (int i = 0; i < count; ++i) {
    auto* button = new CircleButton(QString(), this);
    button->setFixedSize(s(26), s(26));
    // A drawn dot: named by the scale it picks.
    if (i < kScaleNameCount) {
      button->setToolTip(UiStringTable::get(kScaleNames[i]));
      button->setAccessibleName(UiStringTable::get(kScaleNames[i]));
    }
    layout->addWidget(button, 0, Qt::AlignCenter);
    connect(button, &QPushButton::clicked, this, [this, i] { slotBtnClick(i); });
    buttons_.append(button);
  }
  // Selecting directly instead of through slotBtnClick keeps sigChangeScale from being emitted
  // during construction.
  if (kDay < count) buttons_[kDay]->select();
}

void TimeLineScale::slotBtnClick(int id) {
  // The clicked marker has selected itself.
  for (int i = 0; i < buttons_.size(); ++i) {
    if (i != id) buttons_[i]->unselect();
  }
  if (id >= 0 && id < kScaleNameCount) name_label_->setText(UiStringTable::get(kScaleNames[id]));
  update();
  // Comes last, so a receiver finds the markers and the label already agreeing with the new scale.
  Q_EMIT sigChangeScale(id);
}

void TimeLineScale::setScale(int index) {
  if (buttons_.isEmpty()) {
    name_label_->setText(UiStringTable::get(kScaleNames[0]));
    return;
  }
  if (index >= buttons_.size() || index < 0) index = 0;
  for (int i = 0; i < buttons_.size(); ++i) {
    if (i == index) {
      buttons_[i]->select();
    } else {
      buttons_[i]->unselect();
    }
  }
  if (index < kScaleNameCount) name_label_->setText(UiStringTable::get(kScaleNames[index]));
  update();
}

void TimeLineScale::paintEvent(QPaintEvent* event) {
  // A single marker has nothing to be joined to, and with none buttons_[0] would not exist.
  if (buttons_.size() > 1) {
    const double scale = UIResourceManager::getInstance()->getScale();
    const auto s = [scale](int length) { return static_cast<int>(length * scale); };
    QPainter painter(this);
    painter.setPen(QPen(QColor(0, 135, 230), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const int y = buttons_[0]->geometry().center().y();
    // From each marker's right edge to the next one's left edge, pulled in
    // to meet the ring of a selected marker or the stroke of another.
    for (int i = 0; i + 1 < buttons_.size(); ++i) {
      const QRect left = buttons_[i]->geometry();
      const QRect right = buttons_[i + 1]->geometry();
      // At scale 1, a marker at x 100 is 26 wide: the line leaves an unselected one at 113, its
      // middle, and a selected one at 121.
      const int from = left.x() + left.width() - (buttons_[i]->isSelected() ? s(5) : s(13));
      const int to = right.x() + (buttons_[i + 1]->isSelected() ? s(6) : s(13));
      painter.drawLine(QPoint(from, y), QPoint(to, y));
    }
  }
  QWidget::paintEvent(event);
}
