// OpenSSL's own clean-up at process exit, turned off for programs whose Qt
// threads use OpenSSL.
//
// At exit OpenSSL frees the state it keeps for every thread. QThread::wait
// (and so a thread pool's waitForDone, which a QCoreApplication runs as it
// ends) returns as soon as the thread's run() is over, before the system
// runs that thread's destructors of thread-local data: a thread that
// OpenSSL served may still be freeing its state while the main thread's
// clean-up frees the same blocks, a double free at exit. Without the
// clean-up, the system takes the memory back with the process.
//
// Call it first thing in main, before anything else calls OpenSSL: the
// first initialisation decides whether the clean-up is registered.
#pragma once

namespace larkspan {

void SkipOpenSslCleanupAtExit();

}  // namespace larkspan
