// Fatal precondition with a formatted message and an explicit condition
// text, for the event loop and the pipeline framework.
//
// LK_ASSERT (lib/log.h) shows the condition as written in the source and a
// fixed message; several preconditions here show a value in the message
// ("No nagtive port number %d") or name the condition by the member it
// guards ("this->abort_flag != NULL"). When `cond` is false this logs, at
// L_EMERG under `component`,
//   "[EMERG] <source>(<line>): Assertion failed on condition '<cond_text>', message: '<message>'.\n"
// with the message formatted from `format` and the arguments, and aborts.
#pragma once

#include <cstdio>

#include "lib/log.h"

#define LK_FATAL_CHECK(component, cond_text, cond, ...)                                    \
  do {                                                                                      \
    if (!(cond)) {                                                                          \
      char lk_fatal_message_[512];                                                          \
      std::snprintf(lk_fatal_message_, sizeof(lk_fatal_message_), __VA_ARGS__);             \
      ::larkspan_log::AssertionFailed((component), ::larkspan_log::SourceStem(__FILE__),    \
                                      __LINE__, (cond_text), lk_fatal_message_);            \
    }                                                                                       \
  } while (0)
