// AboutWindow: the product name, version and ownership notice. Created on
// first use by the controller and then kept; closing hides it.
#pragma once

#include <QWidget>

class AboutWindow : public QWidget {
  Q_OBJECT

 public:
  explicit AboutWindow(QWidget* parent = nullptr);
  ~AboutWindow() override;
};
