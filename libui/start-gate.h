// The steps of larkspan-ui's start that run beside its first window, and
// where the threads that need one wait for it. Start-up holds a step
// before it sets it going (`holdStartStep`, on the main thread, before any
// thread that waits exists) and marks it done from whatever thread did it
// (`finishStartStep`); `waitForStartStep` returns once the step is done,
// and at once for a step that was never held (a test's or a tool's process
// that writes its files before it goes on).
//
// The steps, in the order start-up finishes them:
//  - kCaBundleWritten: the trusted CA bundle (data/certs.pem) is written,
//    on a thread of its own; the TLS client channels and the help window
//    read it;
//  - kRelayStarted: the relay program was started after it (or was found
//    missing); the engine's configuration names the relay's port.
//
// Thread-safe: any thread may wait or finish; the state is under one
// cat::ThreadConditionalMutex.
#pragma once

enum class StartStep { kCaBundleWritten, kRelayStarted };

// Marks `step` as still to come. Main thread, before any waiter runs.
void holdStartStep(StartStep step);
// Marks `step` done and lets its waiters go. Any thread; a second call
// changes nothing.
void finishStartStep(StartStep step);
// Returns once `step` is done, or at once when it is not held. Never call
// it for a step whose finishing needs the calling thread.
void waitForStartStep(StartStep step);

// waitForStartStep(kCaBundleWritten), in the form Channel::SetVerifyCAWait
// takes.
void waitForCaBundle();
