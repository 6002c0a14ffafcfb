#include "component/tab-widget.h"

#include <QLabel>
#include <QVBoxLayout>

#include "component/ui-resource-manager.h"

namespace {

// The system has no such font here; Qt substitutes its own, so sizes are
// what the substitute measures.
const QString kTabFontFamily = QStringLiteral("verdana");
const QString kUnselectedColor = QStringLiteral("#505A64");
const QString kSelectedColor = QStringLiteral("#0086E5");

int Scaled(int pixels) { return static_cast<int>(pixels * UIResourceManager::getInstance()->getScale()); }

QString TabStyle(const QString& color, bool first) {
  return QStringLiteral(
             "QLabel { border: 1px solid #D7E1EB; border-top: none; border-bottom: none; %1"
             "color: %2; font-size: 12px; }\n"
             "QLabel:hover { color: #78828C; }\n")
      .arg(first ? QString() : QStringLiteral("border-left: none; "), color);
}

}  // namespace

TabWidget::TabWidget(const QString& text, QWidget* parent, bool first)
    : QWidget(parent),
      text_label_(new QLabel(text, this)),
      first_(first),
      under_label_(new QLabel(this)),
      layout_(new QVBoxLayout(this)) {
  text_label_->setFixedHeight(Scaled(28));
  text_label_->setMinimumWidth(Scaled(76));
  text_label_->setAlignment(Qt::AlignCenter);
  text_label_->adjustSize();
  // The 24 pixels of air around the name are not scaled.
  text_label_->setFixedWidth(text_label_->width() + 24);
  setTextColor(kUnselectedColor);

  under_label_->setMinimumWidth(Scaled(100));
  under_label_->setFixedHeight(Scaled(12));

  layout_->setSpacing(0);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->addWidget(text_label_);
  layout_->addWidget(under_label_);
  setFixedHeight(Scaled(40));
}

void TabWidget::setSelected() {
  setFontWeight(QFont::Bold);
  setTextColor(kSelectedColor);
}

void TabWidget::setUnselected() {
  setFontWeight(QFont::Normal);
  setTextColor(kUnselectedColor);
}

void TabWidget::setTextColor(const QString& color) {
  text_label_->setStyleSheet(UIResourceManager::getInstance()->scaleStyleSheet(TabStyle(color, first_)));
}

void TabWidget::setLabelFont(const QFont& font) { text_label_->setFont(font); }

void TabWidget::setFontWeight(int weight) {
  // The point size stays the style's (font-size in the sheet).
  QFont font = text_label_->font();
  font.setFamily(kTabFontFamily);
  font.setWeight(weight);
  text_label_->setFont(font);
}
