/*
 * Caps the label's maximum height anew after each resize.
 */
#include "component/message-label.h"

#include <QResizeEvent>

void MessageLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  setMaximumHeight(heightForWidth(width()));
}
