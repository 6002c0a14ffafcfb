// larkspan-connect: the connection relay program (client/punchd/punchd-main.h).
#include "client/punchd/punchd-main.h"

int main(int argc, char** argv) { return punchd::PunchdMain(argc, const_cast<const char**>(argv)); }
