// AboutWindow: the product name with its full version and the ownership
// notice, opened from the tray's About entry. The controller makes it
// once, without a parent, on the first request, and keeps it; OK and the
// close button only hide it. Not modal.
//
// GUI thread only.
#pragma once

#include <QMessageBox>

class AboutWindow : public QMessageBox {
  Q_OBJECT

 public:
  // The client's version: 4.2.8, build 4421.
  static constexpr int kMajor = 4;
  static constexpr int kMinor = 2;
  static constexpr int kPatch = 8;
  static constexpr int kBuild = 4421;

  explicit AboutWindow(QWidget* parent = nullptr);
  ~AboutWindow() override;
};
