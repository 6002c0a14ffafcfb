/*
 * Mouse clicks and Space both end in the button's clicked signal, which is relayed as the header's
 * own; no open or closed state is kept here, so the arrow changes only when the owner calls
 * setExpanded.
 */
#include "ui-backup/expanded-header.h"

#include <QHBoxLayout>
#include <QKeyEvent>

#include "component/quil-icon-button.h"
#include "component/ui-resource-manager.h"

namespace {

constexpr int kPixmapExpanded = 24;
constexpr int kPixmapCollapsed = 25;

}  // namespace

ExpandedHeader::ExpandedHeader(QWidget* parent)
    : QWidget(parent), button_(new QuilIconButton(kPixmapExpanded)), layout_(new QHBoxLayout(this)) {
  button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // Without focus of its own, the button cannot take key presses away from keyPressEvent below.
  button_->setFocusPolicy(Qt::NoFocus);
  UIResourceManager* look = UIResourceManager::getInstance();
  button_->setStyleSheet(look->scaleStyleSheet(
      QStringLiteral("QToolButton {\n\tcolor: #6B95B2;\n\tfont-size: 12px;\n\tfont-weight: bold;\n\tpadding: 0px;"
                     "\n\tborder: none;\n\toutline: none;\n}\nQToolButton:pressed {\n\tpadding: 0px;\n}\n")));
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  layout_->setAlignment(Qt::AlignLeft);
  // The button was created without a parent; this makes the header its parent, which then deletes
  // it.
  layout_->addWidget(button_);
  connect(button_, &QToolButton::clicked, this, &ExpandedHeader::clicked);
}

ExpandedHeader::~ExpandedHeader() = default;

void ExpandedHeader::setExpanded(bool expanded) { button_->setIcon(expanded ? kPixmapExpanded : kPixmapCollapsed); }

void ExpandedHeader::setText(const QString& text) { button_->setText(text); }

void ExpandedHeader::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    button_->click();
    return;
  }
  // The base class ignores the key, so it travels on to the parent widget.
  QWidget::keyPressEvent(event);
}
