// Controller: the restore explorer's controller, on the thread of
// ControllerThreadManager. It registers the queued types of the explorer's
// requests and responses. This form answers no request.
#pragma once

#include <QObject>

class Controller : public QObject {
  Q_OBJECT

 public:
  // Registers ServerResponse, VersionDataList, VersionData,
  // std::vector<Larkspan::Node> and the alias uint32_t.
  Controller();
  ~Controller() override;

  static void registerQueuedTypes();
};
