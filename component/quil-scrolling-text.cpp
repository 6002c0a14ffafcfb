#include "component/quil-scrolling-text.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <limits>

namespace {

constexpr int kCopies = 11;
const QString kGap = QStringLiteral("    ");

}  // namespace

QuilScrollingText::QuilScrollingText(QWidget* parent)
    : QScrollArea(parent), label_(new QLabel), animation_(new QPropertyAnimation(this)) {
  // Plain text: the widths below are those of the text as written.
  label_->setTextFormat(Qt::PlainText);
  setWidget(label_);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  animation_->setTargetObject(horizontalScrollBar());
  animation_->setPropertyName("value");
}

QuilScrollingText::QuilScrollingText(const QString& text, QWidget* parent) : QuilScrollingText(parent) {
  setText(text);
}

void QuilScrollingText::setText(const QString& text) {
  animation_->stop();
  label_->setText(text);
  label_->adjustSize();
  if (QFontMetrics(label_->font()).horizontalAdvance(text) <= width()) return;

  QString long_text = text;
  for (int i = 1; i < kCopies; ++i) long_text += kGap + text;
  label_->setText(long_text);
  label_->adjustSize();
  // The scroll bar learns the label's new width from its resize event,
  // which a hidden area receives only when shown: the end is the label's
  // overhang, taken directly.
  const int overhang = label_->width() - viewport()->width();
  animation_->setStartValue(0);
  animation_->setEndValue(qMax(horizontalScrollBar()->maximum(), overhang));
  animation_->setLoopCount(-1);
  animation_->setDuration(scrollDurationMs());
  animation_->start();
}

QString QuilScrollingText::text() const { return label_->text(); }

void QuilScrollingText::clear() {
  label_->clear();
  animation_->stop();
  horizontalScrollBar()->setValue(0);
}

bool QuilScrollingText::setSpeed(int pixels_per_second) {
  if (pixels_per_second <= 0) return false;
  speed_ = pixels_per_second;
  if (animation_->state() == QAbstractAnimation::Running) {
    animation_->stop();
    animation_->setDuration(scrollDurationMs());
    animation_->start();
  }
  return true;
}

int QuilScrollingText::speed() const { return speed_; }

int QuilScrollingText::scrollDurationMs() const {
  const qint64 text_width = QFontMetrics(label_->font()).horizontalAdvance(label_->text());
  // Only a text wider than the widget scrolls, so this is above 0. In 64
  // bits: eleven copies of a long name at a low speed pass what an int holds
  // in ms, and the animation's duration is an int.
  const qint64 duration_ms = (text_width - width()) * 1000 / speed_;
  return static_cast<int>(qBound<qint64>(1, duration_ms, std::numeric_limits<int>::max()));
}
