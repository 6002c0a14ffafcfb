// larkspan-updater: finds, downloads and hands over a newer client
// (updater-main.h).
#include "updater/updater-main.h"

int main(int argc, char** argv) { return larkspanUpdaterMain(argc, argv); }
