// larkspan-daemon: the engine. Everything it does lives in the engine
// library; see client/core/daemon-entry.h.
#include "client/core/daemon-entry.h"

int main(int argc, char** argv) { return LarkspanDaemonMain(argc, argv); }
