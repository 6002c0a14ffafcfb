/*
 * Shows progress as a fixed-size bar with a percentage label beside it. The two child widgets are
 * the only state: value() reads the bar and text() the label, so setValue has to update both.
 */
#include "ui-backup/explorer/progress-bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include "ui-backup/explorer/explorer-look.h"

namespace {

constexpr int kStyleProgress = 31;
// Lengths at 96 DPI.
constexpr int kBarWidth = 170;
constexpr int kBarHeight = 22;
constexpr int kGap = 5;

using explorer_look::Px;
using explorer_look::Style;

}  // namespace

ProgressBar::ProgressBar(QWidget* parent)
    : QWidget(parent), bar_(new QProgressBar(this)), label_(new QLabel(QStringLiteral("0%"), this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  bar_->setRange(0, 100);
  // A new QProgressBar reports -1 until a value is set; 0 agrees with the label's initial text.
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->setFixedSize(Px(kBarWidth), Px(kBarHeight));
  bar_->setStyleSheet(Style(kStyleProgress));
  label_->setFixedHeight(Px(kBarHeight));
  layout->addWidget(bar_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  layout->addSpacing(Px(kGap));
  layout->addWidget(label_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  // Takes the spare width, so the label stays next to the bar in a wide row.
  layout->addStretch(1);
}

ProgressBar::~ProgressBar() = default;

int ProgressBar::value() const { return bar_->value(); }

QString ProgressBar::text() const { return label_->text(); }

void ProgressBar::setValue(int value) {
  // QProgressBar ignores a value outside its range, while the label takes the argument as given:
  // 120 after 40 leaves value() at 40 and text() at "120%".
  bar_->setValue(value);
  label_->setText(QString::number(value) + QLatin1Char('%'));
}
