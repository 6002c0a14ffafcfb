// HelpWindow: the user guide. Created on first use by the controller and
// then kept; closing hides it. This form is an empty window.
#pragma once

#include <QWidget>

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  ~HelpWindow() override;
};
