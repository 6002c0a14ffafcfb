#include "ui-backup/wizard/wizard-title-widget.h"

#include <QLabel>
#include <QVBoxLayout>

#include "component/ui-resource-manager.h"

WizardTitleWidget::WizardTitleWidget(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), title_(new QLabel(title, this)), subtitle_(new QLabel(subtitle, this)) {
  UIResourceManager* look = UIResourceManager::getInstance();
  const auto scaled = [look](int px) { return static_cast<int>(px * look->getScale()); };
  title_->setStyleSheet(look->scaleStyleSheet(QStringLiteral("QLabel { color: white; font: 18px; font-weight: bold; }")));
  subtitle_->setStyleSheet(look->scaleStyleSheet(QStringLiteral("QLabel { color: white; font: 13px; }")));
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(title);
  setAccessibleDescription(subtitle);
  auto* layout = new QVBoxLayout(this);
  layout->setAlignment(Qt::AlignVCenter);
  layout->setContentsMargins(scaled(20), 0, scaled(20), 0);
  layout->addWidget(title_);
  layout->addWidget(subtitle_);
}
