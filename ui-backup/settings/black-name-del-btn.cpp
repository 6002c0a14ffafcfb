/*
 * Wires a single icon button into a zero-margin row and relays its click, signal to signal, as
 * clickedRemove; nothing is deleted here, so the listener has to find and remove the entry.
 */
#include "ui-backup/settings/black-name-del-btn.h"

#include <QHBoxLayout>

#include "component/quil-icon-button.h"

namespace {

// "bt_del.png" and "bt_del_disable.png".
constexpr int kDeleteIcon = 26;
constexpr int kDeleteIconAtRest = 27;

}  // namespace

BlackNameDelBtn::BlackNameDelBtn(QWidget* parent) : QWidget(parent) {
  layout_ = new QHBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  button_ = new QuilIconButton(kDeleteIconAtRest);
  button_->setHoverIcon(kDeleteIcon);
  button_->setFocusPolicy(Qt::NoFocus);
  layout_->addWidget(button_, 0, Qt::AlignRight);
  connect(button_, &QuilIconButton::clicked, this, &BlackNameDelBtn::clickedRemove);
}
