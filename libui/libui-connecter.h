// LibUIConnecter: the signal hub of larkspan-ui's engine link. Every share
// monitor's end of a listing pass is re-emitted here as sigListViewDone(),
// so a window can follow the passes of all connections without knowing
// them. Built on first use (a function-local static), destroyed at exit;
// the GUI makes it on the main thread at start-up, where it lives.
#pragma once

#include <QObject>

class LibUIConnecter : public QObject {
  Q_OBJECT

 public:
  static LibUIConnecter* instance();

 Q_SIGNALS:
  void sigListViewDone();

 private:
  LibUIConnecter() = default;
};
