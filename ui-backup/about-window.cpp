#include "ui-backup/about-window.h"

AboutWindow::AboutWindow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AboutWindow"));
  setWindowTitle(QStringLiteral("About"));
}

AboutWindow::~AboutWindow() = default;
