/*
 * Stacks a title, a body and a button row into one wizard page and paints the background behind
 * them. The constructor builds the layouts that the add functions and the page's own content later
 * fill. A button added as forward is also remembered, which lets the key handler click it.
 */
#include "ui-backup/wizard/wizard-page-frame.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "component/quil-button.h"
#include "component/ui-resource-manager.h"
#include "ui-backup/wizard/wizard-title-widget.h"

namespace {

// "wizard_bkg_h.png": the page, its title bar's band at the top.
constexpr int kTitleBackground = 10;

// The cast drops the fraction: 15 px at a scale of 1.5 gives 22.
int Scaled(int px) { return static_cast<int>(px * UIResourceManager::getInstance()->getScale()); }

}  // namespace

WizardPageFrame::WizardPageFrame(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), title_(new WizardTitleWidget(title, subtitle, this)) {
  setFixedSize(Scaled(620), Scaled(420));
  title_->setFixedSize(Scaled(620), Scaled(112));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(title_);
  body_ = new QVBoxLayout;
  body_->setContentsMargins(Scaled(20), Scaled(20), Scaled(20), Scaled(10));
  layout->addLayout(body_, 1);
  buttons_ = new QHBoxLayout;
  buttons_->setContentsMargins(Scaled(20), 0, Scaled(20), Scaled(20));
  buttons_->setSpacing(Scaled(10));
  // The stretch takes the row's free width, so buttons appended after it sit at the right.
  buttons_->addStretch(1);
  layout->addLayout(buttons_);
}

QPushButton* WizardPageFrame::addButton(const QString& text, bool forward) {
  auto* button = new QuilButton(text, forward ? QuilButton::kBlue : QuilButton::kGrey);
  buttons_->addWidget(button);
  // If several forward buttons are added, the last one answers the keys.
  if (forward) forward_ = button;
  return button;
}

QPushButton* WizardPageFrame::addLeadingButton(const QString& text) {
  auto* button = new QuilButton(text, QuilButton::kGrey);
  // Index 0 lies before the stretch, which keeps this button at the left.
  buttons_->insertWidget(0, button);
  return button;
}

void WizardPageFrame::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && forward_ != nullptr) {
    forward_->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void WizardPageFrame::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  const QPixmap background = UIResourceManager::getInstance()->getPixmap(kTitleBackground);
  // Without the picture the page is white, with a blue band as tall as the title widget.
  if (background.isNull()) {
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(QRect(0, 0, width(), title_->height()), QColor(0x00, 0x86, 0xE6));
  } else {
    painter.drawPixmap(rect(), background);
  }
}
