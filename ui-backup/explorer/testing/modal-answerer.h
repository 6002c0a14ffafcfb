// Test helper of the explorer's view tests: answers the modal dialogs (not
// sheets) that open, a save dialog or its overwrite question, in order,
// each with the next step of a script, from a timer of the GUI thread so
// that it runs inside their own loops. A step gets the dialog that is the
// application's active modal widget and acts on it.
//
// GUI thread only.
#pragma once

#include <QApplication>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace explorer_testing {

class ModalAnswerer : public QObject {
 public:
  using Step = std::function<void(QWidget*)>;

  ModalAnswerer() {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || modal == last_ || steps_.isEmpty()) return;
      last_ = modal;
      steps_.takeFirst()(modal);
    });
    timer_.start();
  }

  void add(Step step) { steps_.append(std::move(step)); }
  // Steps still waiting for a dialog.
  int pending() const { return steps_.size(); }

 private:
  QTimer timer_;
  QList<Step> steps_;
  QPointer<QWidget> last_;  // the dialog the last step was given
};

}  // namespace explorer_testing
