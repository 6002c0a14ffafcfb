// The engine's dispatch table: which main handler takes a pulled event.
//
// The pipeline frame (worker-pipeline.h) runs whatever table it is given;
// this one names every handler family of the engine, so it sits above them
// all. Tests give the frame tables of their own and fall back to this one
// for the events they do not script.
#pragma once

#include "client/core/event-scheduler.h"
#include "client/core/handlers/event-handler.h"
#include "client/core/handlers/worker-pipeline.h"
#include "client/event/event-handle.h"

// A server add or modify goes to the current download handler above this
// server build, to the older variant up to it.
inline constexpr int kLastBuildOfOldDownload = 3111;

// The event's main handler (the caller owns it), or null when its type has
// none; `server_build` is the server's build number.
EventHandler* NewMainHandler(const EventHandle& event, int server_build);

// The scheduler's hooks for the engine, over NewMainHandler.
EventScheduler::Hooks EngineWorkerPipelineHooks();
