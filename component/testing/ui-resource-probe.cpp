// Builds the process's resource registry as larkspan-ui does (right after
// the QApplication, from the desktop) and prints "scale S ratio R"; the
// registry writes its scaled copies into the data folder of the layout
// this program was copied into.
#include <cstdio>

#include <QApplication>

#include "component/ui-resource-manager.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const UIResourceManager* registry = UIResourceManager::getInstance();
  std::printf("scale %g ratio %g\n", registry->getScale(), registry->getDevicePixelRatio());
  return 0;
}
