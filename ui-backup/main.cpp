/*
 * Hands the command line to larkspanUiMain and exits with its result.
 */
#include "ui-backup/ui-main.h"

int main(int argc, char** argv) { return larkspanUiMain(argc, argv); }
