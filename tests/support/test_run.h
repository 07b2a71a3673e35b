// A run of the program's own for one test: fresh settings, run state,
// message, launcher state and log, and the context that hands them down.
#pragma once

#include "config/run_context.h"

struct TestRun {
  RunSettings settings;
  RunState run;
  MessageRecord message;
  LauncherState launcher;
  RunLog log;
  RunContext context{settings, run, message, launcher, log};

  TestRun() = default;
  TestRun(const TestRun&) = delete;
  TestRun& operator=(const TestRun&) = delete;
};
