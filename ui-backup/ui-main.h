// The whole start of larkspan-ui, from the command line to the end of the
// event loop: one instance per user and data root, the folders, the log,
// stale companions, "ui.pid", the CA bundle, the relay program, the
// language, the data upgrade, the databases, then the wizard or the
// services. main() only calls it.
//
// Exit codes: 0 when another instance already runs (it was sent
// "larkspan") or after an ordinary quit; -1 when the data upgrade failed
// and the user chose Exit, when the broken data could not be moved aside,
// or when the stored connections cannot be read. "ui.pid" is removed on
// every return after it was written.
#pragma once

// Runs on the main thread; returns the process's exit code.
int larkspanUiMain(int argc, char** argv);
