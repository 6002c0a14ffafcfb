#include "ui-backup/help-window.h"

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QStringLiteral("Help"));
}

HelpWindow::~HelpWindow() = default;
